// SPDX-License-Identifier: MIT
// The row writer: output pixels written straight into the row from a source depth's units.
#ifndef BMPDEC_ROW_WRITER_H
#define BMPDEC_ROW_WRITER_H

#include "kernels.h"
#include "source_depths.h"

#include <stdint.h>
#include <string.h>
#include <type_traits>

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

// RGB565 rows of 16-bit pixels whose masks need no table: 5-6-5 pixels are their own output;
// 5-5-5 pixels move red and green up a bit (green's new low bit 0), through the target's kernel.
struct Masked16Rows {
    static void copy565(const uint8_t *src, uint8_t *dst, uint32_t npix, const uint32_t *) {
        memcpy(dst, src, 2 * npix);
    }
    static void from555(const uint8_t *src, uint8_t *dst, uint32_t npix, const uint32_t *) {
        const uint32_t done = Kernels::rgb565_from555::fn(src, dst, npix);
        PortableRowWriters::rgb565_from555(src, dst, npix - done);
    }
};

// Runs `step` n times, U steps to a loop turn while U remain, then one at a time: the unrolled
// turns without the jump into their middle that a compiler builds for a count it cannot know.
template <uint32_t U, class Step>
inline __attribute__((always_inline)) void repeat(uint32_t n, Step &&step) {
    if constexpr (U > 1) {
        for (; n >= U; n -= U) {
#pragma GCC unroll 16
            for (uint32_t k = 0; k < U; ++k) step();
        }
    }
    for (; n != 0; --n) step();
}

// Writes npix pixels (at least 1) from src to dst, U steps to a loop turn. All but the last
// group may use wide loads and stores, since the run goes on after them.
template <class D, class F, uint32_t U = D::kUnroll>
__attribute__((noinline)) void write_pixels(const uint8_t *src, uint8_t *dst, uint32_t npix,
                                            const uint32_t *lut) {
    constexpr uint32_t G = D::kGroup, B = F::Out::kBytes;
    uint32_t v[G];
    // Where the target builds a pair cheaper than two single pixels.
    if constexpr (requires { F::kPairs; } && Kernels::kPairsOfRgb565) {
        // Pairs of 16-bit pixels, one store each, while another pixel follows the pair; the
        // last one or two pixels are read exactly.
        const uint32_t pairs = (npix - 1) / 2;
        repeat<U>(pairs, [&] {
            uint32_t a, b;
            D::template unpack<BgrWord, true>(src, &a, lut);
            D::template unpack<BgrWord, true>(src + D::kUnitBytes, &b, lut);
            src += 2 * D::kUnitBytes;
            const uint32_t pair = Kernels::pack_rgb565_pair::fn(a, b);
            memcpy(dst, &pair, sizeof pair);
            dst += 2 * B;
        });
        for (uint32_t k = 0, rest = npix - pairs * 2; k < rest; ++k) {
            D::template unpack<F, false>(src + k * D::kUnitBytes, v, lut);
            F::Out::put_exact(dst + k * B, v[0]);
        }
        return;
    }
    // Elsewhere 24- and 32-bit pixels eight at a time, all but the last eight.
    if constexpr (D::kUnitBytes >= 3) {
        static_assert(std::is_same_v<F, PortableRowWriters::Rows8Format<B>>);
        npix -= Kernels::template write8s<D::kUnitBytes, B>(src, dst, npix);
    }
    const uint32_t wide_groups = (npix - 1) / G;
    repeat<U>(wide_groups, [&] {
        if constexpr (requires { D::template put_group<F>(src, dst, lut); }) {
            D::template put_group<F>(src, dst, lut);
        } else {
            D::template unpack<F, true>(src, v, lut);
#pragma GCC unroll 8
            for (uint32_t k = 0; k < G; ++k) F::Out::put_wide(dst + k * B, v[k]);
        }
        src += D::kUnitBytes;
        dst += G * B;
    });
    const uint32_t rest = npix - wide_groups * G;
    if constexpr (G == 1) {
        D::template unpack<F, false>(src, v, lut);
        F::Out::put_exact(dst, v[0]);
    } else {
        for (uint32_t k = 0; k < rest; ++k)
            F::Out::put_exact(dst + k * B, lut[D::index(src[0], k)]);
    }
}

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
