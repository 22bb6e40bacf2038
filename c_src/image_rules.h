// SPDX-License-Identifier: MIT
// The rules that the memory query and initialisation apply alike: which headers the decoder
// accepts, the scale factor, and the memory table that follows from them.
#ifndef BMPDEC_IMAGE_RULES_H
#define BMPDEC_IMAGE_RULES_H

#include "decoder_state.h"

#include <stdint.h>

namespace bmpdec {

constexpr int kMaxMemBlocks = 4;

// The memory table an image needs, entry by entry.
struct MemoryTable {
    int32_t count;
    int32_t size[kMaxMemBlocks];
};

// Caller obligations that both entry points test first.
int32_t check_call(const BMP_decoder_ctx *ctx);

// The signature test of the file header.
int32_t check_file_header(const BMP_file_header &hdr);

// Planes times bit count, taken as a signed 32-bit value.
int32_t effective_depth(const BMP_info_header &hdr);

// The header tests in their order. At the height test it sets `top_down` and replaces a negative
// height by its magnitude.
int32_t check_info_header(BMP_info_header &hdr, uint8_t &top_down);

// The scale factor for a header that passed the tests, refused when too large for the cells.
int32_t scale_factor(const BMP_decoder_ctx &ctx, const BMP_info_header &hdr, int32_t &scale);

// Whether a header that passed the tests has a memory block in this BMP_BLOCK_* role. Inline, so
// that a constant role folds to its test.
inline bool has_block(const BMP_info_header &hdr, int32_t role) {
    // The header tests leave compression 0 to 3.
    return BMP_has_block(effective_depth(hdr), static_cast<int32_t>(hdr.compression), role) != 0;
}

// The blocks a header that passed the tests needs at this scale, in their roles' order.
MemoryTable memory_table(const BMP_info_header &hdr, int32_t scale);

// Whether the record lists this table: the same count, and every entry at least as large.
bool lists_table(const BMP_decoder_ctx &ctx, const MemoryTable &table);

} // namespace bmpdec

#endif
