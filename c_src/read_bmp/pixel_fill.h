// SPDX-License-Identifier: MIT
// Runs of equal output pixels written exactly, with nothing past them: run-length runs near a
// row's end, and the rest of a row once the data has ended. (Fills that may write past a run are
// the target's fill kernels, kernels.h.)
#ifndef BMPDEC_PIXEL_FILL_H
#define BMPDEC_PIXEL_FILL_H

#include <stdint.h>

namespace bmpdec {

// Writes n pixels of `bytes` bytes each (2 or 3) at dst, alternating the packed pixels a and b,
// a first (a == b: one colour), and nothing past them. A 4-byte pixel is a pair of 2-byte ones.
void fill_pixels(uint8_t *dst, uint32_t n, uint32_t a, uint32_t b, uint32_t bytes);

// A fill kernel's stores: whole stores of kOverFill bytes, one or two a turn, so that it may write
// up to 2 * kOverFill - 1 bytes past what it is asked for; callers leave the row that room.
constexpr uint32_t kOverFill = 16;

} // namespace bmpdec

#endif
