// SPDX-License-Identifier: MIT
#include "cli_options.h"

#include "std_streams.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <getopt.h>

namespace tool {

// Printed whole on standard output by -h, while usage errors only point to it. A new option needs
// a line here, a row in kLongOptions and a case in apply; the ranges and defaults quoted here are
// plain text, so they do not follow a change in the code.
const char *const kUsage =
    "Usage: bmpdec [options] INPUT.bmp OUTPUT\n"
    "       bmpdec [options] -o DIR INPUT.bmp...\n"
    "       bmpdec --info [options] INPUT.bmp...\n"
    "\n"
    "Decodes BMP files row by row and writes a preview (.png or .ppm, shown the right way up,\n"
    "every format expanded to 8 bits per channel) or, with --raw, the rows as delivered.\n"
    "INPUT - reads standard input; OUTPUT - writes standard output, unless it is a terminal.\n"
    "\n"
    "Options:\n"
    "  --max=WxH        shrink by a whole factor to fit WxH (by default the size is kept)\n"
    "  --no-scale       keep the picture at its own size, whatever --max says\n"
    "  --format=F       rgb888, rgb565, rgb555 or rgb666 (default rgb888)\n"
    "  --dither         with rgb565, rgb555 or rgb666: ordered dithering, not dropped low bits\n"
    "  --chunk=BYTES    size of the host's read buffer (default 4096)\n"
    "  --info[=FORM]    print the headers, geometry, output, memory and warnings; write nothing\n"
    "                   (FORM text, the default, or json: one JSON object a file, a line each)\n"
    "  --raw            write the rows exactly as the decoder delivers them, in stored order\n"
    "  --top-down       with --raw, write the top row first whatever the file's row order\n"
    "  --hold-limit=SIZE  most bytes held to turn a bottom-up picture the right way up\n"
    "                   (default 256M; K, M and G suffixes)\n"
    "  --type=T         png, ppm or raw, instead of the type OUTPUT's name gives (- is png)\n"
    "  --png-level=N    zlib compression of PNG output, 0 (none) to 9 (smallest; default 1, fast)\n"
    "  --progress       show how far a conversion has come on standard error; by default it\n"
    "                   shows for pictures of 16 million pixels or more when that is a terminal\n"
    "  --no-progress    never show it\n"
    "  -q, --quiet      do not print warnings about how the file will look\n"
    "  -o, --output-dir=DIR  convert every INPUT into DIR (NAME.png, NAME.ppm or NAME.raw)\n"
    "  -h, --help       show this help\n"
    "  --version        show the version\n"
    "\n"
    "Exit status: 0 success, 1 decode failure, 2 usage error, 3 unreadable input,\n"
    "4 output not written, 5 out of memory.\n";

namespace {

// Accepts decimal digits alone, so a sign, a space or an empty string fails. The 15-character cap
// keeps v at or below 999999999999999, which cannot overflow 64 bits, so the limit can wait until
// after the loop. On failure out is left untouched.
bool parse_uint(std::string_view text, uint64_t limit, uint64_t &out) {
    if (text.empty() || text.size() > 15) return false;
    uint64_t v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + static_cast<uint64_t>(ch - '0');
    }
    if (v > limit) return false;
    out = v;
    return true;
}

// Splits at the first x, so 640x480 gives 640 and 480, while 1x2x3 fails because its second part,
// 2x3, is not all digits. Zero is refused on either side, and w and h are written together only
// when both parts are good.
bool parse_size(std::string_view text, uint16_t &w, uint16_t &h) {
    const size_t x = text.find_first_of("xX");
    uint64_t a = 0;
    uint64_t b = 0;
    // The npos test has to come first: npos + 1 wraps to 0, and the second substr would then read
    // the whole text as the height.
    if (x == std::string_view::npos || !parse_uint(text.substr(0, x), 65535, a) ||
        !parse_uint(text.substr(x + 1), 65535, b) || a == 0 || b == 0)
        return false;
    w = static_cast<uint16_t>(a);
    h = static_cast<uint16_t>(b);
    return true;
}

// A byte count with an optional K, M or G suffix (powers of 1024), 1 byte to 1 TiB.
bool parse_bytes(std::string_view text, uint64_t &out) {
    unsigned shift = 0;
    if (!text.empty()) {
        // The cast matters because toupper is undefined for negative char values other than EOF.
        switch (std::toupper(static_cast<unsigned char>(text.back()))) {
        case 'K': shift = 10; break;
        case 'M': shift = 20; break;
        case 'G': shift = 30; break;
        default: break;
        }
    }
    // A suffix with no number, such as K alone, leaves an empty text here, which parse_uint
    // refuses.
    if (shift != 0) text.remove_suffix(1);
    uint64_t v = 0;
    // The 1 TiB limit is scaled down by the suffix before the number is checked, so the shift
    // below cannot pass it. For 256M the limit is 1048576 and the result 256 << 20 = 268435456;
    // for G the largest number taken is 1024.
    if (!parse_uint(text, (uint64_t{1} << 40) >> shift, v) || v == 0) return false;
    out = v << shift;
    return true;
}

// Codes for options without a short letter. They start at 256, above any single character, so they
// cannot clash with 'q', 'o' or 'h' in the switch of apply, and parse_options can tell them apart
// in optopt.
enum LongOnly {
    kMax = 256,
    kNoScale,
    kFormat,
    kDither,
    kChunk,
    kInfo,
    kRaw,
    kTopDown,
    kType,
    kHoldLimit,
    kPngLevel,
    kProgress,
    kNoProgress,
    kVersion
};

// With a null flag pointer getopt_long returns the last field of the row, which apply switches on.
// The zero row ends the table and must stay last. getopt_long also accepts unambiguous prefixes,
// so a new name can make a shortened spelling ambiguous.
constexpr option kLongOptions[] = {
    {"max", required_argument, nullptr, kMax},
    {"no-scale", no_argument, nullptr, kNoScale},
    {"format", required_argument, nullptr, kFormat},
    {"dither", no_argument, nullptr, kDither},
    {"chunk", required_argument, nullptr, kChunk},
    {"info", optional_argument, nullptr, kInfo},
    {"raw", no_argument, nullptr, kRaw},
    {"top-down", no_argument, nullptr, kTopDown},
    {"type", required_argument, nullptr, kType},
    {"hold-limit", required_argument, nullptr, kHoldLimit},
    {"png-level", required_argument, nullptr, kPngLevel},
    {"progress", no_argument, nullptr, kProgress},
    {"no-progress", no_argument, nullptr, kNoProgress},
    {"quiet", no_argument, nullptr, 'q'},
    {"output-dir", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Exits with success once what was printed has arrived.
[[noreturn]] void exit_written() {
    // Output to a pipe or a full disk may fail only when the buffer is flushed, so success is
    // decided after the flush; a non-empty result is the reason for the failure.
    const std::string lost = flush_standard_output();
    if (lost.empty()) std::exit(kExitOk);
    std::fprintf(stderr, "bmpdec: standard output: cannot write: %s\n", lost.c_str());
    std::exit(kExitOutput);
}

// Stores one option in o. Checks on the value alone are made here; those that involve several
// options wait in parse_options until all are read. A bad value ends the program through
// usage_error, so the lines after each check can rely on it.
void apply(int opt, std::string_view v, Options &o, bool &no_scale) {
    switch (opt) {
    case kMax:
        if (!parse_size(v, o.settings.max_width, o.settings.max_height))
            usage_error("bad size '" + std::string(v) +
                        "' for --max, expected WxH from 1x1 to 65535x65535");
        o.settings.scale = true;
        break;
    case kNoScale: no_scale = true; break;
    case kHoldLimit:
        if (!parse_bytes(v, o.hold_limit))
            usage_error("bad size '" + std::string(v) +
                        "' for --hold-limit, expected bytes from 1 to 1024G (K, M or G suffix)");
        break;
    case kFormat: {
        // The index in format_name's table is the stored format value, so rgb555 gives 2; -1
        // remains when no name matches.
        int32_t f = -1;
        for (int32_t k = 0; k < 4; ++k)
            if (v == format_name(k)) f = k;
        if (f < 0)
            usage_error("unknown format '" + std::string(v) +
                        "', expected rgb888, rgb565, rgb555 or rgb666");
        o.settings.format = f;
        break;
    }
    case kDither: o.settings.dither = true; break;
    case kChunk: {
        uint64_t n = 0;
        // The cap of 2^30 also makes the narrowing to 32 bits below lossless.
        if (!parse_uint(v, 1u << 30, n) || n == 0)
            usage_error("bad byte count '" + std::string(v) +
                        "' for --chunk, expected 1 to 1073741824");
        o.chunk = static_cast<uint32_t>(n);
        break;
    }
    case kInfo:
        // The value is optional and has to be attached, as in --info=json; a bare --info arrives
        // as an empty string and means text. In "--info json" the second word is an operand.
        if (v.empty() || v == "text") o.info = InfoForm::text;
        else if (v == "json")
            o.info = InfoForm::json;
        else
            usage_error("unknown form '" + std::string(v) + "' for --info, expected text or json");
        break;
    case kPngLevel: {
        uint64_t n = 0;
        if (!parse_uint(v, 9, n))
            usage_error("bad level '" + std::string(v) + "' for --png-level, expected 0 to 9");
        o.png_level = static_cast<int>(n);
        break;
    }
    case kProgress: o.progress = ShowProgress::on; break;
    case kNoProgress: o.progress = ShowProgress::off; break;
    case kRaw: o.raw = true; break;
    case kTopDown: o.top_down = true; break;
    case kType:
        if (v != "png" && v != "ppm" && v != "raw")
            usage_error("unknown type '" + std::string(v) + "', expected png, ppm or raw");
        o.type = v;
        // Sets the same flag as --raw, so the --top-down check and named_kind need to look at only
        // one field.
        if (v == "raw") o.raw = true;
        break;
    case 'q': o.quiet = true; break;
    case 'o':
        if (v.empty()) usage_error("empty directory name for -o");
        o.out_dir = v;
        break;
    // Takes effect as soon as it is reached: a bad option before it is still reported, one after
    // it is not. exit_written does not return, so there is no fall into the next case.
    case 'h': std::fputs(kUsage, stdout); exit_written();
    case kVersion: std::printf("bmpdec %s\n", BMPDEC_VERSION_STRING); exit_written();
    default: break;
    }
}

bool ends_with(const std::string &s, std::string_view tail) {
    // The length test guards the subtraction, which would wrap for a string shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// The order of the names fixes the numbers that --format stores, and the count of 4 is repeated in
// apply's search loop. An out-of-range value gives "?" instead of reading past the table.
const char *format_name(int32_t format) {
    static constexpr const char *kNames[] = {"rgb888", "rgb565", "rgb555", "rgb666"};
    return format >= 0 && format < 4 ? kNames[format] : "?";
}

// Ends the process, and callers depend on that: they carry on after the call as if the check had
// passed.
void usage_error(const std::string &what) {
    std::fprintf(stderr, "bmpdec: %s (see bmpdec --help)\n", what.c_str());
    std::exit(kExitUsage);
}

// Reads all options through apply, gathers the operands, then checks combinations, so the order of
// options on the command line does not affect those checks. Whether the output name suits the type
// is left to output_kind.
Options parse_options(int argc, char **argv) {
    Options o;
    o.settings.scale = false;
    bool no_scale = false;
    opterr = 0; // the messages below name the option and the fix
    optind = 1;
    for (;;) {
        // The leading colon makes a missing value return ':' instead of '?', which lets the two
        // mistakes have separate messages.
        const int opt = getopt_long(argc, argv, ":qho:", kLongOptions, nullptr);
        if (opt == -1) break;
        const std::string arg = argv[optind - 1];
        if (opt == ':') usage_error("option " + arg + " needs a value");
        if (opt == '?') {
            // For an unknown short letter optopt holds that letter. A long-only option given an
            // unwanted value, such as --raw=1, leaves its code of 256 or more, and an unknown long
            // name leaves 0.
            if (optopt > 0 && optopt < 256)
                usage_error(std::string("unknown option '-") + char(optopt) + "'");
            usage_error(optopt != 0 ? "option " + arg + " takes no value"
                                    : "unknown option '" + arg + "'");
        }
        apply(opt, optarg != nullptr ? optarg : "", o, no_scale);
    }
    // Applied after the loop so that --no-scale wins even when --max comes later.
    if (no_scale) o.settings.scale = false;
    // getopt_long has moved the operands behind the options, in their order; "-" is one of them.
    for (int i = optind; i < argc; ++i) o.operands.emplace_back(argv[i]);

    const bool info = o.info != InfoForm::none;
    if (info && !o.out_dir.empty())
        usage_error("--info writes nothing, so -o makes no sense with it");
    if (o.settings.dither && o.settings.format == BMP_OUT_RGB888)
        usage_error("--dither needs --format=rgb565, rgb555 or rgb666: rgb888 keeps every bit");
    if (o.top_down && !o.raw)
        usage_error("--top-down orders --raw rows; previews are always the right way up");
    // Level 0 is a real choice, so a negative value is what stands for no level given.
    if (info && o.png_level >= 0)
        usage_error("--info writes nothing, so --png-level makes no sense with it");
    // With --info or -o each operand is an input and one is enough; otherwise there must be
    // exactly two, the input and then the output.
    if (info || !o.out_dir.empty()) {
        if (o.operands.empty()) usage_error("no input file");
    } else if (o.operands.size() != 2) {
        usage_error(o.operands.size() < 2 ? "expected INPUT.bmp and OUTPUT"
                                          : "too many operands; use -o DIR for several inputs");
    }
    return o;
}

namespace {

// Picks the kind in order of strength: raw, then --type, then the preview default for an empty
// name or "-", then the file extension. So --type=ppm with out.png gives ppm.
Kind named_kind(const std::string &out, const Options &o) {
    if (o.raw) return Kind::raw;
#ifdef BMPDEC_HAVE_PNG
    constexpr const char *kPreviewType = "png";
#else
    constexpr const char *kPreviewType = "ppm";
#endif
    std::string type = o.type;
    if (type.empty() && (out.empty() || out == "-")) type = kPreviewType;
    if (type.empty()) {
        std::string lower = out;
        // Lower-casing a copy makes PHOTO.PNG count as .png, while the message below still shows
        // the name as typed.
        for (char &ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (ends_with(lower, ".ppm")) type = "ppm";
        else if (ends_with(lower, ".png"))
            type = "png";
        else
            usage_error("OUTPUT '" + out + "' must end in .png or .ppm (or use --type or --raw)");
    }
    if (type == "ppm") return Kind::ppm;
    // Only png can reach this line, since raw and ppm have already returned. It differs from
    // kPreviewType just in a build without PNG support.
    if (type != kPreviewType)
        usage_error("this bmpdec was built without libpng; write .ppm instead");
    return Kind::png;
}

} // namespace

// The --png-level check sits here because it needs the final kind: --png-level=9 with out.ppm is
// refused, though each is valid alone. An empty out stands for several outputs, which is why the
// message changes.
Kind output_kind(const std::string &out, const Options &o) {
    const Kind kind = named_kind(out, o);
    if (kind != Kind::png && o.png_level >= 0)
        usage_error("--png-level sets how PNG output is compressed, and " +
                    (out.empty() ? std::string("the outputs are not PNG")
                                 : "OUTPUT '" + out + "' is not PNG"));
    return kind;
}

} // namespace tool
