// SPDX-License-Identifier: MIT
#include "bmp_facts.h"

#include "bmpdec.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace tool {

namespace {

// Little-endian fields of the file's first bytes; bytes past its end read as 0.
struct Head {
    const uint8_t *p;
    size_t n;
    // The offset is 64 bits wide because headers_end may pass 32 bits when a file declares a huge
    // info header; a narrower sum could wrap round to a valid position.
    uint32_t byte(uint64_t at) const { return at < n ? p[at] : 0u; }
    // The shift binds tighter than the or, so the bytes 0x42, 0x4D give 0x4D42.
    uint32_t u16(uint64_t at) const { return byte(at) | byte(at + 1) << 8; }
    uint32_t u32(uint64_t at) const { return u16(at) | u16(at + 2) << 16; }
};

// Bytes the decoder takes for an info header of `size` bytes: every field it starts it reads
// whole, and past 80 bytes it skips the rest.
uint64_t info_bytes_taken(uint32_t size) {
    // Offsets at which the fields of a core header end, counted from the start of the info header:
    // the 4-byte size, then width, height, planes and bit count at 2 bytes each. A declared size
    // of 7 starts the height, so 8 bytes are taken; a size of 0 still takes 6.
    static constexpr uint32_t kCoreStops[] = {6, 8, 10, 12};
    // The same for longer headers, where width and height have 4 bytes each, so the first stop is
    // 14. A size of 41 starts the first mask and takes 44 bytes.
    static constexpr uint32_t kLongStops[] = {14, 16, 20, 24, 28, 32, 36, 40, 44, 48,
                                              52, 56, 58, 60, 62, 64, 68, 72, 76, 80};
    if (size <= 12) {
        for (uint32_t stop : kCoreStops)
            if (size <= stop) return stop;
    }
    for (uint32_t stop : kLongStops)
        if (size <= stop) return stop;
    // Past 80 the declared size counts as it stands: 124 gives 124.
    return size;
}

// A field at `offset` of the info header is read when the header's declared size reaches it.
uint32_t field32(const Head &h, uint32_t size, uint32_t offset) {
    // The 14 is the file header in front of the info header. For offset 40, a size of 40 gives 0,
    // while a size of 41 reads the full 4 bytes, in step with info_bytes_taken.
    return size > offset ? h.u32(14 + offset) : 0;
}
uint32_t field16(const Head &h, uint32_t size, uint32_t offset) {
    return size > offset ? h.u16(14 + offset) : 0;
}

struct HeaderName {
    uint32_t size;
    const char *name;
};

// Matched by exact size; header_kind describes other sizes by their byte count alone.
constexpr HeaderName kHeaderNames[] = {
    {12, "OS/2 1.x core header"}, {16, "OS/2 2.x short header"},
    {40, "info header"},          {52, "V2 info header"},
    {56, "V3 info header"},       {64, "OS/2 2.x header"},
    {108, "V4 header"},           {124, "V5 header"},
};

struct CompressionName {
    uint32_t code;
    const char *name;
};

constexpr CompressionName kCompressionNames[] = {
    {0, "none"},
    {1, "8-bit run-length"},
    {2, "4-bit run-length"},
    {3, "bit fields"},
    {4, "JPEG, or 24-bit run-length in OS/2 files"},
    {5, "PNG"},
    {6, "bit fields with alpha"},
    {11, "CMYK"},
    {12, "CMYK 8-bit run-length"},
    {13, "CMYK 4-bit run-length"},
};

} // namespace

// Returns null for a code that is not in the table, and compression_text then prints the bare
// number.
const char *compression_name(uint32_t code) {
    for (const CompressionName &c : kCompressionNames)
        if (c.code == code) return c.name;
    return nullptr;
}

std::string compression_text(uint32_t code) {
    const char *name = compression_name(code);
    return std::to_string(code) + (name != nullptr ? std::string(" (") + name + ")" : "");
}

namespace {

std::string hex(uint32_t v) {
    char buf[16];
    // Prefix, 8 digits and terminating zero take 11 of the 16 bytes.
    std::snprintf(buf, sizeof buf, "0x%08" PRIx32, v);
    return buf;
}

std::string masks_text(const BmpFacts &f) {
    return "red " + hex(f.masks[0]) + ", green " + hex(f.masks[1]) + ", blue " + hex(f.masks[2]);
}

uint64_t magnitude(int32_t v) {
    // The value is widened before it is negated, because the smallest int32_t has no positive
    // counterpart in 32 bits: -2147483648 gives 2147483648.
    return v < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{v}) : static_cast<uint64_t>(v);
}

// Bytes of stored pixels an uncompressed image needs, rows padded to 4 bytes.
uint64_t pixel_bytes(const BmpFacts &f) {
    // Rounds the row's bits up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, (240 +
    // 31) / 32 = 8 words, so 32 bytes. The depth must be positive, since a negative one would turn
    // into a huge unsigned factor; callers check it first.
    const uint64_t stride = (magnitude(f.width) * static_cast<uint64_t>(f.depth()) + 31) / 32 * 4;
    return stride * magnitude(f.height);
}

// Bit fields count as uncompressed: masks change how a pixel's bits are read, not how many bytes
// it takes.
bool is_uncompressed(const BmpFacts &f) { return f.compression == 0 || f.compression == 3; }

std::string count_of(uint64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

// Counts table_entries, the full table for the depth, and not the declared entries. With headers
// that end at 54 and 8 bits per pixel this is 54 + 256 * 4 = 1078.
uint64_t headers_and_table(const BmpFacts &f) {
    return f.headers_end + uint64_t{f.table_entries} * f.entry_size;
}

// An estimate of how much of the file a decode may want. The length of run-length data does not
// follow from the picture size, so 4 bytes per pixel and 4 per row are allowed: 100 x 50 pixels
// give 404 * 50 = 20200. Other compressed kinds add nothing for pixels.
uint64_t bytes_needed(const BmpFacts &f) {
    uint64_t pixels = 0;
    if (is_uncompressed(f) && f.depth() > 0) pixels = pixel_bytes(f);
    else if (f.compression == 1 || f.compression == 2)
        pixels = (4 * magnitude(f.width) + 4) * magnitude(f.height);
    // The data offset comes from the file and may point into the headers or the table, so the
    // larger of the two ends is taken.
    return std::max(headers_and_table(f), uint64_t{f.data_offset} + pixels);
}

const char *header_name(uint32_t info_size) {
    for (const HeaderName &h : kHeaderNames)
        if (h.size == info_size) return h.name;
    return nullptr;
}

std::string header_kind(uint32_t info_size) {
    const char *name = header_name(info_size);
    if (name != nullptr) return std::string(name) + " (" + std::to_string(info_size) + " bytes)";
    return std::to_string(info_size) + "-byte info header";
}

// head may hold just the start of the file, while length is the size the caller knows for the
// whole. Fields past head_len come out as 0, so a short head gives facts rather than an error.
// length_known is not set here.
BmpFacts read_facts(const uint8_t *head, size_t head_len, uint64_t length) {
    const Head h{head, head_len};
    BmpFacts f;
    f.length = length;
    f.signature = h.u16(0);
    f.file_size = h.u32(2);
    f.data_offset = h.u32(10);
    f.info_size = h.u32(14);
    const uint32_t size = f.info_size;
    if (size <= 12) {
        // Core header fields are read as signed 16-bit values, so a stored 0xFFFF becomes -1.
        // Width needs no size check because info_bytes_taken counts at least 6 bytes, which
        // include it.
        f.width = static_cast<int16_t>(h.u16(18));
        f.height = size > 6 ? static_cast<int16_t>(h.u16(20)) : 0;
        f.planes = static_cast<uint16_t>(size > 8 ? h.u16(22) : 0);
        f.bit_count = static_cast<uint16_t>(size > 10 ? h.u16(24) : 0);
    } else {
        // Width, height and planes end at byte 14 of the info header, the shortest length taken in
        // this branch, so they are read without a size check.
        f.width = static_cast<int32_t>(h.u32(18));
        f.height = static_cast<int32_t>(h.u32(22));
        f.planes = static_cast<uint16_t>(h.u16(26));
        f.bit_count = static_cast<uint16_t>(field16(h, size, 14));
        f.compression = field32(h, size, 16);
        f.image_size = field32(h, size, 20);
        f.colors_used = field32(h, size, 32);
        // The masks start at offset 40, so a plain 40-byte header leaves them 0 here.
        for (int i = 0; i < 3; ++i) f.masks[i] = field32(h, size, 40 + 4 * uint32_t(i));
        for (int i = 0; i < 4; ++i)
            f.ext16[i] = static_cast<uint16_t>(field16(h, size, 56 + 2 * uint32_t(i)));
        // The last of these starts at offset 76 and ends at 80, the final entry of kLongStops.
        for (int i = 0; i < 4; ++i) f.ext32[i] = field32(h, size, 64 + 4 * uint32_t(i));
    }
    // Set before the mask handling below, which reads from this position and then moves it.
    f.headers_end = 14 + info_bytes_taken(size);
    const int32_t depth = f.depth();
    if (f.compression == 3 && (depth == 16 || depth == 32)) {
        // As the decoder does for 16-bit files: masks in a longer header count when one is set.
        f.has_masks = true;
        f.masks_in_header = size > 40 && (f.masks[0] | f.masks[1] | f.masks[2]) != 0;
        if (!f.masks_in_header) {
            // The masks follow the info header and push the colour table or pixels back. With a
            // 40-byte header they lie at 54, 58 and 62, and the headers then end at 66.
            for (int i = 0; i < 3; ++i) f.masks[i] = h.u32(f.headers_end + 4 * uint64_t(i));
            f.headers_end += 12;
        }
    }
    // Depths below 16 use a colour table, which also keeps the shift in range: 8 bits give 256
    // entries, and depth 0 gives 1. Core headers store 3 bytes per entry, the longer ones 4.
    if (depth >= 0 && depth < 16) {
        f.table_entries = 1u << depth;
        f.entry_size = size <= 12 ? 3 : 4;
        // A colour count of 0, or one not below the full table, means the full table. At 8 bits,
        // 16 colours used gives 16 declared entries while table_entries stays 256.
        f.declared_entries =
            f.colors_used != 0 && f.colors_used < f.table_entries ? f.colors_used : f.table_entries;
    }
    return f;
}

std::string cut_in_headers(const BmpFacts &f) {
    // The info header's size, in bytes 14 to 17, says where the headers end; the shortest
    // headers, a file header and a core header, take 26.
    constexpr uint64_t kSizeKnown = 18;
    constexpr uint64_t kShortestHeaders = 14 + 12;
    // The signature is read as a little-endian field, so 'B' is the low byte.
    constexpr uint32_t kSignature = 'B' | 'M' << 8;
    // Another file's bytes get the decoder's own refusal, whatever its length.
    if (!f.length_known || (f.length >= 2 && f.signature != kSignature)) return "";
    const std::string start = "file ends inside its headers, after " +
                              count_of(f.length, "byte", "bytes") + " (";
    // Below 18 bytes the size field is incomplete and headers_end would rest on missing bytes read
    // as 0, so the general minimum of 26 is quoted instead.
    if (f.length < kSizeKnown)
        return start + "BMP headers take at least " + std::to_string(kShortestHeaders) + ")";
    // From here the size field is complete and headers_end is this file's own: a 50-byte file with
    // a 40-byte header is reported as cut, since its headers take 54.
    if (f.length >= f.headers_end) return "";
    return start + "they take " + std::to_string(f.headers_end) + ")";
}

std::vector<std::string> warnings(const BmpFacts &f) {
    std::vector<std::string> out;
    const int32_t depth = f.depth();
    if (f.compression == 3 && depth == 32 &&
        (f.masks[0] != 0xFF0000u || f.masks[1] != 0xFF00u || f.masks[2] != 0xFFu))
        out.push_back("32-bit bit fields with masks " + masks_text(f) +
                      ": decoded as blue, green, red, unused bytes");
    if (f.compression == 3 && depth != 16 && depth != 32)
        out.push_back("compression 3 at " + count_of(uint64_t(depth), "bit", "bits") +
                      " per pixel (bit fields belong to 16 and 32 bits; OS/2 files mean Huffman "
                      "coding): decoded as "
                      "uncompressed pixels");
    if (f.compression == 3 && depth == 16) {
        static constexpr const char *kChannels[] = {"red", "green", "blue"};
        for (int i = 0; i < 3; ++i) {
            // Counts set bits wherever they stand: 0xFFC0 has 10 and brings the warning, 0xF800
            // has 5 and does not.
            const int bits = __builtin_popcount(f.masks[i]);
            if (bits > 8)
                out.push_back(std::string("16-bit bit fields with a ") + kChannels[i] + " mask of " +
                              std::to_string(bits) + " bits (" + hex(f.masks[i]) +
                              "), more than the 8 a channel takes: " + kChannels[i] +
                              " is 0 in every pixel");
        }
    }
    // The declared entries are used, so a file that stores a short table on purpose brings no
    // warning. A nonzero result implies a nonzero entry_size, which the division in the second
    // branch below relies on. With headers that end at 54, 256 entries of 4 bytes and a data
    // offset of 1042, there is room for 247.
    const uint64_t table_bytes = uint64_t{f.declared_entries} * f.entry_size;
    if (f.data_offset < f.headers_end)
        out.push_back("data offset " + std::to_string(f.data_offset) +
                      " points into the headers, which end at " + std::to_string(f.headers_end) +
                      ": the first pixels are header bytes");
    else if (f.data_offset < f.headers_end + table_bytes)
        out.push_back("data offset " + std::to_string(f.data_offset) + " leaves room for " +
                      std::to_string((f.data_offset - f.headers_end) / f.entry_size) + " of the " +
                      std::to_string(f.declared_entries) +
                      " colour-table entries: the rest are taken from pixel bytes");
    // A stream not read to its end has no end to warn about yet.
    if (!f.length_known) return out;
    // The entry_size test skips files without a table and keeps the division below from dividing
    // by 0.
    if (f.entry_size != 0 && f.length < f.headers_end + table_bytes) {
        // Partly stored entries are not counted: with headers that end at 54, a 256-byte file
        // holds 202 / 4 = 50 entries. A file that ends inside its headers holds 0, and the
        // comparison keeps the unsigned subtraction from wrapping.
        const uint64_t have =
            f.length > f.headers_end ? (f.length - f.headers_end) / f.entry_size : 0;
        out.push_back("colour table cut short: the file ends after " + std::to_string(have) +
                      " of its " + std::to_string(f.declared_entries) +
                      " entries; the missing entries are black");
    }
    // Has to be the first test of the chain, because the branches after it subtract data_offset
    // from length in unsigned arithmetic. An offset equal to the length goes on to them with 0
    // bytes left.
    if (f.data_offset > f.length) {
        out.push_back("data offset " + std::to_string(f.data_offset) +
                      " lies past the end of the " + std::to_string(f.length) +
                      "-byte file: every pixel reads as 0");
    } else if (is_uncompressed(f) && depth > 0 && f.length - f.data_offset < pixel_bytes(f)) {
        // Rows are stored from the bottom up when the height is positive, so the missing end of
        // the file is the top of the picture; a negative height means top-down storage and a
        // missing bottom.
        out.push_back("file ends " + std::to_string(f.length - f.data_offset) +
                      " bytes into pixel data of " + std::to_string(pixel_bytes(f)) +
                      " bytes: the missing bytes read as 0 (black " +
                      (f.height < 0 ? "bottom" : "top") + " rows)");
    } else if (!is_uncompressed(f) && f.image_size != 0 &&
               f.length - f.data_offset < f.image_size) {
        // Run-length data can be measured only against the header's image size, so a file that
        // leaves that field 0 gets no such warning.
        out.push_back("file ends " + std::to_string(f.length - f.data_offset) +
                      " bytes into run-length data of " + std::to_string(f.image_size) +
                      " bytes: the rows after that are black");
    }
    return out;
}

std::string refusal_reason(const BmpFacts &f, int32_t code) {
    const std::string no = ": not supported";
    switch (code) {
    case BMP_ERR_EXT_WORD:
    case BMP_ERR_EXT_LONG: {
        const char *where = code == BMP_ERR_EXT_WORD ? "bytes 60-61" : "bytes 72-75";
        // The same bytes mean different things by header: in V4 and V5 headers they belong to the
        // colour-space endpoints, in the 64-byte OS/2 header byte 60 starts the application
        // identifier. Other sizes get the plain byte range.
        if (f.info_size >= 108)
            return header_kind(f.info_size) + " with colour-space endpoints" + no;
        if (f.info_size == 64)
            return header_kind(f.info_size) + " with an application identifier set" + no;
        return header_kind(f.info_size) + " with " + where + " set" + no;
    }
    case BMP_ERR_COMPRESSION:
        // Codes 1 and 2 are named with the depth, because it is the pairing of the two that is
        // refused and not the coding itself.
        if (f.compression == 1 || f.compression == 2)
            return (f.compression == 1 ? std::string("8-bit") : std::string("4-bit")) +
                   " run-length coding at " + std::to_string(f.depth()) + " bits per pixel" + no;
        return "compression " + compression_text(f.compression) + no;
    case BMP_ERR_DEPTH_TOO_LARGE:
        return std::to_string(f.depth()) + " bits per pixel (" + std::to_string(f.planes) +
               " planes of " + std::to_string(f.bit_count) + " bits; at most 32)" + no;
    case BMP_ERR_BAD_DEPTH:
        // More than one plane is named first, since the bit count alone may look ordinary.
        if (f.planes > 1) return std::to_string(f.planes) + " planes" + no;
        return std::to_string(f.bit_count) + " bits per pixel" + no;
    case BMP_ERR_WIDTH:
        // One code covers two cases: a width outside the accepted range, and one inside it that
        // would have to be shrunk further than the decoder can.
        if (f.width < 1 || f.width > 65535)
            return "width " + std::to_string(f.width) + " (1 to 65535 are read)" + no;
        return "width " + std::to_string(f.width) + " needs a larger scale than the decoder makes" +
               no;
    case BMP_ERR_HEIGHT:
        if (f.height == 0) return "height 0, no rows" + no;
        // The limits are those of a signed 16-bit number, so -32768 passes this test while 32768
        // does not.
        if (f.height > 32767 || f.height < -32768)
            return "height " + std::to_string(f.height) + " (beyond 32767 rows)" + no;
        return "height " + std::to_string(f.height) +
               " needs a larger scale than the decoder makes" + no;
    case BMP_ERR_RLE_OVERRUN:
        return "a run-length run past the end of a " + std::to_string(f.width) +
               "-pixel row (some converters write them at odd widths)" + no;
    default: return "";
    }
}

std::vector<std::string> file_lines(const BmpFacts &f) {
    std::vector<std::string> out;
    // Labels are padded to 13 characters so that the values line up in one column.
    out.push_back("header       " + header_kind(f.info_size));
    if (f.has_masks)
        out.push_back(
            "masks        " + masks_text(f) +
            (f.masks_in_header ? " (in the header)" : " (after the header)") +
            (f.depth() == 32 ? "; the decoder reads blue, green, red, unused bytes" : ""));
    // Both counts are printed because they can differ: a file may declare 16 entries while the
    // decoder reads 256 at 8 bits per pixel.
    if (f.entry_size != 0)
        out.push_back("colour table " + count_of(f.declared_entries, "entry", "entries") + " of " +
                      std::to_string(f.entry_size) + " bytes declared; the decoder reads " +
                      std::to_string(f.table_entries) + " from offset " +
                      std::to_string(f.headers_end));
    out.push_back("data offset  " + std::to_string(f.data_offset) + " (headers end at " +
                  std::to_string(f.headers_end) + ")");
    // For a stream, length is a lower bound, so the text says so. The size from the header is
    // added when it differs from length.
    out.push_back("file size    " +
                  (f.length_known ? std::to_string(f.length) + " bytes"
                                  : "at least " + std::to_string(f.length) +
                                        " bytes (a stream, read no further than the picture "
                                        "needs)") +
                  (f.file_size == f.length ? "" : "; the header says " + std::to_string(f.file_size)));
    return out;
}

} // namespace tool
