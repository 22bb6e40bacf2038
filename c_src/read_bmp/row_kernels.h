// The per-depth pixel readers and the two loops built from them: one writes output pixels
// straight into the row, the other adds pixels into box sums.
#ifndef BMPDEC_ROW_KERNELS_H
#define BMPDEC_ROW_KERNELS_H

#include "pixel_formats.h"
#include "pixel_tables.h"

#include <stdint.h>

#if defined(__ARM_FEATURE_SIMD32)
#include <arm_acle.h>
#endif

namespace bmpdec {

// A depth reads one unit (a byte for 1, 4 and 8 bits, a whole pixel above) and yields the
// packed pixels it holds. `Wide` allows reading the byte after a 24-bit pixel. kUnroll is how
// many units a row loop step takes.
struct Pal1 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 8, kUnroll = 1;
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut)
    {
        const uint32_t b = p[0];
#pragma GCC unroll 8
        for (uint32_t k = 0; k < 8; ++k) v[k] = lut[b >> (7 - k) & 1u];
    }
    // A whole byte's eight pixels, copied from the table's nibbles (row-writing tables only).
    template <class F> static void put_group(const uint8_t *p, uint8_t *dst, const uint32_t *lut)
    {
        constexpr uint32_t kNibbleBytes = 4 * F::Out::kBytes;
        const uint8_t *nibbles = reinterpret_cast<const uint8_t *>(lut + kNibbleTable);
        memcpy(dst, nibbles + (p[0] >> 4) * kNibbleBytes, kNibbleBytes);
        memcpy(dst + kNibbleBytes, nibbles + (p[0] & 0x0Fu) * kNibbleBytes, kNibbleBytes);
    }
};

struct Pal4 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 2, kUnroll = 4;
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut)
    {
        const uint32_t b = p[0];
        v[0] = lut[b >> 4];
        v[1] = lut[b & 0x0Fu];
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
        v[0] = lut[p[0]] | lut[256 + p[1]];
    }
};

struct Bgr24 {
    static constexpr uint32_t kUnitBytes = 3, kGroup = 1, kUnroll = 8;
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *)
    {
        const uint32_t bgr = Wide ? load_le32(p) : (p[0] | p[1] << 8 | p[2] << 16);
        v[0] = F::from_bgrx(bgr);
    }
};

struct Bgrx32 {
    static constexpr uint32_t kUnitBytes = 4, kGroup = 1, kUnroll = 8;
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *)
    {
        v[0] = F::from_bgrx(load_le32(p));
    }
};

// Raw pixel words, also the words box sums take: blue in bits 0-7, green 8-15, red 16-23, the
// order 24- and 32-bit pixels arrive in and the packing of the lookup tables for scaled rows.
struct BgrWord {
    static uint32_t from_bgrx(uint32_t v) { return v; }
};

#if defined(__SSE2__)
// Four 3-byte pixels from the first 12 of 16 bytes, one to each 32-bit lane (the lanes' top
// bytes hold whatever followed, which the formats mask off).
inline __m128i spread_bgr24(__m128i bytes)
{
    const __m128i p01 = _mm_unpacklo_epi32(bytes, _mm_srli_si128(bytes, 3));
    const __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(bytes, 6), _mm_srli_si128(bytes, 9));
    return _mm_unpacklo_epi64(p01, p23);
}
#endif

// Writes npix pixels (at least 1) from src to dst. All but the last group may use wide loads
// and stores, since the run goes on after them.
template <class D, class F>
__attribute__((noinline)) void write_pixels(const uint8_t *src, uint8_t *dst, uint32_t npix, const uint32_t *lut)
{
    constexpr uint32_t G = D::kGroup, B = F::Out::kBytes;
    uint32_t v[G];
    // Only ARMv6 builds a pair cheaper than two single pixels.
    if constexpr (requires { F::kPairs; } && BMPDEC_ARMV6) {
        // Pairs of 16-bit pixels, one store each, while another pixel follows the pair; the
        // last one or two pixels are read exactly.
        uint32_t a, b;
        const uint8_t *const pairs_end = src + (npix - 1) / 2 * 2 * D::kUnitBytes;
#pragma GCC unroll 8
        while (src != pairs_end) {
            D::template unpack<BgrWord, true>(src, &a, lut);
            src += D::kUnitBytes;
            D::template unpack<BgrWord, true>(src, &b, lut);
            src += D::kUnitBytes;
            const uint32_t pair = F::pack_pair(a, b);
            memcpy(dst, &pair, sizeof pair);
            dst += 2 * B;
        }
        for (uint32_t k = 0, rest = npix - (npix - 1) / 2 * 2; k < rest; ++k) {
            D::template unpack<F, false>(src + k * D::kUnitBytes, v, lut);
            F::Out::put_exact(dst + k * B, v[0]);
        }
        return;
    }
#if defined(__SSE2__)
    // Elsewhere 24- and 32-bit pixels go four at a time through the vector unit, which every
    // x86-64 has; a load takes 16 bytes, so it stops while whole pixels still follow.
    if constexpr (D::kUnitBytes >= 3 && requires { F::put4(dst, _mm_setzero_si128()); }) {
        constexpr uint32_t kLeft = D::kUnitBytes == 4 ? 4 : 6;
        for (; npix > kLeft; npix -= 4, src += 4 * D::kUnitBytes, dst += 4 * B) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
            F::put4(dst, D::kUnitBytes == 4 ? bytes : spread_bgr24(bytes));
        }
    }
#endif
    const uint32_t wide_groups = (npix - 1) / G;
    const uint8_t *const wide_end = src + wide_groups * D::kUnitBytes;
    auto put_group = [&] {
        if constexpr (requires { D::template put_group<F>(src, dst, lut); }) {
            D::template put_group<F>(src, dst, lut);
        } else {
            D::template unpack<F, true>(src, v, lut);
#pragma GCC unroll 8
            for (uint32_t k = 0; k < G; ++k) F::Out::put_wide(dst + k * B, v[k]);
        }
        src += D::kUnitBytes;
        dst += G * B;
    };
    // Single-pixel steps are unrolled as far as their depth's figures need.
    if constexpr (D::kUnroll == 8) {
#pragma GCC unroll 8
        while (src != wide_end) put_group();
    } else if constexpr (D::kUnroll == 4) {
#pragma GCC unroll 4
        while (src != wide_end) put_group();
    } else {
        while (src != wide_end) put_group();
    }
    D::template unpack<F, false>(src, v, lut);
    const uint32_t rest = npix - wide_groups * G;
    for (uint32_t k = 0; k < rest; ++k) F::Out::put_exact(dst + k * B, v[k]);
}

// Sums of a cell's words, two channels to a register in 16-bit lanes: blue and red in `br`,
// green in `g` (on ARMv6 in its low lane, elsewhere in bits 8-23).
struct LaneSums {
    uint32_t br = 0, g = 0;
#if defined(__ARM_FEATURE_SIMD32)
    void add(uint32_t v)
    {
        br = __uxtab16(br, v);
        // The rotation folds into the instruction, which the intrinsics cannot express.
        __asm__("uxtab16 %0, %0, %1, ror #8" : "+r"(g) : "r"(v));
    }
    static uint32_t green_lanes(uint32_t v) { return v >> 8 & 0x00FF00FFu; }
    static uint32_t green_of(uint32_t lanes) { return lanes & 0xFFFFu; }
#else
    void add(uint32_t v)
    {
        br += br_lanes(v);
        g += green_lanes(v);
    }
    static uint32_t green_lanes(uint32_t v) { return v & 0x0000FF00u; }
    static uint32_t green_of(uint32_t lanes) { return lanes >> 8; }
#endif
    static uint32_t br_lanes(uint32_t v) { return v & 0x00FF00FFu; }
};

// Box sums of one source row: `scale` pixels per cell, pixels past the last whole cell dropped.
// Up to kMaxPackedScale a whole band's sums fit 16-bit lanes, so while the band is summed the
// red plane holds blue and red lanes and the green plane green lanes; finish_band() spreads them
// out into the three planes.
struct Box {
    static constexpr uint32_t kMaxPackedScale = 16; // 16 * 16 * 255 fits a 16-bit lane
    int32_t *red, *green, *blue;
    uint32_t cells; // out_width
    uint32_t scale;
    uint32_t cell, count; // current cell, pixels already in it

    bool packed() const { return scale <= kMaxPackedScale; }
    void start_row() { cell = count = 0; }
    // Pixels this row can still take before it is full.
    uint32_t room() const { return cell >= cells ? 0 : (cells - cell) * scale - count; }
    static void add_to(int32_t *plane, uint32_t i, uint32_t v)
    {
        plane[i] = static_cast<int32_t>(static_cast<uint32_t>(plane[i]) + v);
    }
    void add_to_cell(uint32_t r, uint32_t g, uint32_t b)
    {
        add_to(red, cell, r);
        add_to(green, cell, g);
        add_to(blue, cell, b);
    }
    // One pixel at a time: for cells that straddle host buffers, row ends, sub-byte depths and
    // scales above kMaxPackedScale, so kept out of line.
    __attribute__((noinline)) void add(uint32_t v)
    {
        if (packed()) {
            add_to(red, cell, LaneSums::br_lanes(v));
            add_to(green, cell, LaneSums::green_lanes(v));
        } else {
            add_to_cell(v >> 16 & 0xFFu, v >> 8 & 0xFFu, v & 0xFFu);
        }
        if (++count == scale) {
            count = 0;
            ++cell;
        }
    }
    // Spreads a packed band out into the three planes, divided by n = scale * scale when asked:
    // by a shift when n is a power of two, else by the reciprocal 2^24 / n rounded up, which is
    // exact for sums up to 255 * n since 255 * n * n < 2^24.
    void finish_band(bool average)
    {
        if (!packed()) return;
        const uint32_t n = scale * scale;
        if (!average || (n & (n - 1)) == 0)
            spread_band<false>(average ? static_cast<uint32_t>(__builtin_ctz(n)) : 0, 1);
        else
            spread_band<true>(24, (1u << 24) / n + 1);
    }
    template <bool Multiply> void spread_band(uint32_t shift, uint32_t multiplier)
    {
        for (uint32_t i = 0; i < cells; ++i) {
            const uint32_t br = static_cast<uint32_t>(red[i]);
            uint32_t r = br >> 16, g = LaneSums::green_of(static_cast<uint32_t>(green[i])),
                     b = br & 0xFFFFu;
            if constexpr (Multiply) {
                r *= multiplier;
                g *= multiplier;
                b *= multiplier;
            }
            red[i] = static_cast<int32_t>(r >> shift);
            green[i] = static_cast<int32_t>(g >> shift);
            blue[i] = static_cast<int32_t>(b >> shift);
        }
    }
};

// Sums `whole` cells of a packed band, each `S` pixels wide (S = 0: box.scale wide), every pixel
// read wide; returns where the next pixel starts.
template <class D, uint32_t S>
const uint8_t *sum_cells(const uint8_t *src, const uint32_t *lut, Box &box, uint32_t whole)
{
    const uint32_t s = S != 0 ? S : box.scale;
    int32_t *const red = box.red, *const green = box.green;
    uint32_t v;
    for (uint32_t cell = box.cell, end = cell + whole; cell != end; ++cell) {
        // The lanes go on from the band's sums so far, so the cell is read and written once.
        LaneSums sums{static_cast<uint32_t>(red[cell]), static_cast<uint32_t>(green[cell])};
        if constexpr (S != 0) {
#pragma GCC unroll 16
            for (uint32_t i = 0; i < S; ++i, src += D::kUnitBytes) {
                D::template unpack<BgrWord, true>(src, &v, lut);
                sums.add(v);
            }
        } else {
#pragma GCC unroll 2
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
    uint32_t v[G];
    if constexpr (G == 1) {
        if (box.packed()) {
            // Every pixel but the run's last may be read wide.
            uint32_t wide = take < npix ? take : take - 1;
            for (; box.count != 0 && wide != 0; --wide, --take, src += D::kUnitBytes) {
                D::template unpack<BgrWord, true>(src, v, lut);
                box.add(v[0]);
            }
            const uint32_t s = box.scale, whole = wide / s;
            // Boxes 4 pixels wide, the common case for 24- and 32-bit images, get a loop of
            // their own.
            bool done = false;
            if constexpr (D::kUnitBytes >= 3) {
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
        for (; take > G; take -= G, src += D::kUnitBytes) {
            D::template unpack<BgrWord, true>(src, v, lut);
            for (uint32_t k = 0; k < G; ++k) box.add(v[k]);
        }
        D::template unpack<BgrWord, false>(src, v, lut);
        for (uint32_t k = 0; k < take; ++k) box.add(v[k]);
    }
}

} // namespace bmpdec

#endif
