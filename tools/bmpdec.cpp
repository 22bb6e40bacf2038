// SPDX-License-Identifier: MIT
// bmpdec: decode BMP files with the library the way a device host would, and write previews.
#include "bmpdec.hpp"
#include "bmp_facts.h"
#include "cli_options.h"
#include "input.h"
#include "json_writer.h"
#include "output_file.h"
#include "picture_writer.h"
#include "progress.h"
#include "std_streams.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace tool;
namespace fs = std::filesystem;

// The error line for a failed library or stream call on `in`.
Failure decode_failure(const Input &in, int32_t rc) {
    // A failed read or seek concerns the input rather than its BMP contents, so it gets its own
    // exit status. The system's reason is added only when an errno was recorded, since strerror(0)
    // would append a text that says nothing went wrong.
    if (rc == bmp::kHostReadError || rc == bmp::kHostSeekError) {
        const int err = in.last_errno();
        return {kExitInput, in.name() + ": " + bmp::result_meaning(rc) +
                                (err != 0 ? std::string(": ") + std::strerror(err) : "")};
    }
    if (rc == bmp::kHostNoMemory)
        return {kExitMemory, in.name() + ": out of memory for the decoder's blocks"};
    const char *name = bmp::result_name(rc);
    // refusal_reason knows the file's facts and can be more specific than the code's general
    // meaning, which is the fallback when it returns an empty string. A code without a name still
    // gives its number, as in "(code, 57)".
    const std::string reason = refusal_reason(in.facts(), rc);
    return {kExitDecode, in.name() + ": " + (reason.empty() ? bmp::result_meaning(rc) : reason) +
                             " (" + (name != nullptr ? name : "code") + ", " + std::to_string(rc) +
                             ")"};
}

// A file that ends inside its headers is refused, not shown as the black picture of the zeros
// the decoder would read past its end.
Failure headers_whole(const Input &in) {
    const std::string cut = cut_in_headers(in.facts());
    // A default Failure stands for success: callers compare its exit_code with kExitOk.
    if (cut.empty()) return {};
    return {kExitDecode, in.name() + ": " + cut};
}

// Every line the tool writes to stderr starts with its name.
void report(const Failure &f) { std::fprintf(stderr, "bmpdec: %s\n", f.message.c_str()); }

// Prints the warnings not in `already`, and returns all of them.
std::vector<std::string> print_warnings(const Input &in, const Options &o,
                                        const std::vector<std::string> &already = {}) {
    // The full list is returned even under quiet, because convert passes it back as `already` for
    // its second call.
    const std::vector<std::string> all = warnings(in.facts());
    if (o.quiet) return all;
    // Warnings are compared by their whole text, so one whose wording changed once the length was
    // learnt counts as new and is printed.
    for (const std::string &w : all)
        if (std::find(already.begin(), already.end(), w) == already.end())
            std::fprintf(stderr, "bmpdec: %s: warning: %s\n", in.name().c_str(), w.c_str());
    return all;
}

// What memory block i holds, by bmpdec.h's rule, from the file's depth (planes times bit count).
const char *block_role(const BmpFacts &f, const BMP_decoder_ctx &c, int32_t i) {
    // Indexed by BMP_BLOCK_STATE .. BMP_BLOCK_MASKS.
    constexpr const char *kRoles[] = {"decoder state", "accumulator planes",
                                      "run-length row buffer", "colour table",
                                      "bit-field block (reserved)"};
    // The role indexes kRoles, so it is checked at both ends first: a negative role, or one beyond
    // the table, reads "unknown" instead of indexing outside it.
    const int32_t role = BMP_block_role(f.depth(), c.compression, i);
    return role >= 0 && role < int32_t(std::size(kRoles)) ? kRoles[role] : "unknown";
}

// Needs a decoder whose open() succeeded. The size comes from bytes_per_pixel and not from the
// format alone, because BMP_OUT_RGB888 can mean 4 bytes a pixel as well as 3.
std::string pixel_note(const bmp::Decoder &dec) {
    const BMP_decoder_ctx &c = dec.record();
    const uint32_t n = bmp::bytes_per_pixel(dec.format(), c);
    if (dec.format() == BMP_OUT_RGB888 && n == 4)
        return "4 bytes per pixel: a 32-bit image at scale 1 keeps its fourth byte";
    return std::to_string(n) + " bytes per pixel";
}

// How far --info got with a file: what it can say depends on it.
enum class Reached { nothing, length, headers, decoder };

// Borrows both pointers from print_info, whose locals outlive the printing. `dec` stays null
// before Reached::decoder, so the printers test `reached` before they follow it. The order of the
// Reached values matters too, as print_json compares them with >=.
struct InfoSubject {
    Reached reached = Reached::nothing;
    const Input *in = nullptr;
    const bmp::Decoder *dec = nullptr; // from Reached::decoder
    int32_t rc = BMP_OK;               // the decoder's refusal, if that is where it stopped
};

// The sign of the stored height only tells the row order, so -240 and 240 both give 240 here.
uint32_t height_of(const BMP_decoder_ctx &c) {
    return static_cast<uint32_t>(c.image_height < 0 ? -int32_t{c.image_height} : c.image_height);
}

// Valid only after the decoder has opened, when the record holds the number of its blocks and
// their sizes.
long memory_blocks(const BMP_decoder_ctx &c) {
    long blocks = 0;
    for (int32_t i = 0; i < c.num_mem_blocks; ++i) blocks += c.mem_blocks[i].size;
    return blocks;
}

// The decoder needs a row buffer even for an empty row, so a host gives it at least one byte.
size_t row_buffer(const bmp::Decoder &dec) { return dec.row_bytes() > 0 ? dec.row_bytes() : 1; }

void print_text(const InfoSubject &s, const Options &o) {
    if (s.reached == Reached::nothing) return;
    std::printf("%s\n", s.in->name().c_str());
    // The file opened but ends inside its headers, so fields taken from them would mean nothing;
    // the caller reports the reason.
    if (s.reached == Reached::length) return;
    const std::vector<std::string> lines = file_lines(s.in->facts());
    // The decoder refused the file. Its headers are still whole, so what they say is printed,
    // without the output and memory lines that need an open decoder.
    if (s.reached == Reached::headers) {
        for (const std::string &line : lines) std::printf("  %s\n", line.c_str());
        return;
    }
    // The returns above leave only Reached::decoder, the one stage at which `dec` is set.
    const bmp::Decoder &dec = *s.dec;
    const BMP_decoder_ctx &c = dec.record();
    // file_lines puts the header kind first. It is printed ahead of the image line, and the loop
    // further down resumes at index 1 so as not to repeat it.
    std::printf("  %s\n", lines.front().c_str());
    std::printf("  image        %u x %u, %s, %d bit%s per pixel, compression %s\n",
                unsigned{c.image_width}, unsigned(height_of(c)),
                c.image_height < 0 ? "top-down" : "bottom-up", int(c.bit_count),
                c.bit_count == 1 ? "" : "s",
                compression_text(static_cast<uint32_t>(c.compression)).c_str());
    for (size_t i = 1; i < lines.size(); ++i) std::printf("  %s\n", lines[i].c_str());
    std::printf("  output       %u x %u at scale %d, %s%s, %zu bytes per row (%s)\n",
                unsigned{c.out_width}, unsigned{c.out_height}, int(dec.scale()),
                format_name(dec.format()), dec.dither() ? " dithered" : "", dec.row_bytes(),
                pixel_note(dec).c_str());
    const long blocks = memory_blocks(c);
    const size_t row = row_buffer(dec);
    // The first figure is the total and the one after the block count is the sum of all blocks,
    // not the size of each. With blocks of 5000 bytes in all, a row of 960 and a chunk of 4096,
    // the total is 10056.
    std::printf(
        "  memory       %ld bytes: %d blocks of %ld, a row buffer of %zu, a read buffer of %u\n",
        blocks + long(row) + long(o.chunk), int(c.num_mem_blocks), blocks, row, unsigned(o.chunk));
    for (int32_t i = 0; i < c.num_mem_blocks; ++i)
        std::printf("    block %d %10ld  %s\n", int(i), long{c.mem_blocks[i].size},
                    block_role(s.in->facts(), c, i));
    // Here the warnings are part of the report on standard output, and quiet drops them; the JSON
    // form lists them regardless.
    if (!o.quiet)
        for (const std::string &w : warnings(s.in->facts()))
            std::printf("  warning      %s\n", w.c_str());
}

// The result is a finished JSON token for value_of: a quoted string, or a bare null, which must
// not be quoted.
std::string named_or_null(const char *name) {
    return name != nullptr ? json_string(name) : "null";
}

// One line of JSON with every key docs/tool.md lists; null where the file gave out first.
void print_json(const std::string &path, const InfoSubject &s, const Failure &fail,
                const Options &o) {
    JsonObject out;
    out.text("file", path);
    if (fail.exit_code == kExitOk) {
        out.null("error");
    } else {
        JsonObject err;
        err.text("message", fail.message).number("exit_status", fail.exit_code);
        // Only a refusal by the decoder sets s.rc. A file that cannot be opened, or that ends in
        // its headers, leaves it at BMP_OK and gets null for both result keys, as does a code
        // without a name.
        const char *result = s.rc != BMP_OK ? bmp::result_name(s.rc) : nullptr;
        if (result != nullptr) err.number("result_code", s.rc).text("result_name", result);
        else
            err.null("result_code").null("result_name");
        out.value_of("error", err.str());
    }
    // Null when the input could not be opened, as there are no facts then; the uses below are
    // guarded by this or by a later stage.
    const BmpFacts *f = s.reached >= Reached::length ? &s.in->facts() : nullptr;
    if (f != nullptr) {
        JsonObject size;
        // "bytes" is what was really found, or what was read so far when "complete" is false;
        // "declared" is only the header's claim, and the two may differ.
        size.number("bytes", static_cast<int64_t>(f->length))
            .flag("complete", f->length_known)
            .number("declared", f->file_size);
        out.value_of("file_size", size.str());
    } else {
        out.null("file_size");
    }
    if (s.reached >= Reached::headers) {
        JsonObject header;
        header.number("size", f->info_size).value_of("kind", named_or_null(header_name(f->info_size)));
        JsonObject compression;
        compression.number("code", f->compression)
            .value_of("name", named_or_null(compression_name(f->compression)));
        // The height is negated in 64 bits because -2147483648 has no positive int32_t
        // counterpart. Its sign is not lost: it becomes "top_down".
        out.value_of("header", header.str())
            .number("width", f->width)
            .number("height", f->height < 0 ? -int64_t{f->height} : int64_t{f->height})
            .flag("top_down", f->height < 0)
            .number("planes", f->planes)
            .number("bits_per_pixel", f->bit_count)
            .value_of("compression", compression.str());
        if (f->has_masks) {
            JsonObject masks;
            masks.number("red", f->masks[0])
                .number("green", f->masks[1])
                .number("blue", f->masks[2])
                .flag("in_header", f->masks_in_header);
            out.value_of("masks", masks.str());
        } else {
            out.null("masks");
        }
        // An entry size of 0 marks a file without a colour table. Otherwise the table starts where
        // the headers and masks end, which is why headers_end serves as its offset.
        if (f->entry_size != 0) {
            JsonObject table;
            table.number("declared_entries", f->declared_entries)
                .number("entries_read", f->table_entries)
                .number("entry_bytes", f->entry_size)
                .number("offset", static_cast<int64_t>(f->headers_end));
            out.value_of("colour_table", table.str());
        } else {
            out.null("colour_table");
        }
        out.number("data_offset", f->data_offset)
            .number("headers_end", static_cast<int64_t>(f->headers_end));
    } else {
        // These are the keys the branch above writes. A key added there must be added here as
        // well, or it would vanish from the output for files that stop early instead of being
        // null.
        for (const char *key : {"header", "width", "height", "top_down", "planes",
                                "bits_per_pixel", "compression", "masks", "colour_table",
                                "data_offset", "headers_end"})
            out.null(key);
    }
    if (s.reached == Reached::decoder) {
        const bmp::Decoder &dec = *s.dec;
        const BMP_decoder_ctx &c = dec.record();
        JsonObject output;
        output.number("width", c.out_width)
            .number("height", c.out_height)
            .number("scale", dec.scale())
            .text("format", format_name(dec.format()))
            .flag("dither", dec.dither())
            .number("row_bytes", static_cast<int64_t>(dec.row_bytes()))
            .number("pixel_bytes", bmp::bytes_per_pixel(dec.format(), c));
        std::vector<std::string> blocks;
        for (int32_t i = 0; i < c.num_mem_blocks; ++i) {
            JsonObject block;
            block.number("size", c.mem_blocks[i].size)
                .text("role", block_role(s.in->facts(), c, i));
            blocks.push_back(block.str());
        }
        const size_t row = row_buffer(dec);
        JsonObject memory;
        // The same sum as the memory line of print_text; the two must change together.
        memory.number("bytes", memory_blocks(c) + long(row) + long(o.chunk))
            .value_of("blocks", json_array(blocks))
            .number("row_buffer", static_cast<int64_t>(row))
            .number("read_buffer", o.chunk);
        out.value_of("output", output.str()).value_of("memory", memory.str());
    } else {
        out.null("output").null("memory");
    }
    std::vector<std::string> warned;
    // Warnings are drawn from header fields, so before Reached::headers the array is left empty
    // rather than filled from a cut header.
    if (f != nullptr && s.reached >= Reached::headers)
        for (const std::string &w : warnings(*f)) warned.push_back(json_string(w));
    out.value_of("warnings", json_array(warned));
    std::printf("%s\n", out.str().c_str());
}

// Takes the file as far as it will go, noting each stage in `s`, then prints whatever was reached,
// even after a failure. The failure is returned and not reported here, so that run_info can flush
// standard output before writing to stderr.
Failure print_info(const std::string &path, const Options &o) {
    Input in;
    InfoSubject s;
    s.in = &in;
    Failure fail = in.open(path, o.chunk);
    std::unique_ptr<bmp::Decoder> dec;
    if (fail.exit_code == kExitOk) {
        // Set before the header check, so that a file cut in its headers still has its length
        // shown.
        s.reached = Reached::length;
        fail = headers_whole(in);
    }
    if (fail.exit_code == kExitOk) {
        s.reached = Reached::headers;
        // Built only once the headers are known to be whole, but owned outside this block, because
        // the printers still read it through s.dec.
        dec = std::make_unique<bmp::Decoder>(in.source(), o.settings);
        s.rc = dec->open();
        if (s.rc != BMP_OK) {
            fail = decode_failure(in, s.rc);
        } else {
            // Comes before the printing, since both printers read in.facts() only afterwards.
            in.measure_length();
            s.reached = Reached::decoder;
            s.dec = dec.get();
        }
    }
    if (o.info == InfoForm::json) print_json(path, s, fail, o);
    else
        print_text(s, o);
    return fail;
}

// Call it only after open() has succeeded. A writer has to step through a row by pixel_bytes and
// not assume 3 for RGB888, which can carry a fourth byte.
RowLayout layout_of(const bmp::Decoder &dec) {
    RowLayout l;
    l.width = dec.width();
    l.height = dec.height();
    l.format = dec.format();
    l.pixel_bytes = bmp::bytes_per_pixel(dec.format(), dec.record());
    l.stride = dec.row_bytes();
    return l;
}

// "6442352641 bytes (6.0 GiB)".
std::string bytes_text(uint64_t n) {
    // Below 1048576 the plain count is enough. From there the size is also given in MiB, and from
    // 2^30 in GiB: 1572864 gives "1572864 bytes (1.5 MiB)". The longest suffix, for the largest
    // uint64_t, takes 20 characters, so the buffer holds it.
    std::string text = std::to_string(n) + " bytes";
    if (n < 1024 * 1024) return text;
    const bool gib = n >= uint64_t{1} << 30;
    char buf[32];
    std::snprintf(buf, sizeof buf, " (%.1f %s)", double(n) / double(gib ? 1u << 30 : 1u << 20),
                  gib ? "GiB" : "MiB");
    return text + buf;
}

// Rows of a picture delivered in the wrong order for the output, held once to be written back
// to front; uninitialised, since the decoder writes every byte of every row.
struct HeldRows {
    // Stays null until hold_rows succeeds, and row() must not be used before that.
    std::unique_ptr<uint8_t[]> bytes;
    size_t stride = 0;
    // y may equal the picture's height, because hold_rows allots one spare row for the decoder's
    // closing call.
    uint8_t *row(uint32_t y) { return bytes.get() + stride * y; }
};

// Allots the rows plus one more, which convert hands to the call that should report the end, plus
// one byte so that the size is never 0. For 240 rows of 960 bytes that is 960 * 241 + 1 = 231361.
Failure hold_rows(const Input &in, const RowLayout &l, const Options &o, HeldRows &held) {
    // In 64 bits: on a 32-bit host the largest pictures exceed size_t.
    const uint64_t need = uint64_t{l.stride} * (uint64_t{l.height} + 1) + 1;
    const std::string picture = "a " + std::to_string(l.width) + " x " +
                                std::to_string(l.height) + " bottom-up picture";
    // Checked before allocating, so that a huge picture is answered with ways round the limit and
    // not with an attempt to get the memory. With --raw already given, only --top-down can have
    // asked for the turn, hence the two wordings.
    if (need > o.hold_limit)
        return {kExitMemory,
                in.name() + ": " + picture + " is held whole to turn it the right way up: " +
                    bytes_text(need) + ", above the --hold-limit of " + bytes_text(o.hold_limit) +
                    "; shrink it with --max=WxH, write its rows in stored order with " +
                    (o.raw ? "--raw without --top-down" : "--raw") + ", or raise --hold-limit"};
    // A size above PTRDIFF_MAX could be cut short by the cast to size_t on a 32-bit host. It skips
    // the allocation, leaving `bytes` null, and so ends in the same message as an allocation that
    // failed.
    if (need <= PTRDIFF_MAX)
        held.bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(need)]);
    if (!held.bytes)
        return {kExitMemory, in.name() + ": out of memory for " + picture + " (" +
                                 std::to_string(need) + " bytes held to turn it the right way up)"};
    held.stride = l.stride;
    return {};
}

// `y` is the number of rows already delivered. For a height of 3 the calls with y = 0, 1 and 2
// must give BMP_OK and the one with y = 3 must give BMP_ROWS_DONE; either answer at the wrong
// moment is a decode failure, so a picture of the wrong length is never accepted.
Failure next_row(bmp::Decoder &dec, const Input &in, uint32_t y, uint32_t height, uint8_t *row) {
    const int32_t rc = dec.next_row(row);
    if (rc == BMP_OK && y < height) return {};
    if (rc == BMP_ROWS_DONE && y == height) return {};
    if (rc == BMP_ROWS_DONE)
        return {kExitDecode, in.name() + ": decoder stopped after " + std::to_string(y) + " of " +
                                 std::to_string(height) + " rows"};
    if (rc == BMP_OK)
        return {kExitDecode, in.name() + ": decoder delivered more rows than the " +
                                 std::to_string(height) + " announced"};
    return decode_failure(in, rc);
}

// Converts one input; `label` starts its progress line (empty: the tool's name and the input's).
Failure convert(const std::string &in_path, const std::string &out_path, Kind kind,
                const Options &o, const std::string &label = "") {
    Input in;
    Failure fail = in.open(in_path, o.chunk);
    if (fail.exit_code != kExitOk) return fail;
    if ((fail = headers_whole(in)).exit_code != kExitOk) return fail;
    bmp::Decoder dec(in.source(), o.settings);
    const int32_t rc = dec.open();
    if (rc != BMP_OK) return decode_failure(in, rc);
    // Kept so that the second call, after the last row, prints only what is new.
    const std::vector<std::string> warned = print_warnings(in, o);
    const RowLayout l = layout_of(dec);
    // An extreme shape can shrink to no pixels in one direction. Raw output may be empty, but a
    // preview is refused here, before the output is opened.
    if (kind != Kind::raw && (l.width == 0 || l.height == 0))
        return {kExitOutput, output_name(out_path) + ": the output is " + std::to_string(l.width) + " x " +
                                 std::to_string(l.height) +
                                 " pixels; no preview written (try a larger --max)"};

    // Previews and --top-down show the top row first; the decoder gives a bottom-up file's last.
    const bool flip = dec.bottom_up() && (kind != Kind::raw || o.top_down);
    HeldRows held;
    // The memory is secured before the output is opened, so a picture too large to hold fails
    // without touching it.
    if (flip && (fail = hold_rows(in, l, o, held)).exit_code != kExitOk) return fail;
    std::vector<uint8_t> one_row;
    // The extra byte keeps data() a usable pointer even when a row is empty.
    if (!flip) one_row.resize(l.stride + 1);

    OutputFile out;
    if ((fail = out.open(out_path, in)).exit_code != kExitOk) return fail;
    const BMP_decoder_ctx &c = dec.record();
    // Widened before the negation and the product: 50000 x 50000 is 2500000000, more than a signed
    // 32-bit integer holds.
    const uint64_t source_pixels =
        uint64_t{c.image_width} * static_cast<uint64_t>(c.image_height < 0 ? -int64_t{c.image_height}
                                                                          : int64_t{c.image_height});
    // A held picture is decoded and then written: a step for each row of each.
    ProgressLine progress(o.progress, source_pixels,
                          label.empty() ? "bmpdec: " + in.name() + ":" : label,
                          uint64_t{l.height} * (flip ? 2 : 1));
    // A negative png_level means that none was chosen.
    const std::unique_ptr<PictureWriter> writer = make_writer(kind, out.stream(), l, o.png_level >= 0 ? o.png_level : kDefaultPngLevel);
    bool written = writer != nullptr;
    // Runs once more than there are rows: the last call has to return BMP_ROWS_DONE, which proves
    // that the decoder had no further row. A failed write ends the loop early through `written`.
    for (uint32_t y = 0; written && y <= l.height; ++y) {
        uint8_t *row = flip ? held.row(y) : one_row.data();
        if ((fail = next_row(dec, in, y, l.height, row)).exit_code != kExitOk) return fail;
        // Unflipped rows go out at once, as one_row is overwritten by the next call. The closing
        // call delivers no row, so nothing is written or counted for it.
        if (!flip && y < l.height) written = writer->row(row);
        if (y < l.height) progress.step();
    }
    // Writes the held rows from last to first. The decrement sits in the test, so for 3 rows the
    // body sees y = 2, 1, 0, and a height of 0 does not wrap round. Without flip the loop ends
    // before y is touched.
    for (uint32_t y = l.height; flip && written && y-- > 0;) {
        written = writer->row(held.row(y));
        progress.step();
    }
    // Ended first, so that the warnings and errors below do not land on the progress line.
    progress.finish();
    // A stream's end, and what it says about the file, is known only now.
    if (in.learn_length()) print_warnings(in, o, warned);
    // `written` is also false when there is no writer, so the short circuit keeps finish() from
    // being called through a null pointer, or after a row that failed.
    if (!written || !writer->finish()) {
        out.abandon();
        return {kExitOutput, output_name(out_path) + ": cannot write: " +
                                 std::strerror(errno != 0 ? errno : EIO)};
    }
    // The output counts as written only if the commit succeeds too, so its result is the result of
    // the conversion.
    return out.commit();
}

// One failed input does not stop the others. The failures are collected and listed at the end, and
// the first in operand order gives the exit status.
int run_batch(const Options &o) {
    std::error_code ec;
    fs::create_directories(o.out_dir, ec);
    // A directory that already exists is no error. The second test catches a path that exists as
    // something else.
    if (ec || !fs::is_directory(o.out_dir)) {
        report({kExitOutput, o.out_dir + ": cannot create directory: " +
                                 (ec ? ec.message() : std::string("not a directory"))});
        return kExitOutput;
    }
    // Chosen once for the whole batch and not from each output's name, so all outputs share one
    // extension.
    const Kind kind = output_kind("", o);
    const char *ext = kind == Kind::raw ? ".raw" : kind == Kind::png ? ".png" : ".ppm";
    const bool tty = isatty(fileno(stderr)) != 0;
    const size_t total = o.operands.size();
    std::vector<Failure> failures;
    std::set<std::string> written;
    for (size_t i = 0; i < total; ++i) {
        const std::string &in = o.operands[i];
        const std::string label = "[" + std::to_string(i + 1) + "/" + std::to_string(total) + "] " + in;
        // The carriage return and the erase sequence let each label replace the one before it on
        // the same line, which makes sense only on a terminal.
        if (tty) std::fprintf(stderr, "\r\033[K%s", label.c_str());
        const std::string stem = in == "-" ? "stdin" : fs::path(in).stem().string();
        // The extension is appended as text, so only the input's last suffix is lost:
        // "a/logo.v2.bmp" becomes "logo.v2.png" in the output directory.
        const std::string out = (fs::path(o.out_dir) / stem).string() + ext;
        Failure f;
        // Directories are dropped from the names, so a/logo.bmp and b/logo.bmp would both become
        // logo.png; the second is skipped instead of overwriting the first. The name stays claimed
        // even if the first conversion fails.
        if (!written.insert(out).second)
            f = {kExitUsage, in + ": skipped, " + out + " is already written from another input"};
        else
            f = convert(in, out, kind, o, label);
        if (f.exit_code != kExitOk) failures.push_back(f);
    }
    if (tty) std::fputs("\r\033[K", stderr);
    if (failures.empty()) {
        std::fprintf(stderr, "bmpdec: %zu of %zu converted into %s\n", total, total,
                     o.out_dir.c_str());
        return kExitOk;
    }
    std::fprintf(stderr, "bmpdec: %zu of %zu converted into %s; %zu failed:\n",
                 total - failures.size(), total, o.out_dir.c_str(), failures.size());
    for (const Failure &f : failures) report(f);
    return failures.front().exit_code;
}

// Goes on after an input that fails and returns the status of the first failure. Only a lost
// standard output stops it early.
int run_info(const Options &o) {
    int code = kExitOk;
    for (const std::string &in : o.operands) {
        const Failure f = print_info(in, o);
        // A reader that has gone, or a full disk, ends the run: nothing more would arrive.
        const std::string lost = flush_standard_output();
        if (!lost.empty()) {
            report({kExitOutput, "standard output: cannot write: " + lost});
            return kExitOutput;
        }
        if (f.exit_code != kExitOk) {
            report(f);
            if (code == kExitOk) code = f.exit_code;
        }
    }
    return code;
}

} // namespace

int main(int argc, char **argv) {
    // Has to come before anything is opened: a new file takes the lowest free descriptor, so with
    // stderr closed an output could become descriptor 2 and receive the messages.
    if (!claim_standard_descriptors()) {
        std::fputs("bmpdec: cannot open /dev/null in place of a closed standard descriptor\n",
                   stderr);
        return kExitOutput;
    }
    const Options o = parse_options(argc, argv);
    if (o.info != InfoForm::none) return run_info(o);
    // Set up before any conversion starts; the --info path above returns first, as it writes no
    // output file.
    remove_temporary_on_signals();
    if (!o.out_dir.empty()) return run_batch(o);
    // Reads operands[1] without a check, so parse_options must have made sure that there are two
    // operands when neither --info nor an output directory is given.
    const Kind kind = output_kind(o.operands[1], o);
    // A picture's bytes would only garble the terminal, as other converters judge.
    if (o.operands[1] == "-" && isatty(STDOUT_FILENO) != 0)
        usage_error("standard output is a terminal, and the picture is binary; redirect it, or "
                    "name an OUTPUT file");
    const Failure f = convert(o.operands[0], o.operands[1], kind, o);
    if (f.exit_code != kExitOk) report(f);
    return f.exit_code;
}
