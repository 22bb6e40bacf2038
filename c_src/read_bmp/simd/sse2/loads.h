// SPDX-License-Identifier: MIT
// SSE2 loads and stores both the box cells and the row writers use: unaligned 16-byte ones, and
// the stride loads that line up eight 3-byte pixels in 32-bit lanes.
#ifndef BMPDEC_SIMD_SSE2_LOADS_H
#define BMPDEC_SIMD_SSE2_LOADS_H

#include <emmintrin.h>
#include <stdint.h>

namespace bmpdec::inline sse2 {

struct Sse2Loads {
    static __m128i load16(const uint8_t *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    }
    static void store16(uint8_t *p, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
    }

    // Pixel k of eight 3-byte pixels starts at byte 3k, so loads at bytes 0, 3, 6 and 9 hold
    // pixels 0-3 in their first 32-bit lanes and pixels 4-7 in their last. They read one byte
    // past the eighth pixel; a lane's top byte is the next pixel's blue.
    struct StrideLoads {
        __m128i q0, q1, q2, q3;
    };
    static StrideLoads stride_loads(const uint8_t *p) {
        return {load16(p), load16(p + 3), load16(p + 6), load16(p + 9)};
    }
};

} // namespace bmpdec::inline sse2

#endif
