// SPDX-License-Identifier: MIT
// The decoder's working state, kept in memory block 0, and the lookup tables kept with it.
// Nothing here is visible to hosts.
#ifndef BMPDEC_DECODER_STATE_H
#define BMPDEC_DECODER_STATE_H

#include "bmpdec.h"
#include "decoder_limits.h"
#include "try.h"

#include <stddef.h>
#include <stdint.h>

struct BMP_decoder_state {
    BMP_file_header file_hdr;
    BMP_info_header info_hdr; // height replaced by its magnitude
    int32_t scale;
    int32_t row_padding;
    uint8_t *palette; // 2^bits_per_pixel entries of blue, green, red
    int32_t bits_per_pixel;
    int32_t *accum; // red, green and blue planes of out_width cells
    const uint8_t *in_buf;
    uint32_t in_len;
    uint32_t in_pos;
    uint32_t deliveries; // answers of the data callback; wraps
    uint8_t top_down;
    // Geometry fixed at init that the row code works from: the record's fields of the same names
    // are copies for the host to read, and what a host writes there changes nothing.
    uint16_t image_width;
    uint16_t out_width;
    uint16_t out_height;
    uint8_t *rle_row;
    int32_t rle_pending;
    int32_t rle_x;
    uint32_t mask_r;
    uint32_t mask_g;
    uint32_t mask_b;
};

namespace bmpdec {

// While a host callback runs, the record's `state` holds the record's own address, where no block
// can lie (init refuses blocks that overlap the record): a call made from inside a callback sees
// it without reading any block, also in a query, whose working state is not a block.
inline BMP_decoder_state *callback_mark(BMP_decoder_ctx *ctx) {
    return reinterpret_cast<BMP_decoder_state *>(ctx);
}
inline bool in_callback(const BMP_decoder_ctx *ctx) {
    return reinterpret_cast<uintptr_t>(ctx->state) == reinterpret_cast<uintptr_t>(ctx);
}

// Whether a building block has a state to work on: init's, or one a host or test set up itself,
// and no callback of the record is running.
inline bool has_state(const BMP_decoder_ctx *ctx) {
    return ctx != nullptr && ctx->state != nullptr && !in_callback(ctx);
}

// Whether a call that may reach the host's callbacks can make it: a state, and both callbacks,
// since a host may clear one after init. Out of line, for the many calls that test it.
bool can_call_back(const BMP_decoder_ctx *ctx);

// Pixel lookup prepared for the output format in force: one entry per palette index, or for
// 16-bit images one entry per low byte followed by one per high byte (their OR is the pixel).
// Box sums of 8-bit rows on 64-bit hosts also keep each colour's lanes as a pair of words after
// the 256 colours, and box sums of 16-bit rows, where the target sums them through the masks,
// the masks' shifts after the two bytes' entries (pixel_tables.h).
struct PixelTables {
    static constexpr uint32_t kHighByte =
        256; // where the entries for a 16-bit pixel's high byte start
    static constexpr bool kPaletteLanes = sizeof(void *) == 8;
    static constexpr uint32_t kEntries = kPaletteLanes ? 3 * 256 : 2 * kHighByte + 16;
    uint32_t format; // kNoFormat until built
    uint32_t entry[kEntries];
};

// What block 0 holds: the state, then the decoder's own lookup tables. The state comes first so
// the record's `state` pointer and the block address are the same.
struct DecoderBlock {
    BMP_decoder_state state;
    PixelTables tables;
};
static_assert(offsetof(DecoderBlock, state) == 0);

inline DecoderBlock &block_of(BMP_decoder_state &s) {
    return *reinterpret_cast<DecoderBlock *>(&s);
}

} // namespace bmpdec

#endif
