// SPDX-License-Identifier: MIT
// Portable box cells: the kernels every target's list names where the target has none of its
// own, and the loops of a source depth's cells they are made of. Each is the plain loop of its
// slot (kernel_slots.h): a pixel's word, or its lanes from the table, added into a cell's sums in
// registers, the cell stored once. Always inlined where they are the target's kernel, so that a
// slot costs no call where the portable loop serves. The list is kernels.h.
// docs/internals.md walks the slots and how to add or replace a kernel.
#ifndef BMPDEC_SIMD_PORTABLE_BOX_CELLS_H
#define BMPDEC_SIMD_PORTABLE_BOX_CELLS_H

#include "../../build_settings.h"
#include "../../lanes.h"
#include "../../pixel_tables.h"
#include "../../source_depths.h"

#include <array>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <type_traits>
#include <utility>

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

template <class D> constexpr bool sums_lanes() {
    if constexpr (requires { D::kSumsLanes; }) return D::kSumsLanes;
    else
        return false;
}

// One pixel, read wide unless `Wide` is false, into sums of a cell.
template <class D, bool Wide = true, class Sums>
inline __attribute__((always_inline)) void sum_step(const uint8_t *&p, const uint32_t *lut,
                                                    Sums &sums) {
    if constexpr (sums_lanes<D>()) {
        sums.add(lut + kLaneTable + 2 * *p++);
    } else {
        uint32_t v;
        D::template unpack<BgrWord, Wide>(p, &v, lut);
        sums.add(v);
        p += D::kUnitBytes;
    }
}

// n pixels of one cell, every one read wide, into sums: four steps a turn, then single steps.
template <class D, class Sums>
inline __attribute__((always_inline)) void sum_steps(const uint8_t *&src, const uint32_t *lut,
                                                     Sums &sums, uint32_t n) {
    for (uint32_t q = n / 4; q != 0; --q) {
        sum_step<D>(src, lut, sums);
        sum_step<D>(src, lut, sums);
        sum_step<D>(src, lut, sums);
        sum_step<D>(src, lut, sums);
    }
    for (uint32_t r = n % 4; r != 0; --r) sum_step<D>(src, lut, sums);
}

template <class D> using CellSums = std::conditional_t<sums_lanes<D>(), UnitSums, LaneSums>;

// A cell's sums start from zero where they are added onto the planes at its end, else from the
// planes' and replace them (BMPDEC_ADDS_TO_MEMORY).
template <class Sums> inline Sums start_cell(const int32_t *red, const int32_t *green) {
    if constexpr (BMPDEC_ADDS_TO_MEMORY) return Sums{};
    else
        return Sums::from(static_cast<uint32_t>(*red), static_cast<uint32_t>(*green));
}
template <class Sums> inline void end_cell(int32_t *red, int32_t *green, const Sums &sums) {
    if constexpr (BMPDEC_ADDS_TO_MEMORY) {
        *red = static_cast<int32_t>(static_cast<uint32_t>(*red) + sums.br_sum());
        *green = static_cast<int32_t>(static_cast<uint32_t>(*green) + sums.g_sum());
    } else {
        *red = static_cast<int32_t>(sums.br_sum());
        *green = static_cast<int32_t>(sums.g_sum());
    }
}

// Sums `whole` cells of a packed band from the planes' cells at `red` and `green` on, in
// registers, every pixel read wide; returns where the next pixel starts. Cells are S pixels wide
// (S = 0: scale wide, taken as scale / 4 turns of four steps, then scale % 4 steps).
template <class D, uint32_t S>
const uint8_t *sum_cells(const uint8_t *src, const uint32_t *lut, int32_t *red, int32_t *green,
                         uint32_t whole, uint32_t scale) {
    using Sums = CellSums<D>;
    const uint32_t quads = scale / 4, rest = scale % 4;
    for (int32_t *const end = red + whole; red != end; ++red, ++green) {
        Sums sums = start_cell<Sums>(red, green);
        if constexpr (S != 0) {
#pragma GCC unroll 16
            for (uint32_t i = 0; i < S; ++i) sum_step<D>(src, lut, sums);
        } else {
            for (uint32_t q = quads; q != 0; --q) {
                sum_step<D>(src, lut, sums);
                sum_step<D>(src, lut, sums);
                sum_step<D>(src, lut, sums);
                sum_step<D>(src, lut, sums);
            }
            for (uint32_t r = rest; r != 0; --r) sum_step<D>(src, lut, sums);
        }
        end_cell(red, green, sums);
    }
    return src;
}

// The lanes of entry i of a table of pairs of words as one 64-bit word: blue and red low, green
// high. The index is widened first so that it scales in the address.
inline uint64_t lanes_at(const uint32_t *pairs, size_t i) {
    uint64_t v;
    memcpy(&v, pairs + 2 * i, sizeof v);
    return v;
}

// The cells of a packed band from one on, each added once onto its sums so far: no lane of a
// cell's sums carries into the next, so each plane takes its half of the lanes as it is.
struct CellLanes {
    int32_t *red, *green;
    void add(uint64_t lanes) {
        *red = static_cast<int32_t>(static_cast<uint32_t>(*red) + static_cast<uint32_t>(lanes));
        *green = static_cast<int32_t>(static_cast<uint32_t>(*green) +
                                      static_cast<uint32_t>(lanes >> 32));
        ++red;
        ++green;
    }
};

// The lanes of N whole bytes of 4-bit pixels.
template <uint32_t N>
inline __attribute__((always_inline)) uint64_t byte_lanes(const uint8_t *p, const uint32_t *units) {
    uint64_t sum = 0;
#pragma GCC unroll 8
    for (uint32_t k = 0; k < N; ++k) sum += lanes_at(units, p[k]);
    return sum;
}

// The lanes of one 4-bit pixel: those of the byte that holds it twice, halved. Every lane of
// those is even, so halving the whole word moves no bit into another lane.
inline uint64_t pal4_pixel_lanes(uint32_t index, const uint32_t *units) {
    return lanes_at(units, index * 0x11u) >> 1;
}

// The lanes of a cell of 4-bit pixels from byte p: the low pixel of p[0] when `Lead`, then H
// whole bytes, then the high pixel of the byte after them when `Trail`.
template <bool Lead, bool Trail, uint32_t H>
inline __attribute__((always_inline)) uint64_t pal4_cell(const uint8_t *p, const uint32_t *units) {
    uint64_t lanes = byte_lanes<H>(p + Lead, units);
    if constexpr (Lead) lanes += pal4_pixel_lanes(p[0] & 0x0Fu, units);
    if constexpr (Trail) lanes += pal4_pixel_lanes(p[Lead + H] >> 4u, units);
    return lanes;
}

// `whole` cells of 4-bit pixels S wide from byte p (from its low pixel when `low`, for odd S).
// Even widths are S / 2 whole bytes. Odd widths S = 2h + 1 alternate: a cell from a byte is h
// bytes and the next one's high pixel, the cell after it that byte's low pixel and h bytes, so
// two cells take S bytes.
template <uint32_t S>
void sum_pal4_cells(const uint8_t *p, bool low, const uint32_t *units, CellLanes out,
                    uint32_t whole) {
    constexpr uint32_t h = S / 2;
    if constexpr (S % 2 == 0) {
#pragma GCC unroll 4
        for (; whole != 0; --whole, p += h) out.add(pal4_cell<false, false, h>(p, units));
    } else {
        if (low && whole != 0) {
            out.add(pal4_cell<true, false, h>(p, units));
            p += h + 1;
            --whole;
        }
        for (; whole >= 2; whole -= 2, p += S) {
            out.add(pal4_cell<false, true, h>(p, units));
            out.add(pal4_cell<true, false, h>(p + h, units));
        }
        if (whole != 0) out.add(pal4_cell<false, true, h>(p, units));
    }
}

// The loops of sum_pal4_cells for every width of a packed band, each with its width known.
using Pal4LoopFn = void (*)(const uint8_t *p, bool low, const uint32_t *units, CellLanes out,
                            uint32_t whole);
template <size_t... S>
constexpr std::array<Pal4LoopFn, sizeof...(S)> pal4_cell_loops(std::index_sequence<S...>) {
    return {sum_pal4_cells<static_cast<uint32_t>(S)>...};
}
inline constexpr auto kPal4CellLoops =
    pal4_cell_loops(std::make_index_sequence<kMaxPackedScale + 1>());

// The lanes of pixel colour 0 of a 1-bit image: a quarter of those of a nibble of colour 0, every
// lane of which is a multiple of 4.
inline uint64_t pal1_colour0_lanes(const uint32_t *lut) {
    return lanes_at(lut + kUnitTable, 0) >> 2;
}

// `whole` cells of 1-bit pixels S wide (2, 4, or 8 where bytes have lanes) from byte p on, 8 / S
// a byte: each cell's bits looked up as a nibble (or byte), less the lanes of the pixels of colour
// 0 its top bits stand for.
template <uint32_t S>
void sum_pal1_byte_cells(const uint8_t *p, const uint32_t *lut, CellLanes out, uint32_t whole) {
    constexpr uint32_t G = S <= 4 ? 4 : kBitGroup, kPerByte = 8 / S;
    static_assert(8 % S == 0 && S <= G);
    const uint32_t *const groups = lut + (G == 4 ? kUnitTable : kBitGroupTable);
    const uint64_t padding = (G - S) * pal1_colour0_lanes(lut);
    auto cell = [&](uint32_t k) {
        return lanes_at(groups, p[0] >> (8 - S * (k + 1)) & ((1u << S) - 1)) - padding;
    };
#pragma GCC unroll 2
    for (; whole >= kPerByte; whole -= kPerByte, ++p) {
#pragma GCC unroll 8
        for (uint32_t k = 0; k < kPerByte; ++k) out.add(cell(k));
    }
    for (uint32_t k = 0; k < whole; ++k) out.add(cell(k));
}

// `whole` cells of 1-bit pixels scale wide from pixel pos of the `bytes` bytes at src, each a window
// of its bits: taken big-endian from the bytes they lie in (at most three), right-aligned in N
// groups of kBitGroup bits whose top kBitGroup * N - scale bits are 0, so the groups' lanes less those
// of that many pixels of colour 0 are the cell's. Windows load 4 bytes while their first byte has
// three after it, then only the cell's bytes.
template <uint32_t N>
void sum_pal1_windows(const uint8_t *src, uint32_t bytes, uint32_t pos, uint32_t scale,
                      const uint32_t *lut, CellLanes out, uint32_t whole) {
    constexpr uint32_t G = kBitGroup;
    const uint32_t *const groups = lut + kBitGroupTable;
    const uint64_t padding = (G * N - scale) * pal1_colour0_lanes(lut);
    auto add_cell = [&](uint32_t window) {
        const uint32_t bits = window << (pos % 8) >> (32 - scale);
        uint64_t lanes = 0;
#pragma GCC unroll 4
        for (uint32_t k = 0; k < N; ++k) lanes += lanes_at(groups, bits >> G * k & ((1u << G) - 1));
        out.add(lanes - padding);
        pos += scale;
    };
    // Cells from pixel wide_end on start in one of the last three bytes.
    const uint32_t wide_end = bytes > 3 ? 8 * (bytes - 3) : 0;
    uint32_t wide = pos < wide_end ? (wide_end - pos + scale - 1) / scale : 0;
    if (wide > whole) wide = whole;
    for (uint32_t k = wide; k != 0; --k) add_cell(__builtin_bswap32(load_le32(src + pos / 8)));
    for (whole -= wide; whole != 0; --whole) {
        uint32_t window = 0;
        for (uint32_t b = pos / 8, k = 0; b + k <= (pos + scale - 1) / 8; ++k)
            window |= static_cast<uint32_t>(src[b + k]) << (24 - 8 * k);
        add_cell(window);
    }
}

// `whole` cells of 1-bit pixels scale wide from pixel pos: cells that split bytes evenly from a byte
// a byte at a time, any other as windows of one to 16 / kBitGroup groups.
inline void sum_pal1_cells(const uint8_t *src, uint32_t bytes, uint32_t pos, uint32_t scale,
                           const uint32_t *lut, CellLanes out, uint32_t whole) {
    if (pos % 8 == 0) {
        if (scale == 2) return sum_pal1_byte_cells<2>(src + pos / 8, lut, out, whole);
        if (scale == 4) return sum_pal1_byte_cells<4>(src + pos / 8, lut, out, whole);
        if constexpr (kBitGroup == 8)
            if (scale == 8) return sum_pal1_byte_cells<8>(src + pos / 8, lut, out, whole);
    }
    static_assert(kMaxPackedScale <= 16);
    if (scale <= kBitGroup) return sum_pal1_windows<1>(src, bytes, pos, scale, lut, out, whole);
    if (kBitGroup == 8 || scale <= 2 * kBitGroup)
        return sum_pal1_windows<2>(src, bytes, pos, scale, lut, out, whole);
    if (scale <= 3 * kBitGroup) return sum_pal1_windows<3>(src, bytes, pos, scale, lut, out, whole);
    return sum_pal1_windows<4>(src, bytes, pos, scale, lut, out, whole);
}

struct PortableBoxCells {
    // Clears all `count` cells.
    static inline __attribute__((always_inline)) uint32_t clear(int32_t *cells, uint32_t count) {
        memset(cells, 0, count * sizeof(int32_t));
        return count;
    }

    // Spreads all `cells` packed cells (blue and red lanes in r, green lanes in g) into the three
    // planes, each sum shifted down by `shift`.
    static inline __attribute__((always_inline)) uint32_t spread_shifted(int32_t *r, int32_t *g,
                                                                         int32_t *b, uint32_t cells,
                                                                         uint32_t shift) {
        for (uint32_t i = 0; i < cells; ++i) {
            const uint32_t br = static_cast<uint32_t>(r[i]);
            const uint32_t green_sum = LaneSums::green_of(static_cast<uint32_t>(g[i]));
            r[i] = static_cast<int32_t>((br >> 16) >> shift);
            g[i] = static_cast<int32_t>(green_sum >> shift);
            b[i] = static_cast<int32_t>((br & 0xFFFFu) >> shift);
        }
        return cells;
    }

    // All `whole` cells of depth D (8-, 16-, 24- or 32-bit pixels) `scale` wide, boxes four wide,
    // the common case for photographs, with the width known.
    template <class D>
    static inline __attribute__((always_inline)) uint32_t cells(const uint8_t *&src,
                                                                const uint32_t *lut, int32_t *red,
                                                                int32_t *green, uint32_t whole,
                                                                uint32_t scale, uint32_t) {
        src = scale == 4 ? sum_cells<D, 4>(src, lut, red, green, whole, 4)
                         : sum_cells<D, 0>(src, lut, red, green, whole, scale);
        return whole;
    }

    // All n pixels of a part of a cell of 4-byte pixels, four steps a turn, every one read wide.
    template <class Sums>
    static inline __attribute__((always_inline)) uint32_t bgrx32_steps(const uint8_t *&src,
                                                                       uint32_t n, Sums &sums) {
        sum_steps<Bgrx32>(src, nullptr, sums, n);
        return n;
    }

    // All `whole` cells of 1-bit pixels.
    static inline __attribute__((always_inline)) uint32_t pal1_cells(
        const uint8_t *src, uint32_t bytes, uint32_t pos, uint32_t scale, const uint32_t *lut,
        int32_t *red, int32_t *green, uint32_t whole) {
        sum_pal1_cells(src, bytes, pos, scale, lut, CellLanes{red, green}, whole);
        return whole;
    }

    // `whole` cells of 4-bit pixels, but none of an even width from a low pixel, which only the
    // absolute runs of run-length images give.
    static inline __attribute__((always_inline)) uint32_t pal4_cells(const uint8_t *src, uint32_t,
                                                                     uint32_t pos, uint32_t scale,
                                                                     const uint32_t *lut,
                                                                     int32_t *red, int32_t *green,
                                                                     uint32_t whole) {
        if (scale % 2 == 0 && pos % 2 != 0) return 0;
        kPal4CellLoops[scale](src + pos / 2, pos % 2 != 0, lut + kUnitTable, CellLanes{red, green},
                              whole);
        return whole;
    }
};

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
