// The box sums of one band: the accumulator planes cleared as the band needs them, pixels and
// runs added cell by cell, and the band averaged or left as sums at its end.
#ifndef BMPDEC_BOX_H
#define BMPDEC_BOX_H

#include "pixel_formats.h"

#include <stdint.h>
#include <string.h>

#if defined(__ARM_FEATURE_SIMD32)
#include <arm_acle.h>
#endif

// Where code size counts more than the speed of scaled rows (the ARMv6 library has a size limit),
// box sums keep one small loop per depth: a pixel a step, the cell's width known at run time, and
// 1- and 4-bit pixels one at a time.
#ifndef BMPDEC_COMPACT_BOXES
#define BMPDEC_COMPACT_BOXES BMPDEC_ARMV6
#endif

namespace bmpdec {

// Sums of a cell's words, two channels to a register in 16-bit lanes: blue and red in `br`,
// green in `g` (on ARMv6 in its low lane, elsewhere in bits 8-23).
struct LaneSums {
#if defined(__ARM_FEATURE_SIMD32)
    uint32_t br = 0, g = 0;
    void add(uint32_t v)
    {
        br = __uxtab16(br, v);
        // The rotation folds into the instruction, which the intrinsics cannot express.
        __asm__("uxtab16 %0, %0, %1, ror #8" : "+r"(g) : "r"(v));
    }
    static LaneSums from(uint32_t br_lanes, uint32_t g_lanes) { return {br_lanes, g_lanes}; }
    uint32_t g_sum() const { return g; }
    static uint32_t green_lanes(uint32_t v) { return v >> 8 & 0x00FF00FFu; }
    static uint32_t green_of(uint32_t lanes) { return lanes & 0xFFFFu; }
#else
    // Whole words are summed beside the blue and red lanes: what they hold beyond those lanes,
    // below the fourth bytes' sum, is green (at most 256 * 255 << 8, under 2^24).
    uint32_t br = 0, all = 0;
    void add(uint32_t v)
    {
        br += br_lanes(v);
        all += v;
    }
    static LaneSums from(uint32_t br_lanes, uint32_t g_lanes) { return {br_lanes, br_lanes + g_lanes}; }
    uint32_t g_sum() const { return (all - br) & 0x00FFFFFFu; }
    static uint32_t green_lanes(uint32_t v) { return v & 0x0000FF00u; }
    static uint32_t green_of(uint32_t lanes) { return lanes >> 8; }
#endif
    uint32_t br_sum() const { return br; }
    static uint32_t br_lanes(uint32_t v) { return v & 0x00FF00FFu; }
};

// Sums of lanes read from a table as pairs of words (blue and red, green): one 64-bit add per
// pair where the host has 64-bit adds.
struct UnitSums {
    uint64_t lanes = 0; // blue and red lanes low, green lanes high
    static UnitSums from(uint32_t br_lanes, uint32_t g_lanes) { return {br_lanes | static_cast<uint64_t>(g_lanes) << 32}; }
    void add(const uint32_t *pair)
    {
        uint64_t v;
        memcpy(&v, pair, sizeof v);
        lanes += v;
    }
    uint32_t br_sum() const { return static_cast<uint32_t>(lanes); }
    uint32_t g_sum() const { return static_cast<uint32_t>(lanes >> 32); }
};

// Box sums of one band, `scale` source rows of `scale` pixels per cell; pixels past the last whole
// cell of a row are dropped. Words carry blue in bits 0-7, green 8-15, red 16-23. Up to
// kMaxPackedScale a whole band's sums fit 16-bit lanes, so while the band is summed the red plane
// holds blue and red lanes and the green plane green lanes; finish_band() spreads them out into
// the three planes.
struct Box {
    static constexpr uint32_t kMaxPackedScale = 16; // 16 * 16 * 255 fits a 16-bit lane
    static constexpr uint32_t kPlanes = 3;
    int32_t *red, *green, *blue;
    uint32_t cells; // cells of a row
    uint32_t scale;
    uint32_t cell, count; // current cell, pixels already in it

    // The band over planes of `cells` cells each at `accum` (red, green, blue), cleared as far as
    // the sums need: a packed band writes the blue plane as it spreads its sums out.
    static Box open(int32_t *accum, uint32_t cells, uint32_t scale)
    {
        Box box{accum, accum + cells, accum + 2 * cells, cells, scale, 0, 0};
        memset(accum, 0, (box.packed() ? 2u : 3u) * cells * sizeof(int32_t));
        return box;
    }

    bool packed() const { return scale <= kMaxPackedScale; }
    // Sums of cell i of a packed band go on in registers from what the band holds so far, so
    // the cell is read and written once.
    template <class Sums> Sums lanes_of(uint32_t i) const
    {
        return Sums::from(static_cast<uint32_t>(red[i]), static_cast<uint32_t>(green[i]));
    }
    template <class Sums> void store_lanes(uint32_t i, const Sums &sums)
    {
        red[i] = static_cast<int32_t>(sums.br_sum());
        green[i] = static_cast<int32_t>(sums.g_sum());
    }
    void start_row() { cell = count = 0; }
    // Pixels this row can still take before it is full.
    uint32_t room() const { return cell >= cells ? 0 : (cells - cell) * scale - count; }

    // One pixel at a time: for cells that straddle host buffers, row ends, sub-byte depths and
    // scales above kMaxPackedScale, so kept out of line.
    __attribute__((noinline)) void add(uint32_t v) { add_in_cell(v, 1); }

    // n pixels of one word, as n calls of add() would give, at the cost of the cells they cover.
    __attribute__((noinline)) void add_run(uint32_t v, uint32_t n)
    {
        uint32_t take = room();
        if (take > n) take = n;
        if (count != 0) {
            const uint32_t head = take < scale - count ? take : scale - count;
            add_in_cell(v, head);
            take -= head;
        }
        for (; take >= scale; take -= scale) add_in_cell(v, scale);
        if (take != 0) add_in_cell(v, take);
    }

    // Spreads a packed band out into the three planes and, when asked, divides every cell by
    // n = scale * scale; otherwise the cells keep their sums.
    __attribute__((noinline)) void finish_band(bool average)
    {
        if (packed())
            spread(average);
        else if (average)
            average_planes();
    }

private:
    static void add_to(int32_t *plane, uint32_t i, uint32_t v)
    {
        plane[i] = static_cast<int32_t>(static_cast<uint32_t>(plane[i]) + v);
    }

    // k pixels (1 to what the cell lacks) of one word into the current cell.
    void add_in_cell(uint32_t v, uint32_t k)
    {
        if (packed()) {
            add_to(red, cell, LaneSums::br_lanes(v) * k);
            add_to(green, cell, LaneSums::green_lanes(v) * k);
        } else {
            add_to(red, cell, (v >> 16 & 0xFFu) * k);
            add_to(green, cell, (v >> 8 & 0xFFu) * k);
            add_to(blue, cell, (v & 0xFFu) * k);
        }
        count += k;
        if (count == scale) {
            count = 0;
            ++cell;
        }
    }

    // Divided by a shift when n is a power of two, else by the reciprocal 2^24 / n rounded up,
    // which is exact for sums up to 255 * n since 255 * n * n < 2^24.
    void spread(bool average)
    {
        const uint32_t n = scale * scale;
        const bool power_of_two = !average || (n & (n - 1)) == 0;
        const uint32_t shift = !average ? 0 : power_of_two ? static_cast<uint32_t>(__builtin_ctz(n)) : 24;
        const uint32_t multiplier = power_of_two ? 1 : (1u << 24) / n + 1;
        int32_t *const r = red, *const g = green, *const b = blue;
        uint32_t i = 0;
#if defined(__SSE2__)
        if (power_of_two) i = spread_shifted4(r, g, b, cells, shift);
#endif
        for (; i < cells; ++i) {
            const uint32_t br = static_cast<uint32_t>(r[i]);
            const uint32_t green_sum = LaneSums::green_of(static_cast<uint32_t>(g[i]));
            r[i] = static_cast<int32_t>((br >> 16) * multiplier >> shift);
            g[i] = static_cast<int32_t>(green_sum * multiplier >> shift);
            b[i] = static_cast<int32_t>((br & 0xFFFFu) * multiplier >> shift);
        }
    }
#if defined(__SSE2__)
    // Four cells at a time while four remain, divided by a shift; returns the cells done.
    static uint32_t spread_shifted4(int32_t *r, int32_t *g, int32_t *b, uint32_t cells, uint32_t shift)
    {
        const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
        const __m128i low_lanes = _mm_set1_epi32(0xFFFF);
        uint32_t i = 0;
        for (; i + 4 <= cells; i += 4) {
            __m128i *const rp = reinterpret_cast<__m128i *>(r + i), *const gp = reinterpret_cast<__m128i *>(g + i);
            const __m128i br = _mm_loadu_si128(rp);
            const __m128i green_sum = _mm_srli_epi32(_mm_loadu_si128(gp), 8); // green_of() here
            _mm_storeu_si128(rp, _mm_srl_epi32(_mm_srli_epi32(br, 16), count));
            _mm_storeu_si128(gp, _mm_srl_epi32(green_sum, count));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(b + i), _mm_srl_epi32(_mm_and_si128(br, low_lanes), count));
        }
        return i;
    }
#endif

    // The planes of a band too wide for lanes, divided by n = scale * scale with one multiply:
    // 2^56 / n rounded up is exact for every sum up to 255 * n while 255 * n * n stays below
    // 2^56, which the scale cap guarantees.
    void average_planes()
    {
        // 2^56 / n by long division in base 256, so that only 32-bit divisions are needed: n is
        // below 2^24, so every partial remainder shifted by 8 bits still fits.
        const uint32_t n = scale * scale;
        uint64_t quotient = 0;
        uint32_t rest = 1; // the leading digit of 2^56
        for (int digit = 0; digit < 7; ++digit) {
            rest <<= 8;
            quotient = quotient << 8 | rest / n;
            rest %= n;
        }
        const uint64_t reciprocal = quotient + 1;
        for (uint32_t i = 0; i < kPlanes * cells; ++i)
            red[i] = static_cast<int32_t>((static_cast<uint64_t>(red[i]) * reciprocal) >> 56);
    }
};

} // namespace bmpdec

#endif
