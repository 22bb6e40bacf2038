// SPDX-License-Identifier: MIT
// The row writer: output pixels written straight into the row from a source depth's units.
#ifndef BMPDEC_ROW_WRITER_H
#define BMPDEC_ROW_WRITER_H

#include "kernels.h"
#include "source_depths.h"

#include <stdint.h>
#include <string.h>

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

// RGB565 rows of 16-bit pixels whose masks need no table: 5-6-5 pixels are their own output;
// 5-5-5 pixels move red and green up a bit (green's new low bit 0), two pixels to a word.
struct Masked16Rows {
    static uint32_t widen555(uint32_t w) { return (w & 0x7FE07FE0u) << 1 | (w & 0x001F001Fu); }
    static void copy565(const uint8_t *src, uint8_t *dst, uint32_t npix, const uint32_t *) {
        memcpy(dst, src, 2 * npix);
    }
    static void from555(const uint8_t *src, uint8_t *dst, uint32_t npix, const uint32_t *) {
        if constexpr (Kernels::rgb565_from555::present) Kernels::rgb565_from555::fn(src, dst, npix);
        uint32_t w;
        if constexpr (Kernels::widen555::present) {
            // Where a word takes two steps, four words a turn, then one at a time.
            auto word = [&](uint32_t k) {
                w = Kernels::widen555::fn(load_le32(src + 4 * k));
                memcpy(dst + 4 * k, &w, sizeof w);
            };
            for (; npix >= 8; npix -= 8, src += 16, dst += 16) {
                word(0);
                word(1);
                word(2);
                word(3);
            }
            for (; npix >= 2; npix -= 2, src += 4, dst += 4) word(0);
            if (npix != 0) {
                uint16_t last;
                memcpy(&last, src, sizeof last);
                w = Kernels::widen555::fn(last);
                memcpy(dst, &w, sizeof last);
            }
            return;
        }
        for (; npix >= 2; npix -= 2, src += 4, dst += 4) {
            w = widen555(load_le32(src));
            memcpy(dst, &w, sizeof w);
        }
        if (npix != 0) {
            uint16_t last;
            memcpy(&last, src, sizeof last);
            w = widen555(last);
            memcpy(dst, &w, sizeof last);
        }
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
    if constexpr (requires { F::kPairs; } && Kernels::pack_rgb565_pair::present) {
        // Pairs of 16-bit pixels, one store each, while another pixel follows the pair; the
        // last one or two pixels are read exactly.
        const uint32_t pairs = (npix - 1) / 2;
        repeat<U>(pairs, [&] {
            uint32_t a, b;
            D::template unpack<BgrWord, true>(src, &a, lut);
            D::template unpack<BgrWord, true>(src + D::kUnitBytes, &b, lut);
            src += 2 * D::kUnitBytes;
            const uint32_t pair = F::pack_pair(a, b);
            memcpy(dst, &pair, sizeof pair);
            dst += 2 * B;
        });
        for (uint32_t k = 0, rest = npix - pairs * 2; k < rest; ++k) {
            D::template unpack<F, false>(src + k * D::kUnitBytes, v, lut);
            F::Out::put_exact(dst + k * B, v[0]);
        }
        return;
    }
    // Elsewhere 24- and 32-bit pixels may go eight at a time through the vector unit.
    if constexpr (D::kUnitBytes >= 3) {
        if constexpr (Kernels::template kWrites8<D::kUnitBytes, B>)
            Kernels::template write8s<D::kUnitBytes, B>(src, dst, npix);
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
