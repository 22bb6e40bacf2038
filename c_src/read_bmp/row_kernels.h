// The per-depth pixel readers and the two loops built from them: one writes output pixels
// straight into the row, the other adds pixels into box sums.
#ifndef BMPDEC_ROW_KERNELS_H
#define BMPDEC_ROW_KERNELS_H

#include "box.h"
#include "pixel_formats.h"
#include "pixel_tables.h"

#include <stdint.h>
#include <type_traits>

namespace bmpdec {

// A depth reads one unit (a byte for 1, 4 and 8 bits, a whole pixel above) and yields the
// packed pixels it holds. `Wide` allows reading the byte after a 24-bit pixel. kUnroll is how
// many steps (units, or pairs of pixels) a turn of a row loop takes.
struct Pal1 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 8, kUnroll = 1;
    static constexpr uint32_t kSumPixels = 4; // box sums take whole nibbles from the unit lanes
    static uint32_t index(uint8_t b, uint32_t k) { return b >> (7 - k) & 1u; }
    static uint32_t sum_unit(const uint8_t *p, uint32_t u) { return p[u >> 1] >> ((~u & 1u) << 2) & 0x0Fu; }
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
    static constexpr uint32_t kSumPixels = 2; // box sums take whole bytes from the unit lanes
    static uint32_t index(uint8_t b, uint32_t k) { return k == 0 ? b >> 4 : b & 0x0Fu; }
    static uint32_t sum_unit(const uint8_t *p, uint32_t u) { return p[u]; }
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
    // Box sums take each index's lanes from the table where the host adds 64 bits at once.
    static constexpr bool kSumsLanes = PixelTables::kPaletteLanes;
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

template <class D> constexpr bool sums_lanes()
{
    if constexpr (requires { D::kSumsLanes; })
        return D::kSumsLanes;
    else
        return false;
}

// Sums `whole` cells of a packed band in registers, every pixel read wide; returns where the next
// pixel starts. Cells are S pixels wide (S = 0: box.scale wide, s = 4q + r taken as q turns of
// four steps, then r steps; one step a turn in compact builds).
template <class D, uint32_t S>
const uint8_t *sum_cells(const uint8_t *src, const uint32_t *lut, Box &box, uint32_t whole)
{
    const uint32_t s = S != 0 ? S : box.scale;
    const uint32_t quads = BMPDEC_COMPACT_BOXES ? 0 : s / 4, rest = BMPDEC_COMPACT_BOXES ? s : s % 4;
    using Sums = std::conditional_t<sums_lanes<D>(), UnitSums, LaneSums>;
    auto step = [lut](const uint8_t *&p, Sums &sums) {
        if constexpr (sums_lanes<D>()) {
            sums.add(lut + kLaneTable + 2 * *p++);
        } else {
            uint32_t v;
            D::template unpack<BgrWord, true>(p, &v, lut);
            sums.add(v);
            p += D::kUnitBytes;
        }
    };
    for (uint32_t cell = box.cell, end = cell + whole; cell != end; ++cell) {
        Sums sums = box.lanes_of<Sums>(cell);
        if constexpr (S != 0) {
#pragma GCC unroll 16
            for (uint32_t i = 0; i < S; ++i) step(src, sums);
        } else {
            for (uint32_t q = quads; q != 0; --q) {
                step(src, sums);
                step(src, sums);
                step(src, sums);
                step(src, sums);
            }
            for (uint32_t r = rest; r != 0; --r) step(src, sums);
        }
        box.store_lanes(cell, sums);
    }
    return src;
}

// The box word of pixel `pos` of a row of 1- or 4-bit pixels.
template <class D> uint32_t grouped_pixel(const uint8_t *src, uint32_t pos, const uint32_t *lut)
{
    return lut[D::index(src[pos / D::kGroup], pos % D::kGroup)];
}

// Sums `whole` cells of 1- or 4-bit pixels from pixel `pos` on; returns the pixel after them. A
// cell's pixels up to a unit boundary and after its last whole unit are added one by one, its
// whole units (a nibble of 1-bit pixels, a byte of 4-bit ones) through their lanes.
template <class D>
uint32_t sum_grouped_cells(const uint8_t *src, uint32_t pos, const uint32_t *lut, Box &box, uint32_t whole)
{
    constexpr uint32_t P = D::kSumPixels;
    const uint32_t *const units = lut + kUnitTable;
    for (uint32_t cell = box.cell, end = cell + whole; cell != end; ++cell) {
        LaneSums words = box.lanes_of<LaneSums>(cell);
        UnitSums sums;
        uint32_t left = box.scale;
        for (; left != 0 && pos % P != 0; --left, ++pos) words.add(grouped_pixel<D>(src, pos, lut));
        for (; left >= P; left -= P, pos += P) sums.add(units + 2 * D::sum_unit(src, pos / P));
        for (; left != 0; --left, ++pos) words.add(grouped_pixel<D>(src, pos, lut));
        box.store_lanes(cell, LaneSums::from(words.br_sum() + sums.br_sum(), words.g_sum() + sums.g_sum()));
    }
    return pos;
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
            uint32_t whole = wide / box.scale;
#if defined(__SSE2__)
            // Boxes 4 pixels wide of 24-bit images, the common case for photographs, go four
            // cells at a time through the vector unit.
            if constexpr (D::kUnitBytes == 3) {
                if (box.scale == 4) {
                    const uint32_t done = whole - sum_cells4_bgr24(src, box.red + box.cell, box.green + box.cell, whole);
                    box.cell += done;
                    take -= done * 4;
                    whole -= done;
                }
            }
#endif
            // Boxes 4 pixels wide, the common case for photographs, get a loop of their own
            // (in compact builds only for 24-bit pixels).
            if (box.scale == 4 && (!BMPDEC_COMPACT_BOXES || D::kUnitBytes == 3))
                src = sum_cells<D, 4>(src, lut, box, whole);
            else
                src = sum_cells<D, 0>(src, lut, box, whole);
            box.cell += whole;
            take -= whole * box.scale;
        }
        for (; take != 0; --take, src += D::kUnitBytes) {
            D::template unpack<BgrWord, false>(src, v, lut);
            box.add(v[0]);
        }
    } else {
        uint32_t pos = 0;
        if (box.packed() && !BMPDEC_COMPACT_BOXES) {
            for (; box.count != 0 && take != 0; --take, ++pos) box.add(grouped_pixel<D>(src, pos, lut));
            const uint32_t whole = take / box.scale;
            pos = sum_grouped_cells<D>(src, pos, lut, box, whole);
            box.cell += whole;
            take -= whole * box.scale;
        }
        for (; take != 0; --take, ++pos) box.add(grouped_pixel<D>(src, pos, lut));
    }
}

} // namespace bmpdec

#endif
