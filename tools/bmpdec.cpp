// bmpdec: decode BMP files with the library the way a device host would, and write previews.
#include "bmpdec.hpp"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#ifdef BMPDEC_HAVE_PNG
#include <png.h>
#endif

namespace {

namespace fs = std::filesystem;

// Exit codes, one per kind of failure; a batch exits with the code of its first failure.
constexpr int kExitOk = 0;
constexpr int kExitDecode = 1;   // the library refused or failed the file
constexpr int kExitUsage = 2;    // bad options or operands
constexpr int kExitInput = 3;    // the input could not be opened or read
constexpr int kExitOutput = 4;   // the output could not be written

constexpr const char *kUsage =
    "Usage: bmpdec [options] INPUT.bmp OUTPUT\n"
    "       bmpdec [options] -o DIR INPUT.bmp...\n"
    "       bmpdec --info [options] INPUT.bmp...\n"
    "\n"
    "Decodes BMP files row by row and writes a preview (.png or .ppm, shown the right way up,\n"
    "every format expanded to 8 bits per channel) or, with --raw, the rows as delivered.\n"
    "\n"
    "Options:\n"
    "  --max WxH        largest output size (default 320x240)\n"
    "  --no-scale       keep the image at its own size\n"
    "  --format F       rgb888, rgb565, rgb555 or rgb666 (default rgb888)\n"
    "  --chunk BYTES    size of the host's read buffer (default 4096)\n"
    "  --info           print geometry, depth, compression, scale, output size and memory table\n"
    "  --raw            write the rows exactly as the decoder delivers them, in stored order\n"
    "  -o DIR           convert every INPUT into DIR (NAME.png, NAME.ppm or NAME.raw)\n"
    "  --help           show this help\n"
    "  --version        show the version\n"
    "\n"
    "Exit status: 0 success, 1 decode failure, 2 usage error, 3 unreadable input,\n"
    "4 output not written.\n";

struct Options {
    bmp::Settings settings;
    uint32_t chunk = 4096;
    bool info = false;
    bool raw = false;
    std::string out_dir;
    std::vector<std::string> operands;
};

struct Failure {
    int exit_code = kExitOk;
    std::string message; // the whole error line, without the newline
};

const char *format_name(int32_t format) {
    static constexpr const char *kNames[] = {"rgb888", "rgb565", "rgb555", "rgb666"};
    return format >= 0 && format < 4 ? kNames[format] : "?";
}

const char *compression_name(int32_t compression) {
    switch (compression) {
    case 0: return "none";
    case 1: return "8-bit run-length";
    case 2: return "4-bit run-length";
    case 3: return "bit fields";
    default: return "unknown";
    }
}

bool parse_uint(std::string_view text, uint64_t limit, uint64_t &out) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + static_cast<uint64_t>(ch - '0');
    }
    if (v > limit) return false;
    out = v;
    return true;
}

bool parse_size(std::string_view text, uint16_t &w, uint16_t &h) {
    const size_t x = text.find_first_of("xX");
    uint64_t a = 0;
    uint64_t b = 0;
    if (x == std::string_view::npos || !parse_uint(text.substr(0, x), 65535, a) ||
        !parse_uint(text.substr(x + 1), 65535, b) || a == 0 || b == 0)
        return false;
    w = static_cast<uint16_t>(a);
    h = static_cast<uint16_t>(b);
    return true;
}

[[noreturn]] void usage_error(const std::string &what) {
    std::fprintf(stderr, "bmpdec: %s (see bmpdec --help)\n", what.c_str());
    std::exit(kExitUsage);
}

Options parse_options(int argc, char **argv) {
    Options o;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            o.operands.emplace_back(arg);
            continue;
        }
        auto value = [&](const char *name) -> std::string_view {
            if (i + 1 >= argc) usage_error(std::string("option ") + name + " needs a value");
            return argv[++i];
        };
        if (arg == "--") {
            options_done = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(kExitOk);
        } else if (arg == "--version") {
            std::printf("bmpdec %s\n", BMPDEC_VERSION_STRING);
            std::exit(kExitOk);
        } else if (arg == "--max") {
            const std::string_view v = value("--max");
            if (!parse_size(v, o.settings.max_width, o.settings.max_height))
                usage_error("bad size '" + std::string(v) + "' for --max, expected WxH from 1x1 to 65535x65535");
        } else if (arg == "--no-scale") {
            o.settings.scale = false;
        } else if (arg == "--format") {
            const std::string_view v = value("--format");
            int32_t f = -1;
            for (int32_t k = 0; k < 4; ++k)
                if (v == format_name(k)) f = k;
            if (f < 0) usage_error("unknown format '" + std::string(v) + "', expected rgb888, rgb565, rgb555 or rgb666");
            o.settings.format = f;
        } else if (arg == "--chunk") {
            const std::string_view v = value("--chunk");
            uint64_t n = 0;
            if (!parse_uint(v, 1u << 30, n) || n == 0)
                usage_error("bad byte count '" + std::string(v) + "' for --chunk, expected 1 to 1073741824");
            o.chunk = static_cast<uint32_t>(n);
        } else if (arg == "--info") {
            o.info = true;
        } else if (arg == "--raw") {
            o.raw = true;
        } else if (arg == "-o") {
            o.out_dir = value("-o");
            if (o.out_dir.empty()) usage_error("empty directory name for -o");
        } else {
            usage_error("unknown option '" + std::string(arg) + "'");
        }
    }
    if (o.info && !o.out_dir.empty()) usage_error("--info writes nothing, so -o makes no sense with it");
    if (o.info || !o.out_dir.empty()) {
        if (o.operands.empty()) usage_error("no input file");
    } else if (o.operands.size() != 2) {
        usage_error(o.operands.size() < 2 ? "expected INPUT.bmp and OUTPUT" : "too many operands; use -o DIR for several inputs");
    }
    return o;
}

// The error line for a failed library or stream call on `path`.
Failure stream_failure(const std::string &path, int32_t rc, const bmp::FileSource &src) {
    Failure f;
    if (rc == bmp::kHostOpenError || rc == bmp::kHostReadError || rc == bmp::kHostSeekError) {
        f.exit_code = kExitInput;
        const int err = src.last_errno();
        f.message = path + ": " + bmp::result_meaning(rc) + (err != 0 ? std::string(": ") + std::strerror(err) : "");
        return f;
    }
    f.exit_code = kExitDecode;
    const char *name = bmp::result_name(rc);
    f.message = path + ": " + bmp::result_meaning(rc) + " (" + (name != nullptr ? name : "code") + ", " +
                std::to_string(rc) + ")";
    return f;
}

// Opens `path` into `src`, with the reason in `fail` when it cannot.
bool open_input(const std::string &path, uint32_t chunk, bmp::FileSource &src, Failure &fail) {
    errno = 0;
    const int32_t rc = src.open(path.c_str(), chunk);
    if (rc == BMP_OK) return true;
    fail.exit_code = kExitInput;
    fail.message = path + ": cannot open: " + std::strerror(errno != 0 ? errno : EIO);
    return false;
}

const char *block_role(const BMP_decoder_ctx &c, int32_t i) {
    if (i == 0) return "decoder state";
    if (i == 1) return "accumulator planes";
    if (i == 2 && (c.compression == 1 || c.compression == 2)) return "run-length row buffer";
    if (c.bit_count == 16 && c.compression == 3) return "bit-field block (reserved)";
    return "colour table";
}

Failure print_info(const std::string &path, const Options &o) {
    Failure fail;
    bmp::FileSource src;
    if (!open_input(path, o.chunk, src, fail)) return fail;
    bmp::Decoder dec(src, o.settings);
    const int32_t rc = dec.open();
    if (rc != BMP_OK) return stream_failure(path, rc, src);
    const BMP_decoder_ctx &c = dec.record();
    const int32_t height = c.image_height < 0 ? -int32_t{c.image_height} : c.image_height;
    std::printf("%s\n", path.c_str());
    std::printf("  image        %u x %d, %s, %d bit%s per pixel, compression %d (%s)\n", unsigned{c.image_width},
                int(height), c.image_height < 0 ? "top-down" : "bottom-up", int(c.bit_count), c.bit_count == 1 ? "" : "s", int(c.compression),
                compression_name(c.compression));
    std::printf("  file size    %lu bytes\n", static_cast<unsigned long>(c.file_size));
    std::printf("  output       %u x %u at scale %d, %s, %zu bytes per row\n", unsigned{c.out_width},
                unsigned{c.out_height}, int(dec.scale()), format_name(c.output_format), dec.row_bytes());
    long total = 0;
    for (int32_t i = 0; i < c.num_mem_blocks; ++i) total += c.mem_blocks[i].size;
    std::printf("  memory       %d blocks, %ld bytes\n", int(c.num_mem_blocks), total);
    for (int32_t i = 0; i < c.num_mem_blocks; ++i)
        std::printf("    block %d %10ld  %s\n", int(i), long{c.mem_blocks[i].size}, block_role(c, i));
    return fail;
}

// A decoded picture: `height` rows of `stride` bytes in delivery order.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    size_t stride = 0;
    int32_t format = 0;
    uint32_t pixel_bytes = 0;
    bool bottom_up = false;
    std::vector<uint8_t> rows;
};

Failure decode(const std::string &path, const Options &o, Picture &pic) {
    Failure fail;
    bmp::FileSource src;
    if (!open_input(path, o.chunk, src, fail)) return fail;
    bmp::Decoder dec(src, o.settings);
    int32_t rc = dec.open();
    if (rc != BMP_OK) return stream_failure(path, rc, src);
    pic.width = dec.width();
    pic.height = dec.height();
    pic.stride = dec.row_bytes();
    pic.format = dec.format();
    pic.pixel_bytes = bmp::bytes_per_pixel(dec.format(), dec.record());
    pic.bottom_up = dec.bottom_up();
    // Tested before multiplying: on a 32-bit host the largest pictures exceed size_t.
    const size_t preview_row = size_t{pic.width} * 3;
    const bool fits = (pic.stride == 0 || size_t{pic.height} + 1 <= (SIZE_MAX - 1) / pic.stride) &&
                      (preview_row == 0 || pic.height <= SIZE_MAX / preview_row);
    try {
        if (!fits) throw std::bad_alloc();
        // One spare row: the decoder needs a buffer even for empty rows and for the final call.
        pic.rows.assign(pic.stride * (size_t{pic.height} + 1) + 1, 0);
    } catch (const std::bad_alloc &) {
        fail.exit_code = kExitDecode;
        fail.message = path + ": out of memory for a " + std::to_string(pic.width) + " x " +
                       std::to_string(pic.height) + " picture";
        return fail;
    }
    for (uint32_t y = 0;; ++y) {
        rc = dec.next_row(pic.rows.data() + pic.stride * (y < pic.height ? y : pic.height));
        if (rc == BMP_ROWS_DONE && y == pic.height) break;
        if (rc != BMP_OK) return rc == BMP_ROWS_DONE ? Failure{kExitDecode, path + ": decoder stopped after " +
                                                                   std::to_string(y) + " of " +
                                                                   std::to_string(pic.height) + " rows"}
                                                     : stream_failure(path, rc, src);
        if (y == pic.height) {
            fail.exit_code = kExitDecode;
            fail.message = path + ": decoder delivered more rows than the " + std::to_string(pic.height) + " announced";
            return fail;
        }
    }
    pic.rows.resize(pic.stride * pic.height);
    return fail;
}

// Widens a delivered pixel back to 8 bits per channel by repeating its top bits, as a panel does.
void expand_row(const Picture &pic, const uint8_t *src, uint8_t *rgb) {
    for (uint32_t x = 0; x < pic.width; ++x, rgb += 3) {
        const uint8_t *p = src + size_t{x} * pic.pixel_bytes;
        if (pic.format == BMP_OUT_RGB565 || pic.format == BMP_OUT_RGB555) {
            uint16_t w;
            std::memcpy(&w, p, 2); // the library writes native 16-bit words
            const unsigned r = w >> 11;
            const unsigned g = pic.format == BMP_OUT_RGB565 ? (w >> 5) & 0x3F : (w >> 6) & 0x1F;
            const unsigned b = pic.format == BMP_OUT_RGB565 ? w & 0x1F : (w >> 1) & 0x1F;
            rgb[0] = static_cast<uint8_t>(r << 3 | r >> 2);
            rgb[1] = pic.format == BMP_OUT_RGB565 ? static_cast<uint8_t>(g << 2 | g >> 4)
                                                  : static_cast<uint8_t>(g << 3 | g >> 2);
            rgb[2] = static_cast<uint8_t>(b << 3 | b >> 2);
        } else if (pic.format == BMP_OUT_RGB666) {
            for (int k = 0; k < 3; ++k) rgb[k] = static_cast<uint8_t>((p[k] & 0xFC) | p[k] >> 6);
        } else {
            std::memcpy(rgb, p, 3); // a fourth byte of 32-bit pixels is not part of the colour
        }
    }
}

enum class Kind { png, ppm, raw };

bool write_ppm(std::FILE *f, const Picture &pic, const std::vector<std::vector<uint8_t>> &view) {
    if (std::fprintf(f, "P6\n%u %u\n255\n", pic.width, pic.height) < 0) return false;
    for (const auto &line : view)
        if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) return false;
    return true;
}

#ifdef BMPDEC_HAVE_PNG
bool write_png(std::FILE *f, const Picture &pic, std::vector<std::vector<uint8_t>> &view) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, pic.width, pic.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (auto &line : view) png_write_row(png, line.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
#endif

// Writes through a temporary file beside `out` and renames it, so a failure leaves nothing behind.
Failure write_output(const std::string &out, Kind kind, const Picture &pic) {
    Failure fail;
    std::vector<std::vector<uint8_t>> view;
    if (kind != Kind::raw) {
        if (pic.width == 0 || pic.height == 0) {
            fail.exit_code = kExitOutput;
            fail.message = out + ": the output is " + std::to_string(pic.width) + " x " + std::to_string(pic.height) +
                           " pixels; no preview written (try --max or --no-scale)";
            return fail;
        }
        view.assign(pic.height, std::vector<uint8_t>(size_t{pic.width} * 3));
        for (uint32_t y = 0; y < pic.height; ++y) {
            const uint32_t shown = pic.bottom_up ? pic.height - 1 - y : y;
            expand_row(pic, pic.rows.data() + pic.stride * y, view[shown].data());
        }
    }
    std::string tmp = out + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) {
        fail.exit_code = kExitOutput;
        fail.message = out + ": cannot write: " + std::strerror(errno);
        return fail;
    }
    // mkstemp makes the file private; give it the mode an ordinary open would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE *f = fdopen(fd, "wb");
    bool ok = f != nullptr;
    if (ok) {
        switch (kind) {
        case Kind::raw: ok = pic.rows.empty() || std::fwrite(pic.rows.data(), 1, pic.rows.size(), f) == pic.rows.size(); break;
        case Kind::ppm: ok = write_ppm(f, pic, view); break;
        case Kind::png:
#ifdef BMPDEC_HAVE_PNG
            ok = write_png(f, pic, view);
#else
            ok = false;
#endif
            break;
        }
    }
    const int err = errno;
    if (f != nullptr) ok = std::fclose(f) == 0 && ok;
    else close(fd);
    if (!ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
        const int e = ok ? errno : err;
        std::remove(tmp.c_str());
        fail.exit_code = kExitOutput;
        fail.message = out + ": cannot write: " + (e != 0 ? std::strerror(e) : "write failed");
        return fail;
    }
    return fail;
}

bool ends_with(const std::string &s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

Failure convert(const std::string &in, const std::string &out, Kind kind, const Options &o) {
    Picture pic;
    Failure fail = decode(in, o, pic);
    return fail.exit_code != kExitOk ? fail : write_output(out, kind, pic);
}

Kind kind_for(const std::string &out, const Options &o) {
    if (o.raw) return Kind::raw;
    std::string lower = out;
    for (char &ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ends_with(lower, ".ppm")) return Kind::ppm;
    if (ends_with(lower, ".png")) {
#ifdef BMPDEC_HAVE_PNG
        return Kind::png;
#else
        usage_error("this bmpdec was built without libpng; write .ppm instead");
#endif
    }
    usage_error("OUTPUT '" + out + "' must end in .png or .ppm (or use --raw)");
}

int run_batch(const Options &o) {
    std::error_code ec;
    fs::create_directories(o.out_dir, ec);
    if (ec || !fs::is_directory(o.out_dir)) {
        std::fprintf(stderr, "%s: cannot create directory: %s\n", o.out_dir.c_str(), ec ? ec.message().c_str() : "not a directory");
        return kExitOutput;
    }
#ifdef BMPDEC_HAVE_PNG
    const Kind kind = o.raw ? Kind::raw : Kind::png;
#else
    const Kind kind = o.raw ? Kind::raw : Kind::ppm;
#endif
    const char *ext = kind == Kind::raw ? ".raw" : kind == Kind::png ? ".png" : ".ppm";
    const bool tty = isatty(fileno(stderr)) != 0;
    const size_t total = o.operands.size();
    std::vector<Failure> failures;
    std::set<std::string> written;
    for (size_t i = 0; i < total; ++i) {
        const std::string &in = o.operands[i];
        if (tty) std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", i + 1, total, in.c_str());
        const std::string out = (fs::path(o.out_dir) / fs::path(in).stem()).string() + ext;
        Failure f;
        if (!written.insert(out).second) f = {kExitUsage, in + ": skipped, " + out + " is already written from another input"};
        else f = convert(in, out, kind, o);
        if (f.exit_code != kExitOk) failures.push_back(f);
    }
    if (tty) std::fputs("\r\033[K", stderr);
    if (failures.empty()) {
        std::fprintf(stderr, "bmpdec: %zu of %zu converted into %s\n", total, total, o.out_dir.c_str());
        return kExitOk;
    }
    std::fprintf(stderr, "bmpdec: %zu of %zu converted into %s; %zu failed:\n", total - failures.size(), total,
                 o.out_dir.c_str(), failures.size());
    for (const Failure &f : failures) std::fprintf(stderr, "  %s\n", f.message.c_str());
    return failures.front().exit_code;
}

} // namespace

int main(int argc, char **argv) {
    const Options o = parse_options(argc, argv);
    if (o.info) {
        int code = kExitOk;
        for (const std::string &in : o.operands) {
            const Failure f = print_info(in, o);
            if (f.exit_code != kExitOk) {
                std::fflush(stdout);
                std::fprintf(stderr, "%s\n", f.message.c_str());
                if (code == kExitOk) code = f.exit_code;
            }
        }
        return code;
    }
    if (!o.out_dir.empty()) return run_batch(o);
    const Kind kind = kind_for(o.operands[1], o);
    const Failure f = convert(o.operands[0], o.operands[1], kind, o);
    if (f.exit_code != kExitOk) std::fprintf(stderr, "%s\n", f.message.c_str());
    return f.exit_code;
}
