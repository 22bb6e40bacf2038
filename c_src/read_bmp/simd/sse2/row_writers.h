// SPDX-License-Identifier: MIT
// SSE2 row writers: 24- and 32-bit rows eight pixels at a time, 5-5-5 rows to RGB565 eight at
// a time, dithered 8-bit indices eight at a time, planes to 2-byte pixels eight cells at a
// time, packed bands to dithered pixels eight cells at a time, fills of repeated pairs 32 bytes a
// turn and 4-bit indices unpacked 16 bytes at a time.
// Registers: a few xmm registers a turn (two vectors of pixels, the masks). Cost: eight 4-byte
// pixels are two loads, a dozen logic steps and one or two stores; eight 3-byte pixels four
// stride loads and their unpacking more; eight dithered 2-byte pixels four loads, some seventy
// steps and a store. The list is kernels.h.
// docs/internals.md walks the slots and how to add or replace a kernel.
#ifndef BMPDEC_SIMD_SSE2_ROW_WRITERS_H
#define BMPDEC_SIMD_SSE2_ROW_WRITERS_H

#include "../../dither_levels.h"
#include "../../kernel_slots.h"
#include "../portable/row_writers.h"
#include "loads.h"

#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

namespace bmpdec::inline sse2 {

struct Sse2RowWriters : Sse2Loads {
    // Eight pixels of U bytes (blue, green, red, and for U = 4 a fourth byte) as two vectors of
    // four words in order.
    template <uint32_t U> static void load8(const uint8_t *p, __m128i &first, __m128i &second) {
        if constexpr (U == 3) {
            const StrideLoads l = stride_loads(p);
            first =
                _mm_unpacklo_epi64(_mm_unpacklo_epi32(l.q0, l.q1), _mm_unpacklo_epi32(l.q2, l.q3));
            second =
                _mm_unpackhi_epi64(_mm_unpackhi_epi32(l.q0, l.q1), _mm_unpackhi_epi32(l.q2, l.q3));
        } else {
            first = load16(p);
            second = load16(p + 16);
        }
    }

    // Four words to RGB565, each pixel in the low half of its lane. pmaddwd multiplies blue's
    // and red's top five bits, moved into the 16-bit halves' low bits, into place and adds them.
    static __m128i rgb565_of4(__m128i v) {
        const __m128i fives = _mm_and_si128(_mm_srli_epi32(v, 3), _mm_set1_epi32(0x001F001F));
        const __m128i br = _mm_madd_epi16(fives, _mm_set1_epi32(0x08000001)); // red * 2^11 + blue
        return _mm_or_si128(br, _mm_and_si128(_mm_srli_epi32(v, 5), _mm_set1_epi32(0x07E0)));
    }
    // Four words as red, green, blue, fourth byte: blue and red trade places.
    static __m128i rgbx_of4(__m128i v) {
        const __m128i kept = _mm_and_si128(v, _mm_set1_epi32(static_cast<int>(0xFF00FF00u)));
        const __m128i red = _mm_and_si128(_mm_srli_epi32(v, 16), _mm_set1_epi32(0xFF));
        const __m128i blue = _mm_and_si128(_mm_slli_epi32(v, 16), _mm_set1_epi32(0x00FF0000));
        return _mm_or_si128(kept, _mm_or_si128(red, blue));
    }

    // Dithered 8-bit indices as 2-byte pixels, eight a turn: the eight dither words gathered
    // into two vectors, the threshold words added, the levels kept and folded, each pixel's
    // half sign-extended so that one signed pack keeps it as it is. Leaves the rest (fewer than
    // 8).
    static uint32_t dither_pal8(const uint8_t *&src, uint8_t *&dst, uint32_t npix,
                                const uint32_t *words, const uint32_t *thresholds,
                                uint32_t levels) {
        const __m128i first_t = load16(reinterpret_cast<const uint8_t *>(thresholds)),
                      second_t = load16(reinterpret_cast<const uint8_t *>(thresholds + 4)),
                      kept = _mm_set1_epi32(static_cast<int>(levels));
        const auto four = [&](const uint8_t *p, __m128i t) {
            const auto word = [&](uint32_t k) {
                return _mm_cvtsi32_si128(static_cast<int>(words[p[k]]));
            };
            const __m128i v = _mm_unpacklo_epi64(_mm_unpacklo_epi32(word(0), word(1)),
                                                 _mm_unpacklo_epi32(word(2), word(3)));
            const __m128i shown = _mm_and_si128(_mm_add_epi32(v, t), kept);
            const __m128i folded = _mm_or_si128(shown, _mm_srli_epi32(shown, 16));
            return _mm_srai_epi32(_mm_slli_epi32(folded, 16), 16);
        };
        const uint32_t whole = npix & ~7u;
        for (const uint8_t *const end = src + whole; src != end; src += 8, dst += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst),
                             _mm_packs_epi32(four(src, first_t), four(src + 4, second_t)));
        return whole;
    }

    // Rows of U-byte pixels (3 or 4) to output pixels of B bytes (2: RGB565; 4: red, green,
    // blue, fourth byte), eight at a time while a pixel follows the eight (the 3-byte loads reach
    // into it); leaves the rest to the portable loop.
    template <uint32_t U, uint32_t B>
    static constexpr bool kWrites8 = (U == 3 && B == 2) || (U == 4 && (B == 2 || B == 4));
    template <uint32_t U, uint32_t B>
    static uint32_t write8s(const uint8_t *&src, uint8_t *&dst, uint32_t npix) {
        uint32_t n = npix;
        for (; n > 8; n -= 8, src += 8 * U, dst += 8 * B) {
            __m128i first, second;
            load8<U>(src, first, second);
            if constexpr (B == 2) {
                // The saturating pack keeps values of 16 signed bits, so the pixels pass it less
                // 0x8000 and get their top bit back after.
                const __m128i bias = _mm_set1_epi32(0x8000);
                const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(rgb565_of4(first), bias),
                                                       _mm_sub_epi32(rgb565_of4(second), bias));
                store16(dst, _mm_xor_si128(packed, _mm_set1_epi16(-0x8000)));
            } else {
                store16(dst, rgbx_of4(first));
                store16(dst + 16, rgbx_of4(second));
            }
        }
        return npix - n;
    }

    // RGB565 rows of 5-5-5 pixels eight at a time: red and green move up a bit. Leaves the rest
    // (fewer than 8).
    static uint32_t rgb565_from555(const uint8_t *&src, uint8_t *&dst, uint32_t npix) {
        uint32_t n = npix;
        for (; n >= 8; n -= 8, src += 16, dst += 16) {
            const __m128i v = load16(src);
            store16(dst, _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x7FE0)), 1),
                                      _mm_and_si128(v, _mm_set1_epi16(0x001F))));
        }
        return npix - n;
    }
    // Cells of the three planes to pixels of a 2-byte format F (Packed16), eight at a time while
    // eight remain; returns the cells done. Each cell's low byte is masked first, so the packs
    // never saturate.
    template <class F>
    requires requires { F::kGreenMask + F::kBlueShift; }
    static uint32_t packed16_of_planes8s(const int32_t *r, const int32_t *g, const int32_t *b,
                                         uint8_t *row, uint32_t n) {
        const __m128i top5 = _mm_set1_epi32(0xF8), green_top = _mm_set1_epi32(F::kGreenMask);
        const auto channel = [](const int32_t *plane, __m128i mask) {
            const __m128i *const p = reinterpret_cast<const __m128i *>(plane);
            return _mm_packs_epi32(_mm_and_si128(_mm_loadu_si128(p), mask),
                                   _mm_and_si128(_mm_loadu_si128(p + 1), mask));
        };
        uint32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m128i red = _mm_slli_epi16(channel(r + i, top5), 8);
            const __m128i green = _mm_slli_epi16(channel(g + i, green_top), 3);
            const __m128i blue = _mm_srli_epi16(channel(b + i, top5), F::kBlueShift);
            store16(row + 2 * i, _mm_or_si128(_mm_or_si128(red, green), blue));
        }
        return i;
    }

    // Repeats the 4 bytes of `pair` over at least `bytes` bytes (at least 1), 16 bytes a store,
    // two stores a turn.
    static void fill16s(uint8_t *dst, uint32_t bytes, uint32_t pair) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(pair));
        uint8_t *const end = dst + bytes;
        do {
            store16(dst, v);
            store16(dst + 16, v);
            dst += 32;
        } while (dst < end);
    }

    // The two 4-bit indices of each byte, high nibble first, one to a byte, 16 bytes at a time
    // while 16 remain; returns the bytes done.
    static uint32_t unpack_nibbles16s(const uint8_t *src, uint8_t *out, uint32_t bytes) {
        const __m128i low = _mm_set1_epi8(0x0F);
        uint32_t i = 0;
        for (; i + 16 <= bytes; i += 16) {
            const __m128i v = load16(src + i);
            const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), low), lo = _mm_and_si128(v, low);
            store16(out + 2 * i, _mm_unpacklo_epi8(hi, lo));
            store16(out + 2 * i + 16, _mm_unpackhi_epi8(hi, lo));
        }
        return i;
    }

    // Eight averages of channels of `Bits` bits (16-bit lanes) as their levels, the lanes'
    // threshold eighths in `eighths`: scaled_level (dither_levels.h) lane by lane. The few 5-bit
    // values that stand for a level but are placed an eighth off it are moved onto it, which is
    // all the snap 5 bits need; 6-bit lanes are each tested against their nearest level's values.
    // A multiplier the compiler keeps as one, rather than shifts and adds.
    static __m128i multiplier(uint32_t x) {
        __m128i m = _mm_set1_epi16(static_cast<short>(x));
        __asm__("" : "+x"(m));
        return m;
    }
    template <uint32_t I> static __m128i move_onto_level(__m128i place, __m128i v) {
        constexpr OffPlace o = kOffPlaces5.of[I];
        const __m128i at = _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(o.value))); // -1 where v is it
        return o.above ? _mm_add_epi16(place, at) : _mm_sub_epi16(place, at);
    }
    template <uint32_t Bits> static __m128i scaled_levels8(__m128i v, __m128i eighths) {
        constexpr Eighths k = eighths_of(Bits);
        const auto c = [](uint32_t x) { return _mm_set1_epi16(static_cast<short>(x)); };
        __m128i place = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v, multiplier(k.slope)), c(k.offset)),
                                       static_cast<int>(k.shift));
        if constexpr (Bits == 5) {
            place = move_onto_level<3>(move_onto_level<2>(move_onto_level<1>(move_onto_level<0>(place, v), v), v), v);
            return _mm_srli_epi16(_mm_add_epi16(place, eighths), 3);
        } else {
            const __m128i q = _mm_srli_epi16(_mm_add_epi16(place, c(4)), 3);
            const __m128i copy =
                _mm_or_si128(_mm_slli_epi16(q, 8 - Bits), _mm_srli_epi16(q, 2 * Bits - 8));
            const __m128i rounded = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(q, multiplier(k.rounded_slope)), c(k.rounded_offset)), 6);
            const __m128i exact =
                _mm_or_si128(_mm_cmpeq_epi16(v, copy), _mm_cmpeq_epi16(v, rounded));
            const __m128i level = _mm_srli_epi16(_mm_add_epi16(place, eighths), 3);
            return _mm_xor_si128(level, _mm_and_si128(_mm_xor_si128(level, q), exact));
        }
    }

    // A packed band's cells as dithered pixels of F (kernel_slots.h), eight a turn: the blue
    // and red lanes of four cells and the green lanes of eight (four shifted down, four up) are
    // rounded and levelled in three vectors, and each pixel is made by multiply-adds that place
    // its levels (2-byte formats packed with a bias, since packs saturates signed; RGB666 words
    // stored a pixel at a time). Takes the whole groups of 8.
    template <class F>
    static uint32_t dither_band8s(const int32_t *red, const int32_t *green, uint32_t cells,
                                  uint32_t shift, const kernel_slots::DitherColumn *columns,
                                  uint8_t *row) {
        const uint32_t whole = cells / 8 * 8;
        const auto e = [&](uint32_t k) { return static_cast<short>(columns[k].eighth); };
        const __m128i e_low = _mm_setr_epi16(e(0), e(0), e(1), e(1), e(2), e(2), e(3), e(3));
        const __m128i e_high = _mm_setr_epi16(e(4), e(4), e(5), e(5), e(6), e(6), e(7), e(7));
        const __m128i e_green = _mm_setr_epi16(e(0), e(4), e(1), e(5), e(2), e(6), e(3), e(7));
        const __m128i half = _mm_set1_epi16(static_cast<short>((1u << shift) >> 1));
        const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
        const auto average = [&](__m128i sums) {
            return _mm_srl_epi16(_mm_add_epi16(sums, half), count);
        };
        constexpr PortableRowWriters::LevelPlaces p = PortableRowWriters::places_of<F>();
        const auto at = [](uint32_t place) { return static_cast<short>(1u << place); };
        for (uint32_t i = 0; i < whole; i += 8) {
            const __m128i *const r = reinterpret_cast<const __m128i *>(red + i);
            const __m128i *const g = reinterpret_cast<const __m128i *>(green + i);
            // Green sums are bits 8-23 of their cells: cells i to i + 3 in the low lanes.
            const __m128i greens = _mm_or_si128(_mm_srli_epi32(_mm_loadu_si128(g), 8),
                                                _mm_slli_epi32(_mm_loadu_si128(g + 1), 8));
            const __m128i l0 = scaled_levels8<F::kRedBits>(average(_mm_loadu_si128(r)), e_low);
            const __m128i l1 = scaled_levels8<F::kRedBits>(average(_mm_loadu_si128(r + 1)), e_high);
            const __m128i lg = scaled_levels8<F::kGreenBits>(average(greens), e_green);
            const __m128i green_low = _mm_setr_epi16(at(p.green_at), 0, at(p.green_at), 0,
                                                     at(p.green_at), 0, at(p.green_at), 0);
            const __m128i green_high = _mm_slli_epi32(green_low, 16);
            if constexpr (F::Out::kBytes == 2) {
                const __m128i blue_red = _mm_setr_epi16(at(p.blue_at), at(p.red_at), at(p.blue_at),
                                                        at(p.red_at), at(p.blue_at), at(p.red_at),
                                                        at(p.blue_at), at(p.red_at));
                const __m128i bias = _mm_set1_epi32(0x8000);
                const __m128i p0 = _mm_sub_epi32(
                    _mm_add_epi32(_mm_madd_epi16(l0, blue_red), _mm_madd_epi16(lg, green_low)), bias);
                const __m128i p1 = _mm_sub_epi32(
                    _mm_add_epi32(_mm_madd_epi16(l1, blue_red), _mm_madd_epi16(lg, green_high)),
                    bias);
                store16(row + 2 * i, _mm_xor_si128(_mm_packs_epi32(p0, p1),
                                                   _mm_set1_epi16(static_cast<short>(0x8000))));
            } else {
                // Red at bit 2 and blue at 18 are shifts of the blue and red lanes (red's at 16).
                static_assert(p.red_at == 2 && p.blue_at == 18);
                const auto words = [&](__m128i l, __m128i green_at) {
                    return _mm_or_si128(_mm_or_si128(_mm_srli_epi32(l, 14), _mm_slli_epi32(l, 18)),
                                        _mm_madd_epi16(lg, green_at));
                };
                alignas(16) uint32_t w[8];
                _mm_store_si128(reinterpret_cast<__m128i *>(w), words(l0, green_low));
                _mm_store_si128(reinterpret_cast<__m128i *>(w + 4), words(l1, green_high));
                for (uint32_t k = 0; k < 8; ++k) memcpy(row + 3 * (i + k), &w[k], 3);
            }
        }
        return whole;
    }
};

} // namespace bmpdec::inline sse2

#endif
