// SPDX-License-Identifier: MIT
// Lookup tables that turn palette indices and 16-bit pixels into packed output pixels.
#ifndef BMPDEC_PIXEL_TABLES_H
#define BMPDEC_PIXEL_TABLES_H

#include "decoder_state.h"

namespace bmpdec {

// The red, green and blue masks of a 16-bit image: its bit fields, or 5-5-5.
void masks_16bit(const BMP_decoder_state &s, uint32_t masks[3]);

// A channel gathered through a bit mask: the mask's bits compacted in order, scaled to 8 bits;
// 0 when the mask has more than 8 bits.
uint32_t masked_channel(uint32_t value, uint32_t mask);

// Where the tables for writing rows of 1- and 4-bit pixels keep their groups, after the colours:
// the output bytes of each of the 16 nibbles of four 1-bit pixels, or of each of the 256 bytes of
// two 4-bit pixels.
constexpr uint32_t kGroupTable = 16;
// The 4-bit groups of 3-byte pixels, and the 2 bytes that a wide 8-byte copy of the last reads.
static_assert(kGroupTable * 4 + 256 * 6 + 2 <= sizeof(PixelTables::entry));

// Box sums take their words with blue in the low byte and red in the third.
constexpr uint32_t kBoxPacking = kNumFormats;
// Dithered RGB565 and RGB555 palette rows take each colour's dither word (dither.h) at
// kDitherPacking + format.
constexpr uint32_t kDitherPacking = kBoxPacking + 1;

// Box tables of palette images also hold lanes: pairs of words that a cell adds as they are (blue
// and red lanes, then green lanes). At kUnitTable, for uncompressed 1- and 4-bit images (and
// 4-bit run-length ones where kRle4Units), the lanes of each group of four 1-bit pixels (a
// nibble) or two 4-bit pixels (a byte); at kLaneTable, on hosts with 64-bit adds, the lanes of
// each colour, for rows of one index a byte.
constexpr uint32_t kUnitTable = 16;
constexpr uint32_t kLaneTable = 256;
// Box sums of 4-bit run-length images take their absolute runs' bytes whole, as uncompressed
// 4-bit rows, where the lanes of colours do not take the bytes' place (32-bit hosts). The
// bytes' lanes may cover palette entries from 16 on, which 4-bit codes never index.
constexpr bool kRle4Units = !PixelTables::kPaletteLanes;
static_assert(kUnitTable + 2 * 256 <= PixelTables::kEntries);
static_assert(!PixelTables::kPaletteLanes || kLaneTable + 2 * 256 <= PixelTables::kEntries);
// Box sums of 1-bit pixels take windows of a cell's bits in groups of kBitGroup bits: where the
// host has 64-bit adds, whole bytes, whose lanes the 1-bit table also keeps at kLaneTable, past
// its nibbles; elsewhere the nibbles.
constexpr uint32_t kBitGroup = PixelTables::kPaletteLanes ? 8 : 4;
constexpr uint32_t kBitGroupTable = PixelTables::kPaletteLanes ? kLaneTable : kUnitTable;
static_assert(kUnitTable + 2 * 16 <= kLaneTable);

// Box tables of 16-bit images also say, at kMaskShifts, where the target sums pixels through
// their masks, whether every channel is a shifted bit field: a mask of one run of at most 8 bits
// scales by shifts alone, and one with no bits in the pixel or with more than 8 bits always gives
// 0. A first word of 1 says they all are; then blue, green and red each take three words: the
// mask within the pixel's 16 bits (0 for a channel that is always 0), the shift down to bit 0 and
// the shift up to 8 bits.
constexpr uint32_t kMaskShifts = 2 * PixelTables::kHighByte;
constexpr uint32_t kMaskShiftWords = 1 + 3 * 3;
static_assert(kMaskShifts + kMaskShiftWords <= PixelTables::kEntries);

// The table for `format` (an output format code, kBoxPacking, or for palettes kDitherPacking plus
// a format code), rebuilt only when the packing needed has changed.
const uint32_t *pixel_table(BMP_decoder_state &s, uint32_t format);

} // namespace bmpdec

#endif
