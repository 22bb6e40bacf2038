// The per-depth pixel readers and the two loops built from them: one writes output pixels
// straight into the row, the other adds pixels into box sums.
#ifndef BMPDEC_ROW_KERNELS_H
#define BMPDEC_ROW_KERNELS_H

#include "box.h"
#include "pixel_formats.h"
#include "pixel_tables.h"

#include <stdint.h>

namespace bmpdec {

// A depth reads one unit (a byte for 1, 4 and 8 bits, a whole pixel above) and yields the
// packed pixels it holds. `Wide` allows reading the byte after a 24-bit pixel. kUnroll is how
// many steps (units, or pairs of pixels) a turn of a row loop takes.
struct Pal1 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 8, kUnroll = 1;
    static uint32_t index(uint8_t b, uint32_t k) { return b >> (7 - k) & 1u; }
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut)
    {
#pragma GCC unroll 8
        for (uint32_t k = 0; k < 8; ++k) v[k] = lut[index(p[0], k)];
    }
    // A whole byte's eight pixels, copied from the table's nibbles (row-writing tables only).
    template <class F> static void put_group(const uint8_t *p, uint8_t *dst, const uint32_t *lut)
    {
        constexpr uint32_t kNibbleBytes = 4 * F::Out::kBytes;
        const uint8_t *nibbles = reinterpret_cast<const uint8_t *>(lut + kGroupTable);
        memcpy(dst, nibbles + (p[0] >> 4) * kNibbleBytes, kNibbleBytes);
        memcpy(dst + kNibbleBytes, nibbles + (p[0] & 0x0Fu) * kNibbleBytes, kNibbleBytes);
    }
};

struct Pal4 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 2, kUnroll = 4;
    static uint32_t index(uint8_t b, uint32_t k) { return k == 0 ? b >> 4 : b & 0x0Fu; }
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut)
    {
        v[0] = lut[index(p[0], 0)];
        v[1] = lut[index(p[0], 1)];
    }
    // A whole byte's two pixels, copied from the table's groups (row-writing tables only). Two
    // 3-byte pixels go as 8 bytes: the next pair's bytes overwrite the last 2 in the row.
    template <class F> static void put_group(const uint8_t *p, uint8_t *dst, const uint32_t *lut)
    {
        constexpr uint32_t kPairBytes = 2 * F::Out::kBytes;
        const uint8_t *pairs = reinterpret_cast<const uint8_t *>(lut + kGroupTable);
        memcpy(dst, pairs + p[0] * kPairBytes, kPairBytes == 6 ? 8 : kPairBytes);
    }
};

struct Pal8 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 1, kUnroll = 8;
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut)
    {
        v[0] = lut[p[0]];
    }
};

struct Rgb16 {
    static constexpr uint32_t kUnitBytes = 2, kGroup = 1, kUnroll = 8;
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut)
    {
        v[0] = lut[p[0]] | lut[PixelTables::kHighByte + p[1]];
    }
};

#if defined(__SSE2__)
inline __m128i load16(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
#endif

struct Bgr24 {
    static constexpr uint32_t kUnitBytes = 3, kGroup = 1, kUnroll = 8;
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *)
    {
        const uint32_t bgr = Wide ? load_le32(p) : (p[0] | p[1] << 8 | p[2] << 16);
        v[0] = F::from_bgrx(bgr);
    }
#if defined(__SSE2__)
    // Pixel k of eight starts at byte 3k, so loads at bytes 0, 3, 6 and 9 hold pixels 0-3 in
    // their first 32-bit lanes and pixels 4-7 in their last. They read one byte past the eighth
    // pixel; a lane's top byte is the next pixel's blue.
    struct StrideLoads {
        __m128i q0, q1, q2, q3;
    };
    static StrideLoads stride_loads(const uint8_t *p)
    {
        return {load16(p), load16(p + 3), load16(p + 6), load16(p + 9)};
    }
    // Eight pixels as two vectors of four words in order (the same one byte past).
    static void load8(const uint8_t *p, __m128i &first, __m128i &second)
    {
        const StrideLoads l = stride_loads(p);
        first = _mm_unpacklo_epi64(_mm_unpacklo_epi32(l.q0, l.q1), _mm_unpacklo_epi32(l.q2, l.q3));
        second = _mm_unpackhi_epi64(_mm_unpackhi_epi32(l.q0, l.q1), _mm_unpackhi_epi32(l.q2, l.q3));
    }
#endif
};

struct Bgrx32 {
    static constexpr uint32_t kUnitBytes = 4, kGroup = 1, kUnroll = 8;
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *)
    {
        v[0] = F::from_bgrx(load_le32(p));
    }
#if defined(__SSE2__)
    static void load8(const uint8_t *p, __m128i &first, __m128i &second)
    {
        first = load16(p);
        second = load16(p + 16);
    }
#endif
};

// Raw pixel words, also the words box sums take: blue in bits 0-7, green 8-15, red 16-23, the
// order 24- and 32-bit pixels arrive in and the packing of the lookup tables for scaled rows.
struct BgrWord {
    static uint32_t from_bgrx(uint32_t v) { return v; }
};

// Runs `step` n times, U steps to a loop turn while U remain, then one at a time: the unrolled
// turns without the jump into their middle that a compiler builds for a count it cannot know.
template <uint32_t U, class Step> inline __attribute__((always_inline)) void repeat(uint32_t n, Step &&step)
{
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
__attribute__((noinline)) void write_pixels(const uint8_t *src, uint8_t *dst, uint32_t npix, const uint32_t *lut)
{
    constexpr uint32_t G = D::kGroup, B = F::Out::kBytes;
    uint32_t v[G];
    // Only ARMv6 builds a pair cheaper than two single pixels.
    if constexpr (requires { F::kPairs; } && BMPDEC_ARMV6) {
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
#if defined(__SSE2__)
    // Elsewhere 24- and 32-bit pixels go eight at a time through the vector unit, which every
    // x86-64 has, while a pixel follows the eight (the 24-bit loads reach into it).
    if constexpr (requires(__m128i v) {
                      D::load8(src, v, v);
                      F::put8(dst, v, v);
                  }) {
        for (; npix > 8; npix -= 8, src += 8 * D::kUnitBytes, dst += 8 * B) {
            __m128i first, second;
            D::load8(src, first, second);
            F::put8(dst, first, second);
        }
    }
#endif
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
        for (uint32_t k = 0; k < rest; ++k) F::Out::put_exact(dst + k * B, lut[D::index(src[0], k)]);
    }
}

#if defined(__SSE2__)
// Four cells of four 24-bit pixels into a packed band: the sums of the stride loads of eight
// pixels hold one cell in their first lanes and the next in their last. Green is what the whole
// words' sum holds beyond blue and red, below the fourth bytes' sum. Returns the cells left.
inline uint32_t sum_cells4_bgr24(const uint8_t *&src, int32_t *red, int32_t *green, uint32_t whole)
{
    const __m128i br_mask = _mm_set1_epi32(0x00FF00FF), green_mask = _mm_set1_epi32(0x00FFFF00);
    // Blue and red lanes, and whole words, summed over the stride loads of eight pixels.
    auto sums = [&](const uint8_t *p, __m128i &br, __m128i &all) {
        const Bgr24::StrideLoads l = Bgr24::stride_loads(p);
        br = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(l.q0, br_mask), _mm_and_si128(l.q1, br_mask)),
                           _mm_add_epi32(_mm_and_si128(l.q2, br_mask), _mm_and_si128(l.q3, br_mask)));
        all = _mm_add_epi32(_mm_add_epi32(l.q0, l.q1), _mm_add_epi32(l.q2, l.q3));
    };
    auto first_and_last = [](__m128i a, __m128i b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 0, 3, 0)));
    };
    constexpr uint32_t kStepBytes = 4 * 4 * Bgr24::kUnitBytes; // four cells of four pixels
    for (; whole >= 4; whole -= 4, src += kStepBytes, red += 4, green += 4) {
        __m128i br0, all0, br1, all1;
        sums(src, br0, all0);
        sums(src + 24, br1, all1);
        const __m128i br = first_and_last(br0, br1);
        const __m128i g = _mm_and_si128(_mm_sub_epi32(first_and_last(all0, all1), br), green_mask);
        __m128i *const r = reinterpret_cast<__m128i *>(red), *const gp = reinterpret_cast<__m128i *>(green);
        _mm_storeu_si128(r, _mm_add_epi32(_mm_loadu_si128(r), br));
        _mm_storeu_si128(gp, _mm_add_epi32(_mm_loadu_si128(gp), g));
    }
    return whole;
}
#endif

// Sums `whole` cells of a packed band, each `S` pixels wide (S = 0: box.scale wide), every pixel
// read wide; returns where the next pixel starts.
template <class D, uint32_t S>
const uint8_t *sum_cells(const uint8_t *src, const uint32_t *lut, Box &box, uint32_t whole)
{
    const uint32_t s = S != 0 ? S : box.scale;
    int32_t *const red = box.red, *const green = box.green;
    uint32_t v;
    uint32_t first = box.cell;
#if defined(__SSE2__)
    if constexpr (S == 4 && D::kUnitBytes == 3) {
        const uint32_t left = sum_cells4_bgr24(src, red + first, green + first, whole);
        first += whole - left;
        whole = left;
    }
#endif
    for (uint32_t cell = first, end = cell + whole; cell != end; ++cell) {
        // The lanes go on from the band's sums so far, so the cell is read and written once.
        LaneSums sums{static_cast<uint32_t>(red[cell]), static_cast<uint32_t>(green[cell])};
        if constexpr (S != 0) {
#pragma GCC unroll 16
            for (uint32_t i = 0; i < S; ++i, src += D::kUnitBytes) {
                D::template unpack<BgrWord, true>(src, &v, lut);
                sums.add(v);
            }
        } else {
            for (uint32_t i = 0; i < s; ++i, src += D::kUnitBytes) {
                D::template unpack<BgrWord, true>(src, &v, lut);
                sums.add(v);
            }
        }
        red[cell] = static_cast<int32_t>(sums.br);
        green[cell] = static_cast<int32_t>(sums.g);
    }
    return src;
}

// Adds npix pixels (at least 1) from src into the box sums; pixels past a full row are dropped.
// In a packed band, whole cells are summed in registers and added to the planes once.
template <class D>
__attribute__((noinline)) void add_pixels(const uint8_t *src, uint32_t npix, const uint32_t *lut,
                                          Box &box)
{
    constexpr uint32_t G = D::kGroup;
    uint32_t take = box.room();
    if (take > npix) take = npix;
    if (take == 0) return;
    if constexpr (G == 1) {
        uint32_t v[1];
        if (box.packed()) {
            // Every pixel but the run's last may be read wide.
            uint32_t wide = take < npix ? take : take - 1;
            for (; box.count != 0 && wide != 0; --wide, --take, src += D::kUnitBytes) {
                D::template unpack<BgrWord, true>(src, v, lut);
                box.add(v[0]);
            }
            const uint32_t s = box.scale, whole = wide / s;
            // Boxes 4 pixels wide of 24-bit images, the common case for photographs, get a
            // loop of their own.
            bool done = false;
            if constexpr (D::kUnitBytes == 3) {
                if (s == 4) {
                    src = sum_cells<D, 4>(src, lut, box, whole);
                    done = true;
                }
            }
            if (!done) src = sum_cells<D, 0>(src, lut, box, whole);
            box.cell += whole;
            take -= whole * s;
        }
        for (; take != 0; --take, src += D::kUnitBytes) {
            D::template unpack<BgrWord, false>(src, v, lut);
            box.add(v[0]);
        }
    } else {
        for (uint32_t k = 0; take != 0; --take) {
            box.add(lut[D::index(src[0], k)]);
            if (++k == G) {
                k = 0;
                ++src;
            }
        }
    }
}

} // namespace bmpdec

#endif
