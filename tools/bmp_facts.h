// SPDX-License-Identifier: MIT
// What the tool can tell about a BMP file from its headers and its length alone, before and
// besides decoding it: the header kind, masks, colour table, data offset, and the ways the decoder
// will read the file differently from how it was meant to look.
#ifndef BMPDEC_TOOLS_BMP_FACTS_H
#define BMPDEC_TOOLS_BMP_FACTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// Bytes of the file's start the facts need at most: headers, masks and a full colour table.
constexpr size_t kFactsPrefix = 14 + 124 + 12 + 4 * 256 + 4096;

struct BmpFacts {
    uint64_t length = 0; // bytes the file really has
    uint32_t signature = 0; // the first two bytes, little-endian ("BM" is 0x4d42)
    // False for a stream not yet read to its end: `length` is then what was read so far.
    bool length_known = true;
    uint32_t file_size = 0;
    uint32_t data_offset = 0;
    uint32_t info_size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bit_count = 0;
    uint32_t compression = 0;
    uint32_t image_size = 0;
    uint32_t colors_used = 0;
    uint32_t masks[3] = {}; // red, green, blue, where the file has bit fields
    bool has_masks = false;
    bool masks_in_header = false;
    uint16_t ext16[4] = {};
    uint32_t ext32[4] = {};
    uint64_t headers_end = 0;      // where the decoder stops reading headers (and masks)
    uint32_t table_entries = 0;    // colour table entries the decoder reads (2^depth below 16 bits)
    uint32_t entry_size = 0;       // bytes per colour table entry in the file
    uint32_t declared_entries = 0; // entries the header declares (colors_used, or 2^depth)

    int32_t depth() const {
        return static_cast<int32_t>(static_cast<uint32_t>(planes) * bit_count);
    }
};

// Reads the facts from the file's first bytes (`head`, up to kFactsPrefix of them) and its length.
BmpFacts read_facts(const uint8_t *head, size_t head_len, uint64_t length);

// Where the headers, the masks and the colour table the decoder reads end.
uint64_t headers_and_table(const BmpFacts &f);

// How far the decoder may read the file: the pixel data's offset plus the bytes of an
// uncompressed picture, or for run-length data 4 bytes a pixel and 4 a row, more than any encoder
// writes (a run of one pixel takes 2 bytes, a delta over one pixel 4).
uint64_t bytes_needed(const BmpFacts &f);

// "V5 header", "OS/2 1.x core header", ... for the sizes that have a name; nullptr otherwise.
const char *header_name(uint32_t info_size);

// "V5 header (124 bytes)", "OS/2 1.x core header (12 bytes)", ...
std::string header_kind(uint32_t info_size);

// "8-bit run-length", "bit fields", ... for the codes that have a name; nullptr otherwise.
const char *compression_name(uint32_t code);

// "1 (8-bit run-length)", "4 (JPEG, ...)", or the bare number.
std::string compression_text(uint32_t code);

// Why the file cannot be decoded because it ends inside its headers (the decoder would read
// zeros past the end and show a black picture), with its length; empty when it does not.
std::string cut_in_headers(const BmpFacts &f);

// One line each for what the decoder will show differently from what the file means.
std::vector<std::string> warnings(const BmpFacts &f);

// What the file has that the decoder does not take, for a refusal with `code`; empty when the
// code's own meaning says it all.
std::string refusal_reason(const BmpFacts &f, int32_t code);

// The --info lines about the file itself, the header kind first: masks, colour table, data offset, length.
std::vector<std::string> file_lines(const BmpFacts &f);

} // namespace tool

#endif
