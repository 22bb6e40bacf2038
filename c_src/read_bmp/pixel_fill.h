// SPDX-License-Identifier: MIT
// Runs of equal output pixels written as one fill: run-length runs, and the rest of a row once
// the data has ended.
#ifndef BMPDEC_PIXEL_FILL_H
#define BMPDEC_PIXEL_FILL_H

#include <stdint.h>

namespace bmpdec {

// Writes n pixels of `bytes` bytes each (2 or 3) at dst, alternating the packed pixels a and b,
// a first (a == b: one colour), and nothing past them. A 4-byte pixel is a pair of 2-byte ones.
void fill_pixels(uint8_t *dst, uint32_t n, uint32_t a, uint32_t b, uint32_t bytes);

} // namespace bmpdec

#endif
