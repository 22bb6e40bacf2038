// SPDX-License-Identifier: MIT
// SSE2 box cells (every x86-64 has SSE2): four-wide boxes of 24- and 32-bit pixels four cells
// at a time, wider boxes of 24-bit pixels through stride loads and of 32-bit pixels four pixels
// a load, boxes of 16-bit pixels through their masks eight pixels a load, and the clearing and
// spreading of packed bands four cells at a time.
// Registers: the sums of four cells and the masks stay in the 16 xmm registers; nothing is
// spilled in the loops. Cost: a cell of four 32-bit pixels is about a load, two ands and its
// share of one transpose; a cell of four 24-bit pixels half of four stride loads; a cell of
// 16-bit pixels a load, a mask, a shift and a pmaddwd per channel. The list is kernels.h.
// docs/internals.md walks the slots and how to add or replace a kernel.
#ifndef BMPDEC_SIMD_SSE2_BOX_CELLS_H
#define BMPDEC_SIMD_SSE2_BOX_CELLS_H

#include "../../lanes.h"
#include "../../pixel_tables.h"
#include "loads.h"

#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

namespace bmpdec::inline sse2 {

struct Sse2BoxCells : Sse2Loads {
    // The slots' entries (kernel_slots.h): each takes what the kernels below take and says how
    // much.
    static inline __attribute__((always_inline)) uint32_t cells_bgr24(
        const uint8_t *&src, const uint32_t *, int32_t *red, int32_t *green, uint32_t whole,
        uint32_t scale, uint32_t spare) {
        if (scale == 4) return whole - sum_cells4_bgr24(src, red, green, whole);
        if (scale > 4) return whole - sum_wide_cells_bgr24(src, red, green, whole, scale, spare);
        return 0;
    }
    static inline __attribute__((always_inline)) uint32_t cells_bgrx32(const uint8_t *&src,
                                                                       const uint32_t *,
                                                                       int32_t *red, int32_t *green,
                                                                       uint32_t whole,
                                                                       uint32_t scale, uint32_t) {
        if (scale == 4) return whole - sum_cells4_bgrx32(src, red, green, whole);
        if (scale > 4) return whole - sum_wide_cells_bgrx32(src, red, green, whole, scale);
        return 0;
    }
    // 16-bit pixels whose channels are all shifted bit fields (the table says so).
    static inline __attribute__((always_inline)) uint32_t cells_rgb16(
        const uint8_t *&src, const uint32_t *lut, int32_t *red, int32_t *green, uint32_t whole,
        uint32_t scale, uint32_t spare) {
        if (lut[kMaskShifts] == 0) return 0;
        return whole - sum_cells_rgb16(src, red, green, whole, scale, spare, lut + kMaskShifts);
    }
    static inline __attribute__((always_inline)) uint32_t bgrx32_steps(const uint8_t *&src,
                                                                       uint32_t n,
                                                                       PortableLaneSums &sums) {
        uint32_t left = n;
        sum_bgrx32_steps(src, left, sums.br, sums.all);
        return n - left;
    }
    static inline __attribute__((always_inline)) uint32_t clear(int32_t *cells, uint32_t count) {
        return clear4(cells, count);
    }
    static inline __attribute__((always_inline)) uint32_t spread_shifted(int32_t *r, int32_t *g,
                                                                         int32_t *b, uint32_t cells,
                                                                         uint32_t shift) {
        return spread_shifted4(r, g, b, cells, shift);
    }

    // Adds four cells' blue-red lanes and green lanes onto the band's sums so far.
    static void add_lanes4(int32_t *red, int32_t *green, __m128i br, __m128i g) {
        __m128i *const r = reinterpret_cast<__m128i *>(red);
        __m128i *const gp = reinterpret_cast<__m128i *>(green);
        _mm_storeu_si128(r, _mm_add_epi32(_mm_loadu_si128(r), br));
        _mm_storeu_si128(gp, _mm_add_epi32(_mm_loadu_si128(gp), g));
    }

    // Four cells of four 32-bit pixels into a packed band: each cell is one load, whose four
    // lanes the two transposing steps add up beside the other cells'. Green is what the whole
    // words' sum holds beyond blue and red, below the fourth bytes' sum. Returns the cells left.
    static uint32_t sum_cells4_bgrx32(const uint8_t *&src_at, int32_t *red, int32_t *green,
                                      uint32_t whole) {
        // A local copy, so that the stores to the planes need not reload it.
        const uint8_t *src = src_at;
        const __m128i br_mask = _mm_set1_epi32(static_cast<int>(kBlueRedLanes)),
                      green_mask = _mm_set1_epi32(static_cast<int>(kGreenOfWordSums));
        // The sum of each of four vectors' lanes, one vector's to a lane.
        auto lane_sums = [](__m128i a, __m128i b, __m128i c, __m128i d) {
            const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
            const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
            return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
        };
        constexpr uint32_t kStepBytes = 4 * 4 * 4; // four cells of four pixels
        for (; whole >= 4; whole -= 4, src += kStepBytes, red += 4, green += 4) {
            const __m128i v0 = load16(src), v1 = load16(src + 16), v2 = load16(src + 32),
                          v3 = load16(src + 48);
            const __m128i br = lane_sums(_mm_and_si128(v0, br_mask), _mm_and_si128(v1, br_mask),
                                         _mm_and_si128(v2, br_mask), _mm_and_si128(v3, br_mask));
            const __m128i g =
                _mm_and_si128(_mm_sub_epi32(lane_sums(v0, v1, v2, v3), br), green_mask);
            add_lanes4(red, green, br, g);
        }
        // The last cells one load each, so none is left to the scalar loop.
        for (; whole != 0; --whole, src += 16, ++red, ++green) {
            const __m128i v = load16(src);
            uint32_t br_total, all_total;
            lane_totals(_mm_and_si128(v, br_mask), v, br_total, all_total);
            add_word_totals(red, green, br_total, all_total);
        }
        src_at = src;
        return whole;
    }

    // Four cells of four 24-bit pixels into a packed band: the sums of the stride loads of eight
    // pixels hold one cell in their first lanes and the next in their last. Green is what the
    // whole words' sum holds beyond blue and red, below the fourth bytes' sum. Returns the cells
    // left.
    static uint32_t sum_cells4_bgr24(const uint8_t *&src_at, int32_t *red, int32_t *green,
                                     uint32_t whole) {
        // A local copy, so that the stores to the planes need not reload it.
        const uint8_t *src = src_at;
        const __m128i br_mask = _mm_set1_epi32(static_cast<int>(kBlueRedLanes)),
                      green_mask = _mm_set1_epi32(static_cast<int>(kGreenOfWordSums));
        // Blue and red lanes, and whole words, summed over the stride loads of eight pixels.
        auto sums = [&](const uint8_t *p, __m128i &br, __m128i &all) {
            const StrideLoads l = stride_loads(p);
            br = _mm_add_epi32(
                _mm_add_epi32(_mm_and_si128(l.q0, br_mask), _mm_and_si128(l.q1, br_mask)),
                _mm_add_epi32(_mm_and_si128(l.q2, br_mask), _mm_and_si128(l.q3, br_mask)));
            all = _mm_add_epi32(_mm_add_epi32(l.q0, l.q1), _mm_add_epi32(l.q2, l.q3));
        };
        auto first_and_last = [](__m128i a, __m128i b) {
            return _mm_castps_si128(
                _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 0, 3, 0)));
        };
        constexpr uint32_t kStepBytes = 4 * 4 * 3; // four cells of four pixels
        for (; whole >= 4; whole -= 4, src += kStepBytes, red += 4, green += 4) {
            __m128i br0, all0, br1, all1;
            sums(src, br0, all0);
            sums(src + 24, br1, all1);
            const __m128i br = first_and_last(br0, br1);
            const __m128i g =
                _mm_and_si128(_mm_sub_epi32(first_and_last(all0, all1), br), green_mask);
            add_lanes4(red, green, br, g);
        }
        // Two cells more, the first and last lanes of one group's sums, so at most one cell of a
        // run is left to the scalar loop.
        if (whole >= 2) {
            __m128i br, all;
            sums(src, br, all);
            const __m128i pair_br = first_and_last(br, br);
            const __m128i g =
                _mm_and_si128(_mm_sub_epi32(first_and_last(all, all), pair_br), green_mask);
            add_lanes2(red, pair_br);
            add_lanes2(green, g);
            src += 24;
            whole -= 2;
        }
        src_at = src;
        return whole;
    }

    // Adds the two low lanes of v onto two cells.
    static void add_lanes2(int32_t *cells, __m128i v) {
        __m128i *const p = reinterpret_cast<__m128i *>(cells);
        _mm_storel_epi64(p, _mm_add_epi32(_mm_loadl_epi64(p), v));
    }

    // Cells scale pixels wide (5 to 16) of 24-bit pixels into a packed band: each cell is one or two
    // groups of eight pixels through the stride loads, whose first and last lanes hold a group's
    // first and last four pixels, the last group's pixels past the cell masked off. That group
    // reads 24 * groups + 1 - 3s bytes past the cell: a last cell with fewer `spare` readable
    // bytes after it is left where it has one group, and where it has two, takes the cell's last
    // eight pixels as its second group, those of the first masked off, which reads one byte past
    // it (where a host's buffer ends, say). Returns the cells left.
    static uint32_t sum_wide_cells_bgr24(const uint8_t *&src, int32_t *red, int32_t *green,
                                         uint32_t whole, uint32_t scale, uint32_t spare) {
        return scale > 8 ? sum_wide_cells_bgr24<2>(src, red, green, whole, scale, spare)
                         : sum_wide_cells_bgr24<1>(src, red, green, whole, scale, spare);
    }
    template <uint32_t Groups>
    static uint32_t sum_wide_cells_bgr24(const uint8_t *&src_at, int32_t *red, int32_t *green,
                                         uint32_t whole, uint32_t scale, uint32_t spare) {
        // A local copy, so that the stores to the planes need not reload it.
        const uint8_t *src = src_at;
        const uint32_t left = whole != 0 && 24 * Groups + 1 - 3 * scale > spare ? 1 : 0;
        const uint32_t last = scale - 8 * (Groups - 1); // pixels of the last group, 1 to 8
        const __m128i br_mask = _mm_set1_epi32(static_cast<int>(kBlueRedLanes));
        // Load k of the last group holds pixel k in its first lane and pixel k + 4 in its last.
        const auto keep = [last](int k) {
            const int n = static_cast<int>(last);
            return _mm_set_epi32(k + 4 < n ? -1 : 0, 0, 0, k < n ? -1 : 0);
        };
        const __m128i keep0 = keep(0), keep1 = keep(1), keep2 = keep(2), keep3 = keep(3);
        const __m128i keep_br0 = _mm_and_si128(keep0, br_mask),
                      keep_br1 = _mm_and_si128(keep1, br_mask),
                      keep_br2 = _mm_and_si128(keep2, br_mask),
                      keep_br3 = _mm_and_si128(keep3, br_mask);
        // One cell from src, its second group `last_at` bytes on, kept as the masks say.
        const auto sum_cell = [&](uint32_t last_at, __m128i k0, __m128i k1, __m128i k2, __m128i k3,
                                  __m128i kb0, __m128i kb1, __m128i kb2, __m128i kb3) {
            __m128i br = _mm_setzero_si128(), all = _mm_setzero_si128();
            const auto add = [&](__m128i q, __m128i keep_all, __m128i keep_br) {
                br = _mm_add_epi32(br, _mm_and_si128(q, keep_br));
                all = _mm_add_epi32(all, _mm_and_si128(q, keep_all));
            };
            const __m128i ones = _mm_set1_epi32(-1);
            if constexpr (Groups == 2) {
                const StrideLoads l = stride_loads(src);
                add(l.q0, ones, br_mask);
                add(l.q1, ones, br_mask);
                add(l.q2, ones, br_mask);
                add(l.q3, ones, br_mask);
            }
            const StrideLoads l = stride_loads(src + last_at);
            add(l.q0, k0, kb0);
            add(l.q1, k1, kb1);
            add(l.q2, k2, kb2);
            add(l.q3, k3, kb3);
            // The first and last lanes' sums: blue-red in the low lane, whole words in the third.
            __m128i t = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(br), _mm_castsi128_ps(all),
                                                        _MM_SHUFFLE(3, 0, 3, 0)));
            t = _mm_add_epi32(t, _mm_srli_si128(t, 4));
            const uint32_t br_total = static_cast<uint32_t>(_mm_cvtsi128_si32(t));
            const uint32_t all_total =
                static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(t, 8)));
            add_word_totals(red, green, br_total, all_total);
        };
        for (whole -= left; whole != 0; --whole, ++red, ++green, src += 3 * scale)
            sum_cell(24 * (Groups - 1), keep0, keep1, keep2, keep3, keep_br0, keep_br1, keep_br2,
                     keep_br3);
        if (Groups == 2 && left != 0) {
            // Load k of the cell's last eight pixels holds its pixels scale - 8 + k and
            // scale - 4 + k: those before pixel 8 are the first group's.
            const __m128i before = _mm_set1_epi32(15 - static_cast<int>(scale));
            const auto tail = [before](int k) {
                return _mm_cmpgt_epi32(_mm_set_epi32(k + 4, -1, -1, k), before);
            };
            const __m128i t0 = tail(0), t1 = tail(1), t2 = tail(2), t3 = tail(3);
            sum_cell(3 * (scale - 8), t0, t1, t2, t3, _mm_and_si128(t0, br_mask),
                     _mm_and_si128(t1, br_mask), _mm_and_si128(t2, br_mask),
                     _mm_and_si128(t3, br_mask));
            src += 3 * scale;
            src_at = src;
            return 0;
        }
        src_at = src;
        return left;
    }

    // One channel of 16-bit pixels as pixel_tables.h describes it: the field is the pixel masked
    // and shifted down; sums of pairs of fields times 2^up, in 32-bit lanes, are its 8-bit sums.
    struct Channel16 {
        __m128i mask, down, scale;
        explicit Channel16(const uint32_t *c)
            : mask(_mm_set1_epi16(static_cast<int16_t>(c[0]))),
              down(_mm_cvtsi32_si128(static_cast<int>(c[1]))),
              scale(_mm_set1_epi16(static_cast<int16_t>(1u << c[2]))) {}
        __m128i field(__m128i v) const { return _mm_srl_epi16(_mm_and_si128(v, mask), down); }
        __m128i pair_sums(__m128i fields) const { return _mm_madd_epi16(fields, scale); }
    };
    struct Channels16 {
        Channel16 blue, green, red;
        explicit Channels16(const uint32_t *shifts)
            : blue(shifts + 1), green(shifts + 4), red(shifts + 7) {}
    };
    // Blue-red lanes and green lanes of the channels' sums.
    static __m128i br_lanes(__m128i blue, __m128i red) {
        return _mm_add_epi32(blue, _mm_slli_epi32(red, 16));
    }
    static __m128i green_lanes(__m128i green) { return _mm_slli_epi32(green, 8); }

    // Four cells of W (2 or 4) 16-bit pixels into a packed band: the pair sums of eight pixels
    // are four cells of 2, and the sums of neighbouring pair sums of sixteen four cells of 4.
    // Returns the cells left.
    template <uint32_t W>
    static uint32_t sum_cells4_rgb16(const uint8_t *&src, int32_t *red, int32_t *green,
                                     uint32_t whole, const Channels16 &ch) {
        auto cells = [](const Channel16 &c, __m128i v0, __m128i v1) {
            const __m128i p0 = c.pair_sums(c.field(v0));
            if constexpr (W == 2) return p0;
            const __m128 a = _mm_castsi128_ps(p0), b = _mm_castsi128_ps(c.pair_sums(c.field(v1)));
            return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                                 _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
        };
        constexpr uint32_t kStepBytes = 4 * W * 2; // four cells of W pixels
        for (; whole >= 4; whole -= 4, src += kStepBytes, red += 4, green += 4) {
            const __m128i v0 = load16(src), v1 = W == 4 ? load16(src + 16) : v0;
            add_lanes4(red, green, br_lanes(cells(ch.blue, v0, v1), cells(ch.red, v0, v1)),
                       green_lanes(cells(ch.green, v0, v1)));
        }
        return whole;
    }

    // Cells scale pixels wide (5 to 16) of 16-bit pixels into a packed band, one a turn: a load of
    // the cell's first eight pixels, lanes past the cell masked off, and for cells wider than 8
    // a load ending with its last pixel, lanes that the first holds masked off. Cells under 8
    // wide read 16 - 2s bytes after them: a last cell with fewer `spare` readable bytes after it
    // is left. Returns the cells left.
    template <bool TwoLoads>
    static uint32_t sum_wide_cells_rgb16(const uint8_t *&src, int32_t *red, int32_t *green,
                                         uint32_t whole, uint32_t scale, uint32_t spare,
                                         const Channels16 &ch) {
        static constexpr int16_t kLanes[24] = {0,  0,  0,  0,  0, 0, 0, 0, -1, -1, -1, -1,
                                               -1, -1, -1, -1, 0, 0, 0, 0, 0,  0,  0,  0};
        // The last scale - 8 lanes, or the first scale.
        const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i *>(
            TwoLoads ? kLanes + (scale - 8) : kLanes + (16 - scale)));
        const uint32_t left = !TwoLoads && whole != 0 && 16 - 2 * scale > spare ? 1 : 0;
        for (uint32_t n = whole - left; n != 0; --n, src += 2 * scale, ++red, ++green) {
            __m128i v0 = load16(src), v1 = v0;
            if constexpr (TwoLoads) v1 = _mm_and_si128(load16(src + 2 * scale - 16), keep);
            else
                v0 = _mm_and_si128(v0, keep);
            auto sums = [&](const Channel16 &c) {
                __m128i fields = c.field(v0);
                if constexpr (TwoLoads) fields = _mm_add_epi16(fields, c.field(v1));
                return c.pair_sums(fields);
            };
            uint32_t br_total, g_total;
            lane_totals(br_lanes(sums(ch.blue), sums(ch.red)), green_lanes(sums(ch.green)),
                        br_total, g_total);
            *red = static_cast<int32_t>(static_cast<uint32_t>(*red) + br_total);
            *green = static_cast<int32_t>(static_cast<uint32_t>(*green) + g_total);
        }
        return left;
    }

    // Cells of 16-bit pixels whose channels are all shifted bit fields, as `shifts` says
    // (pixel_tables.h), into a packed band, at the widths that have a kernel; `spare` bytes after
    // the cells may be read too. Returns the cells left.
    static uint32_t sum_cells_rgb16(const uint8_t *&src, int32_t *red, int32_t *green,
                                    uint32_t whole, uint32_t scale, uint32_t spare,
                                    const uint32_t *shifts) {
        const Channels16 ch(shifts);
        if (scale == 2) return sum_cells4_rgb16<2>(src, red, green, whole, ch);
        if (scale == 4) return sum_cells4_rgb16<4>(src, red, green, whole, ch);
        if (scale > 8) return sum_wide_cells_rgb16<true>(src, red, green, whole, scale, spare, ch);
        if (scale >= 5)
            return sum_wide_cells_rgb16<false>(src, red, green, whole, scale, spare, ch);
        return whole;
    }

    // Adds a cell's blue-red total onto its planes, and its green: what its whole words' total
    // holds beyond blue and red, below the fourth bytes.
    static void add_word_totals(int32_t *red, int32_t *green, uint32_t br_total,
                                uint32_t all_total) {
        *red = static_cast<int32_t>(static_cast<uint32_t>(*red) + br_total);
        *green = static_cast<int32_t>(static_cast<uint32_t>(*green) +
                                      ((all_total - br_total) & kGreenOfWordSums));
    }

    // The sums of the four lanes of blue-red and of whole-word sums.
    static void lane_totals(__m128i br, __m128i all, uint32_t &br_total, uint32_t &all_total) {
        __m128i t = _mm_add_epi32(_mm_unpacklo_epi64(br, all), _mm_unpackhi_epi64(br, all));
        t = _mm_add_epi32(t, _mm_srli_si128(t, 4));
        br_total = static_cast<uint32_t>(_mm_cvtsi128_si32(t));
        all_total = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(t, 8)));
    }

    // 4-byte pixels of part of a cell into blue-red and whole-word sums, four a step, the last
    // 1 to 3 of at least four through a load that ends with them, its earlier lanes masked off;
    // leaves n below four untouched.
    static void sum_bgrx32_steps(const uint8_t *&src, uint32_t &n, uint32_t &br, uint32_t &all) {
        if (n < 4) return;
        static constexpr int32_t kLastLanes[8] = {0, 0, 0, 0, -1, -1, -1, -1};
        const __m128i br_mask = _mm_set1_epi32(static_cast<int>(kBlueRedLanes));
        __m128i br_sums = _mm_setzero_si128(), all_sums = _mm_setzero_si128();
        for (; n >= 4; n -= 4, src += 16) {
            const __m128i v = load16(src);
            br_sums = _mm_add_epi32(br_sums, _mm_and_si128(v, br_mask));
            all_sums = _mm_add_epi32(all_sums, v);
        }
        if (n != 0) {
            const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kLastLanes + n));
            const __m128i v = _mm_and_si128(load16(src + 4 * n - 16), keep);
            br_sums = _mm_add_epi32(br_sums, _mm_and_si128(v, br_mask));
            all_sums = _mm_add_epi32(all_sums, v);
            src += 4 * n;
            n = 0;
        }
        uint32_t br_total, all_total;
        lane_totals(br_sums, all_sums, br_total, all_total);
        br += br_total;
        all += all_total;
    }

    // Cells scale pixels wide (scale >= 5) of 32-bit pixels into a packed band: scale / 4 loads of four
    // pixels (up to three with the count known to the loop), then the last scale % 4 one by one.
    static inline __attribute__((always_inline)) uint32_t sum_wide_cells_bgrx32(
        const uint8_t *&src, int32_t *red, int32_t *green, uint32_t whole, uint32_t scale) {
        switch (scale / 4) {
        case 1: return sum_wide_cells_bgrx32<1>(src, red, green, whole, scale);
        case 2: return sum_wide_cells_bgrx32<2>(src, red, green, whole, scale);
        case 3: return sum_wide_cells_bgrx32<3>(src, red, green, whole, scale);
        default: return sum_wide_cells_bgrx32<0>(src, red, green, whole, scale);
        }
    }
    // F: the loads of a cell (0: known at run time).
    template <uint32_t F>
    static uint32_t sum_wide_cells_bgrx32(const uint8_t *&src_at, int32_t *red, int32_t *green,
                                          uint32_t whole, uint32_t scale) {
        // A local copy, so that the stores to the planes need not reload it.
        const uint8_t *src = src_at;
        const uint32_t loads = F != 0 ? F : scale / 4, last = scale % 4;
        const __m128i br_mask = _mm_set1_epi32(static_cast<int>(kBlueRedLanes));
        for (; whole != 0; --whole, ++red, ++green) {
            __m128i br = _mm_setzero_si128(), all = _mm_setzero_si128();
#pragma GCC unroll 4
            for (uint32_t f = loads; f != 0; --f, src += 16) {
                const __m128i v = load16(src);
                br = _mm_add_epi32(br, _mm_and_si128(v, br_mask));
                all = _mm_add_epi32(all, v);
            }
            // The last pixels into the first lanes, which keeps the totals out of registers the
            // loop needs.
            for (uint32_t k = 0; k < last; ++k, src += 4) {
                uint32_t w;
                memcpy(&w, src, sizeof w);
                const __m128i v = _mm_cvtsi32_si128(static_cast<int>(w));
                br = _mm_add_epi32(br, _mm_and_si128(v, br_mask));
                all = _mm_add_epi32(all, v);
            }
            uint32_t br_total, all_total;
            lane_totals(br, all, br_total, all_total);
            add_word_totals(red, green, br_total, all_total);
        }
        src_at = src;
        return whole;
    }

    // Spreads packed cells (blue and red lanes in r, green in bits 8-23 of g) into three planes,
    // divided by a shift, four cells at a time while four remain; returns the cells done.
    static uint32_t spread_shifted4(int32_t *r, int32_t *g, int32_t *b, uint32_t cells,
                                    uint32_t shift) {
        const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
        const __m128i low_lanes = _mm_set1_epi32(0xFFFF);
        uint32_t i = 0;
        for (; i + 4 <= cells; i += 4) {
            __m128i *const rp = reinterpret_cast<__m128i *>(r + i), *const gp =
                                                                        reinterpret_cast<__m128i *>(
                                                                            g + i);
            const __m128i br = _mm_loadu_si128(rp);
            const __m128i green_sum = _mm_srli_epi32(_mm_loadu_si128(gp), 8);
            _mm_storeu_si128(rp, _mm_srl_epi32(_mm_srli_epi32(br, 16), count));
            _mm_storeu_si128(gp, _mm_srl_epi32(green_sum, count));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(b + i),
                             _mm_srl_epi32(_mm_and_si128(br, low_lanes), count));
        }
        return i;
    }

    // Clears cells four at a time while four remain; returns the cells cleared.
    static uint32_t clear4(int32_t *cells, uint32_t count) {
        uint32_t i = 0;
        for (; i + 4 <= count; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(cells + i), _mm_setzero_si128());
        return i;
    }
};

} // namespace bmpdec::inline sse2

#endif
