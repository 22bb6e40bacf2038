// SPDX-License-Identifier: MIT
// Runs of equal output pixels written as one fill: run-length runs, and the rest of a row once
// the data has ended.
#ifndef BMPDEC_PIXEL_FILL_H
#define BMPDEC_PIXEL_FILL_H

#include "kernels.h"

#include <stdint.h>
#include <string.h>

namespace bmpdec {

// Writes n pixels of `bytes` bytes each (2 or 3) at dst, alternating the packed pixels a and b,
// a first (a == b: one colour), and nothing past them. A 4-byte pixel is a pair of 2-byte ones.
void fill_pixels(uint8_t *dst, uint32_t n, uint32_t a, uint32_t b, uint32_t bytes);

} // namespace bmpdec

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

// Repeats the 4 bytes of `pair` from dst on for at least `bytes` bytes (at least 1), in whole
// stores of kOverFill bytes: up to kOverFill - 1 bytes past them are written too.
constexpr uint32_t kOverFill = 16;
inline void fill_pairs_over(uint8_t *dst, uint32_t bytes, uint32_t pair) {
    if constexpr (Kernels::fill_over::present) {
        Kernels::fill_over::fn(dst, bytes, pair);
    } else {
        const uint64_t w = pair | static_cast<uint64_t>(pair) << 32;
        for (uint8_t *const end = dst + bytes; dst < end; dst += kOverFill) {
            memcpy(dst, &w, sizeof w);
            memcpy(dst + sizeof w, &w, sizeof w);
        }
    }
}

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
