// SPDX-License-Identifier: MIT
// The box-sum loops: a source depth's pixels added into the box sums of a band, whole cells
// in registers through the target's kernels where it has them.
#ifndef BMPDEC_BOX_LOOPS_H
#define BMPDEC_BOX_LOOPS_H

#include "box.h"
#include "kernels.h"
#include "pixel_tables.h"
#include "source_depths.h"

#include <array>
#include <stddef.h>
#include <stdint.h>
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

// n pixels of one cell, every one read wide, into sums: 4-byte pixels four a step where the
// target can, then four steps a turn and single steps.
template <class D, class Sums>
inline __attribute__((always_inline)) void sum_in_cell(const uint8_t *&src, const uint32_t *lut,
                                                       Sums &sums, uint32_t n) {
    if constexpr (D::kUnitBytes == 4 && Kernels::bgrx32_steps::present)
        Kernels::bgrx32_steps::fn(src, n, sums.br, sums.all);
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

// Sums `whole` cells of a packed band in registers, every pixel read wide, through the target's
// kernels where it has them for the depth and the cell width; `spare` bytes after the cells may
// be read too. Returns where the next pixel starts.
template <class D>
const uint8_t *sum_whole_cells(const uint8_t *src, const uint32_t *lut, const Box &box,
                               uint32_t whole, uint32_t spare) {
    int32_t *red = box.red + box.current_cell(), *green = box.green + box.current_cell();
    const uint32_t scale = box.scale;
    if constexpr (D::kUnitBytes == 4 && Kernels::wide_cells_bgrx32::present) {
        if (scale > 4) {
            Kernels::wide_cells_bgrx32::fn(src, red, green, whole, scale);
            return src;
        }
    }
    if constexpr (D::kUnitBytes == 3 && Kernels::wide_cells_bgr24::present) {
        if (scale > 4) {
            const uint32_t left =
                Kernels::wide_cells_bgr24::fn(src, red, green, whole, scale, spare);
            if (left == 0) return src;
            return sum_cells<D, 0>(src, lut, red + whole - left, green + whole - left, left, scale);
        }
    }
    // 8-bit pixels at widths other than 4, unrolled by the width where the target has a kernel.
    if constexpr (std::is_same_v<D, Pal8> && Kernels::pal8_cells::present) {
        if (scale != 4) {
            Kernels::pal8_cells::fn(src, lut, red, green, whole, scale);
            return src;
        }
    }
    // 16-bit pixels whose channels are all shifted bit fields, at the cell widths the target has
    // kernels for.
    if constexpr (std::is_same_v<D, Masked16> && Kernels::cells_rgb16::present) {
        if (lut[kMaskShifts] != 0) {
            const uint32_t left =
                Kernels::cells_rgb16::fn(src, red, green, whole, scale, spare, lut + kMaskShifts);
            red += whole - left;
            green += whole - left;
            whole = left;
        }
    }
    // Boxes 4 pixels wide, the common case for photographs: 24- and 32-bit ones four cells at a
    // time through the vector unit where the target has one, the rest through a loop of their
    // own.
    using Cells4 =
        std::conditional_t<D::kUnitBytes == 3, Kernels::cells4_bgr24,
                           std::conditional_t<D::kUnitBytes == 4, Kernels::cells4_bgrx32,
                                              kernel_slots::NoKernel<kernel_slots::Cells4Fn>>>;
    if constexpr (Cells4::present) {
        if (scale == 4) {
            const uint32_t left = Cells4::fn(src, red, green, whole);
            red += whole - left;
            green += whole - left;
            whole = left;
        }
    }
    if (scale == 4) return sum_cells<D, 4>(src, lut, red, green, whole, 4);
    // 8-bit cells of every other width went through the target's kernel above.
    if constexpr (std::is_same_v<D, Pal8> && Kernels::pal8_cells::present) return src;
    else
        return sum_cells<D, 0>(src, lut, red, green, whole, scale);
}

// Adds n pixels (n + count at most the cell's width) to the current cell of a packed band in
// registers, all but the last read wide, the last read wide when `last_wide`. Returns where the
// next pixel starts.
template <class D>
inline __attribute__((always_inline)) const uint8_t *sum_part_cell(const uint8_t *src,
                                                                   const uint32_t *lut, Box &box,
                                                                   uint32_t n, bool last_wide) {
    using Sums = CellSums<D>;
    Sums sums = box.lanes_of<Sums>(box.current_cell());
    sum_in_cell<D>(src, lut, sums, last_wide ? n : n - 1);
    if (!last_wide) sum_step<D, false>(src, lut, sums);
    box.store_lanes(box.current_cell(), sums);
    box.took_in_cell(n);
    return src;
}

// The box word of pixel `pos` of a row of 1- or 4-bit pixels.
template <class D> uint32_t grouped_pixel(const uint8_t *src, uint32_t pos, const uint32_t *lut) {
    return lut[D::index(src[pos / D::kGroup], pos % D::kGroup)];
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
using Pal4CellsFn = void (*)(const uint8_t *p, bool low, const uint32_t *units, CellLanes out,
                             uint32_t whole);
template <size_t... S>
constexpr std::array<Pal4CellsFn, sizeof...(S)> pal4_cell_loops(std::index_sequence<S...>) {
    return {sum_pal4_cells<static_cast<uint32_t>(S)>...};
}
template <class D>
constexpr auto kPal4CellLoops =
    pal4_cell_loops(std::make_index_sequence<Box::kMaxPackedScale + 1>());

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
    static_assert(Box::kMaxPackedScale <= 16);
    if (scale <= kBitGroup) return sum_pal1_windows<1>(src, bytes, pos, scale, lut, out, whole);
    if (kBitGroup == 8 || scale <= 2 * kBitGroup)
        return sum_pal1_windows<2>(src, bytes, pos, scale, lut, out, whole);
    if (scale <= 3 * kBitGroup) return sum_pal1_windows<3>(src, bytes, pos, scale, lut, out, whole);
    return sum_pal1_windows<4>(src, bytes, pos, scale, lut, out, whole);
}

// Sums `whole` cells of a packed band of 1- or 4-bit pixels from pixel `pos` of the `bytes`
// bytes at src, through the tables of lanes of groups of their pixels; returns the cells summed.
// Cells of an even width of 4-bit pixels from a low pixel, which only run-length images give,
// are left to the caller where the target has no kernel for them.
template <class D>
uint32_t sum_grouped_cells(const uint8_t *src, uint32_t bytes, uint32_t pos, const uint32_t *lut,
                           Box &box, uint32_t whole) {
    const uint32_t scale = box.scale;
    const uint32_t *const units = lut + kUnitTable;
    int32_t *const red = box.red + box.current_cell();
    int32_t *const green = box.green + box.current_cell();
    if constexpr (D::kGroup == 8) {
        if constexpr (Kernels::pal1_cells::present)
            Kernels::pal1_cells::fn(src, bytes, pos, scale, lut[0], lut[1], units, red, green,
                                    whole);
        else
            sum_pal1_cells(src, bytes, pos, scale, lut, CellLanes{red, green}, whole);
    } else {
        if constexpr (Kernels::pal4_cells::present)
            Kernels::pal4_cells::fn(src + pos / 2, pos % 2 != 0, lut, units, red, green, whole,
                                    scale);
        else if (scale % 2 == 0 && pos % 2 != 0)
            return 0;
        else
            kPal4CellLoops<D>[scale](src + pos / 2, pos % 2 != 0, units, CellLanes{red, green},
                                     whole);
    }
    return whole;
}

// Adds n pixels (1 to what the current cell lacks) from pixel pos of the 1- or 4-bit pixels at
// src to the current cell of a packed band, in registers: 4-bit ones by the lanes of their whole
// bytes, and of a lone pixel's colour at either end.
template <class D>
void sum_grouped_part(const uint8_t *src, uint32_t pos, const uint32_t *lut, Box &box, uint32_t n) {
    if constexpr (D::kGroup == 2) {
        const uint32_t *const units = lut + kUnitTable;
        const uint32_t cell = box.current_cell();
        int32_t *const red = box.red + cell, *const green = box.green + cell;
        uint32_t br = static_cast<uint32_t>(*red), g = static_cast<uint32_t>(*green), left = n;
        auto lone = [&](uint32_t index) {
            const uint32_t v = lut[index];
            br += LaneSums::br_lanes(v);
            g += LaneSums::green_lanes(v);
        };
        const uint8_t *p = src + pos / 2;
        if (pos % 2 != 0) {
            lone(*p++ & 0x0Fu);
            --left;
        }
        for (; left >= 2; left -= 2, ++p) {
            br += units[2 * *p];
            g += units[2 * *p + 1];
        }
        if (left != 0) lone(*p >> 4);
        *red = static_cast<int32_t>(br);
        *green = static_cast<int32_t>(g);
    } else {
        LaneSums sums = box.lanes_of<LaneSums>(box.current_cell());
        for (const uint32_t end = pos + n; pos != end; ++pos)
            sums.add(grouped_pixel<D>(src, pos, lut));
        box.store_lanes(box.current_cell(), sums);
    }
    box.took_in_cell(n);
}

// Adds npix pixels (at least 1) from src into the box sums; pixels past a full row are dropped.
// In a packed band, whole cells are summed in registers and added to the planes once.
template <class D>
__attribute__((noinline)) void add_pixels(const uint8_t *src, uint32_t npix, const uint32_t *lut,
                                          Box &box) {
    constexpr uint32_t G = D::kGroup;
    uint32_t take = box.room();
    if (take > npix) take = npix;
    if (take == 0) return;
    if constexpr (G == 1) {
        if (box.packed()) {
            // Every pixel but the run's last may be read wide.
            const bool followed = take < npix;
            uint32_t wide = followed ? take : take - 1;
            if (box.pixels_in_cell() != 0 && wide != 0) {
                // Finishes a cell begun in an earlier call, in registers.
                const uint32_t lacks = box.scale - box.pixels_in_cell();
                const uint32_t n = wide < lacks ? wide : lacks;
                src = sum_part_cell<D>(src, lut, box, n, true);
                wide -= n;
                take -= n;
            }
            const uint32_t whole = wide / box.scale;
            if (whole != 0) {
                // Past the cells, the rest of the wide pixels and the byte a wide read takes.
                const uint32_t spare = (wide - whole * box.scale) * D::kUnitBytes + 1;
                src = sum_whole_cells<D>(src, lut, box, whole, spare);
                box.pass_cells(whole);
                take -= whole * box.scale;
            }
            // What is left lies in one cell.
            if (take != 0) {
                sum_part_cell<D>(src, lut, box, take, followed);
                return;
            }
        }
        for (uint32_t v[1]; take != 0; --take, src += D::kUnitBytes) {
            D::template unpack<BgrWord, false>(src, v, lut);
            box.add(v[0]);
        }
    } else {
        uint32_t pos = 0;
        if (box.packed()) {
            const uint32_t scale = box.scale;
            if (box.pixels_in_cell() != 0) {
                // Finishes a cell begun in an earlier call.
                const uint32_t lacks = scale - box.pixels_in_cell();
                pos = take < lacks ? take : lacks;
                sum_grouped_part<D>(src, 0, lut, box, pos);
                take -= pos;
            }
            // Runs within a cell, which run-length rows have many of, pass no pixel to the loops.
            uint32_t whole = 0;
            if (take >= scale)
                whole = sum_grouped_cells<D>(src, (npix + G - 1) / G, pos, lut, box, take / scale);
            pos += whole * scale;
            box.pass_cells(whole);
            take -= whole * scale;
            // The start of the last cell, and any cells the tables left, a cell at a time.
            for (uint32_t n; take != 0; take -= n, pos += n) {
                n = take < scale ? take : scale;
                sum_grouped_part<D>(src, pos, lut, box, n);
            }
            return;
        }
        for (; take != 0; --take, ++pos) box.add(grouped_pixel<D>(src, pos, lut));
    }
}

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
