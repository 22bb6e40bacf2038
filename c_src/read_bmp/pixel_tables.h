// Lookup tables that turn palette indices and 16-bit pixels into packed output pixels.
#ifndef BMPDEC_PIXEL_TABLES_H
#define BMPDEC_PIXEL_TABLES_H

#include "decoder_state.h"

namespace bmpdec {

// A channel gathered through a bit mask: the mask's bits compacted in order, scaled to 8 bits;
// 0 when the mask has more than 8 bits.
uint32_t masked_channel(uint32_t value, uint32_t mask);

// Where a 1-bit table keeps its 16 nibbles of four output pixels each, after the two colours.
constexpr uint32_t kNibbleTable = 16;
static_assert(kNibbleTable + 16 * 4 * 3 / 4 <= sizeof(PixelTables::entry) / sizeof(uint32_t));

// Box sums take their words with blue in the low byte and red in the third.
constexpr uint32_t kBoxPacking = kNumFormats;

// The table for `format` (an output format code, or kBoxPacking), rebuilt only when the packing
// needed has changed.
const uint32_t *pixel_table(BMP_decoder_state &s, uint32_t format);

} // namespace bmpdec

#endif
