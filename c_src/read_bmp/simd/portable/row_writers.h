// SPDX-License-Identifier: MIT
// Portable row writers: the kernels every target's list names where the target has none of its
// own, each the plain loop of its slot (kernel_slots.h), a pixel or a pair of pixels a step.
// Always inlined where they are the target's kernel, so that a slot costs no call where the
// portable loop serves. The list is kernels.h.
// docs/internals.md walks the slots and how to add or replace a kernel.
#ifndef BMPDEC_SIMD_PORTABLE_ROW_WRITERS_H
#define BMPDEC_SIMD_PORTABLE_ROW_WRITERS_H

#include "../../build_settings.h"
#include "../../kernel_slots.h"
#include "../../lanes.h"
#include "../../pixel_fill.h"
#include "../../pixel_formats.h"

#include <stdint.h>
#include <string.h>
#include <type_traits>

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

struct PortableRowWriters {
    // All `cells` cells of a packed band as RGB565 pixels, each sum shifted down by `shift`.
    static inline __attribute__((always_inline)) uint32_t write_band_rgb565(
        const int32_t *red, const int32_t *green, uint32_t cells, uint32_t shift, uint8_t *row) {
        for (uint32_t i = 0; i < cells; ++i, row += Rgb565::Out::kBytes) {
            const uint32_t br = static_cast<uint32_t>(red[i]);
            const uint32_t g = LaneSums::green_of(static_cast<uint32_t>(green[i]));
            Rgb565::Out::put_exact(
                row, Rgb565::pack(br >> 16 >> shift, g >> shift, (br & 0xFFFFu) >> shift));
        }
        return cells;
    }

    // Two 5-5-5 pixels as RGB565: red and green move up a bit (green's new low bit 0).
    static uint32_t widen555(uint32_t w) { return (w & 0x7FE07FE0u) << 1 | (w & 0x001F001Fu); }
    // All npix 5-5-5 pixels as RGB565, two a word.
    static inline __attribute__((always_inline)) uint32_t rgb565_from555(const uint8_t *&src,
                                                                         uint8_t *&dst,
                                                                         uint32_t npix) {
        const uint32_t all = npix;
        uint32_t w;
        for (; npix >= 2; npix -= 2, src += 4, dst += 4) {
            w = widen555(load_le32(src));
            memcpy(dst, &w, sizeof w);
        }
        if (npix != 0) {
            uint16_t last;
            memcpy(&last, src, sizeof last);
            w = widen555(last);
            memcpy(dst, &w, sizeof last);
            src += 2;
            dst += 2;
        }
        return all;
    }

    // All npix 5-5-5 (G = 5) or 5-6-5 (G = 6) pixels as RGB888: each channel's bits at the top
    // of its byte.
    template <uint32_t G>
    static inline __attribute__((always_inline)) uint32_t rgb888_from16(const uint8_t *&src,
                                                                        uint8_t *&dst,
                                                                        uint32_t npix) {
        for (uint32_t k = 0; k < npix; ++k, src += 2, dst += 3) {
            const uint32_t v = static_cast<uint32_t>(src[0] | src[1] << 8);
            const uint32_t r = v >> (5 + G - 3) & 0xF8u,
                           g = v >> (5 - (8 - G)) & (0xFFu << (8 - G) & 0xFFu);
            Rgb888::Out::put_exact(dst, Rgb888::pack(r, g, v << 3 & 0xF8u));
        }
        return npix;
    }
    static inline __attribute__((always_inline)) uint32_t rgb888_from555(const uint8_t *&src,
                                                                         uint8_t *&dst,
                                                                         uint32_t npix) {
        return rgb888_from16<5>(src, dst, npix);
    }
    static inline __attribute__((always_inline)) uint32_t rgb888_from565(const uint8_t *&src,
                                                                         uint8_t *&dst,
                                                                         uint32_t npix) {
        return rgb888_from16<6>(src, dst, npix);
    }

    // Two RGB565 pixels from two blue, green, red words, the first in the low half.
    static uint32_t pack_rgb565_pair(uint32_t a, uint32_t b) {
        return Rgb565::from_bgrx(a) | Rgb565::from_bgrx(b) << 16;
    }

    // A dithered 2-byte pixel: a dither word plus a threshold word, its levels kept and the
    // upper half's folded onto the lower.
    static uint32_t dithered16(uint32_t word, uint32_t threshold, uint32_t levels) {
        const uint32_t shown = (word + threshold) & levels;
        return shown | shown >> 16;
    }
    // Dithered 8-bit indices as 2-byte pixels, eight a turn with the eight threshold words in
    // registers; both pointers step a pixel at a time, which ARM's loads and stores do for free
    // where the compiler would otherwise add each turn. Leaves the rest (fewer than 8).
    static inline __attribute__((always_inline)) uint32_t dither_pal8(const uint8_t *&src,
                                                                      uint8_t *&dst, uint32_t npix,
                                                                      const uint32_t *words,
                                                                      const uint32_t *thresholds,
                                                                      uint32_t levels) {
        const uint32_t t0 = thresholds[0], t1 = thresholds[1], t2 = thresholds[2],
                       t3 = thresholds[3], t4 = thresholds[4], t5 = thresholds[5],
                       t6 = thresholds[6], t7 = thresholds[7];
        const auto pixel = [&](uint32_t t) {
            const uint32_t shown = dithered16(words[*src], t, levels);
            memcpy(dst, &shown, 2);
            ++src;
            dst += 2;
            __asm__("" : "+r"(src), "+r"(dst));
        };
        const uint8_t *const end = src + (npix & ~7u);
        while (src != end) {
            pixel(t0), pixel(t1), pixel(t2), pixel(t3);
            pixel(t4), pixel(t5), pixel(t6), pixel(t7);
        }
        return npix & ~7u;
    }

    // The 4 bytes of `pair` repeated from dst on for at least `bytes` bytes (at least 1), in
    // whole stores of kOverFill bytes.
    static inline __attribute__((always_inline)) void fill_over(uint8_t *dst, uint32_t bytes,
                                                                uint32_t pair) {
        const uint64_t w = pair | static_cast<uint64_t>(pair) << 32;
        for (uint8_t *const end = dst + bytes; dst < end; dst += kOverFill) {
            memcpy(dst, &w, sizeof w);
            memcpy(dst + sizeof w, &w, sizeof w);
        }
    }

    // The two 4-bit indices of each of `bytes` bytes, high nibble first, one to a byte.
    static inline __attribute__((always_inline)) uint32_t unpack_nibbles(const uint8_t *src,
                                                                         uint8_t *out,
                                                                         uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; ++i) {
            out[2 * i] = src[i] >> 4;
            out[2 * i + 1] = src[i] & 0x0Fu;
        }
        return bytes;
    }

    // Rows of U-byte pixels (3 or 4) to B-byte ones (2: RGB565; 3: RGB888; 4: red, green, blue,
    // fourth byte), eight at a time while a pixel follows the eight, every one read and written
    // wide; leaves the last one to eight.
    template <uint32_t B>
    using Rows8Format =
        std::conditional_t<B == 2, Rgb565, std::conditional_t<B == 3, Rgb888, Rgbx8888>>;
    template <uint32_t U, uint32_t B>
    static inline __attribute__((always_inline)) uint32_t write8s(const uint8_t *&src,
                                                                  uint8_t *&dst, uint32_t npix) {
        using F = Rows8Format<B>;
        uint32_t n = npix;
        for (; n > 8; n -= 8, src += 8 * U, dst += 8 * B) {
#pragma GCC unroll 8
            for (uint32_t k = 0; k < 8; ++k)
                F::Out::put_wide(dst + k * B, F::from_bgrx(load_le32(src + k * U)));
        }
        return npix - n;
    }

    // All n cells of the three planes as pixels of format F, only each cell's low eight bits
    // counting.
    template <class F>
    static inline __attribute__((always_inline)) uint32_t pixels_of_planes(
        const int32_t *r, const int32_t *g, const int32_t *b, uint8_t *row, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t v = F::pack(static_cast<uint8_t>(r[i]), static_cast<uint8_t>(g[i]),
                                       static_cast<uint8_t>(b[i]));
            F::Out::put_exact(row + i * F::Out::kBytes, v);
        }
        return n;
    }

    // Where a format's pixel keeps each channel's level, and its size: a dithered pixel is
    // red << red_at | green << green_at | blue << blue_at, in the bytes' low `bytes`. One loop
    // for every format, the places in registers, keeps the row code small.
    struct LevelPlaces {
        uint32_t red_at, green_at, blue_at, bytes;
    };
    template <class F> static constexpr LevelPlaces places_of() {
        // The place of a channel's lowest kept bit in F::pack.
        return {static_cast<uint32_t>(__builtin_ctz(F::pack(1u << (8 - F::kRedBits), 0, 0))),
                static_cast<uint32_t>(__builtin_ctz(F::pack(0, 1u << (8 - F::kGreenBits), 0))),
                static_cast<uint32_t>(__builtin_ctz(F::pack(0, 0, 1u << (8 - F::kBlueBits)))),
                F::Out::kBytes};
    }
    static uint32_t level_word(const LevelPlaces &p, uint32_t r, uint32_t g, uint32_t b) {
        return r << p.red_at | g << p.green_at | b << p.blue_at;
    }

    // A dithered row's cells and how they average: each sum plus `half` shifted down by `shift`,
    // or (where `multiplier` is not 1) times `multiplier` and shifted down by 24, is its
    // average rounded to the nearest (2^24 / n rounded up for n no power of two, exact for sums
    // of at most 255 * n, since 255.5 * n * n < 2^24).
    struct DitherSums {
        const int32_t *red, *green;
        uint32_t multiplier, shift, half;
        const kernel_slots::DitherColumn *columns;
        LevelPlaces places;
    };

    // `count` cells from cell i on as dithered pixels from `out` on, each stored as a word (its
    // bytes past the pixel overwritten by the next one's, or spare), cell i's column at `c`;
    // returns where the next cell's column is.
    template <bool Divides>
    __attribute__((noinline)) static const kernel_slots::DitherColumn *
    dither_run(const DitherSums &sums, uint32_t i, uint32_t count,
               const kernel_slots::DitherColumn *c, uint8_t *out) {
        const DitherSums s = sums; // a copy, which the row's stores cannot change
        const int32_t *red = s.red + i, *green = s.green + i;
        const auto level = [&](const uint8_t *t, uint32_t sum) {
            return t[Divides ? (sum + s.half) * s.multiplier >> 24 : (sum + s.half) >> s.shift];
        };
        for (; count != 0; --count, out += s.places.bytes) {
            const uint32_t br = static_cast<uint32_t>(*red++);
            const uint32_t g = LaneSums::green_of(static_cast<uint32_t>(*green++));
            const uint32_t v = level_word(s.places, level(c->red_blue, br >> 16),
                                          level(c->green, g), level(c->red_blue, br & 0xFFFFu));
            memcpy(out, &v, sizeof v);
            if (++c == s.columns + 8) c = s.columns;
        }
        return c;
    }
    // Cells `first` to `cells` (first below cells), the row's last pixel through a word of its
    // own.
    template <bool Divides>
    static inline __attribute__((always_inline)) void dither_to_end(const DitherSums &s,
                                                                    uint32_t first,
                                                                    uint32_t cells, uint8_t *row) {
        const uint32_t bytes = s.places.bytes;
        const kernel_slots::DitherColumn *const c = dither_run<Divides>(
            s, first, cells - 1 - first, s.columns + first % 8, row + first * bytes);
        uint8_t last[4];
        dither_run<Divides>(s, cells - 1, 1, c, last);
        memcpy(row + (cells - 1) * bytes, last, bytes);
    }

    // Cells `first` to `cells` of a packed band as dithered pixels (kernel_slots.h). One copy
    // serves every format.
    BMPDEC_SIZE_FIRST __attribute__((noinline)) static void dither_cells(
        const DitherSums &s, uint32_t first, uint32_t cells, uint8_t *row) {
        if (first >= cells) return;
        // Direct calls, which the stack report follows.
        if (s.multiplier == 1) dither_to_end<false>(s, first, cells, row);
        else
            dither_to_end<true>(s, first, cells, row);
    }

    // All `cells` cells of F pixels, averaged by a shift.
    template <class F>
    static inline __attribute__((always_inline)) uint32_t dither_band(
        const int32_t *red, const int32_t *green, uint32_t cells, uint32_t shift,
        const kernel_slots::DitherColumn *columns, uint8_t *row) {
        dither_cells({red, green, 1, shift, (1u << shift) >> 1, columns, places_of<F>()}, 0, cells,
                     row);
        return cells;
    }

    // All `cells` cells of three planes of averages as dithered pixels.
    BMPDEC_SIZE_FIRST __attribute__((noinline)) static void dither_planes(const int32_t *r, const int32_t *g, const int32_t *b, uint32_t cells,
                              const kernel_slots::DitherColumn *columns, const LevelPlaces &places,
                              uint8_t *row) {
        const LevelPlaces p = places;
        for (uint32_t i = 0; i < cells; ++i) {
            const kernel_slots::DitherColumn &c = columns[i % 8];
            const uint32_t v = level_word(p, c.red_blue[r[i]], c.green[g[i]], c.red_blue[b[i]]);
            memcpy(row + i * p.bytes, &v, p.bytes);
        }
    }
};

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
