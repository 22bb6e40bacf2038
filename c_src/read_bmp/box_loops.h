// SPDX-License-Identifier: MIT
// The box-sum loops: a source depth's pixels added into the box sums of a band, whole cells
// in registers through the target's kernels where it has them.
#ifndef BMPDEC_BOX_LOOPS_H
#define BMPDEC_BOX_LOOPS_H

#include "box.h"
#include "kernels.h"
#include "pixel_tables.h"
#include "source_depths.h"

#include <stdint.h>
#include <type_traits>

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

// n pixels of one cell, every one read wide, into sums: 4-byte pixels through the target's
// kernel for them, the rest step by step.
template <class D, class Sums>
inline __attribute__((always_inline)) void sum_in_cell(const uint8_t *&src, const uint32_t *lut,
                                                       Sums &sums, uint32_t n) {
    if constexpr (D::kUnitBytes == 4) n -= Kernels::bgrx32_steps::fn(src, n, sums);
    sum_steps<D>(src, lut, sums, n);
}

// The slot of whole cells of a source depth of whole-byte pixels.
template <class D>
using WholeCells = std::conditional_t<
    std::is_same_v<D, Pal8>, Kernels::cells_pal8,
    std::conditional_t<
        std::is_same_v<D, Masked16>, Kernels::cells_rgb16,
        std::conditional_t<std::is_same_v<D, Bgr24>, Kernels::cells_bgr24, Kernels::cells_bgrx32>>>;

// Sums `whole` cells of a packed band in registers, every pixel read wide, through the target's
// kernel for the depth, the cells it leaves through the portable one; `spare` bytes after the
// cells may be read too. Returns where the next pixel starts.
template <class D>
const uint8_t *sum_whole_cells(const uint8_t *src, const uint32_t *lut, const Box &box,
                               uint32_t whole, uint32_t spare) {
    int32_t *const red = box.red + box.current_cell(), *const green =
                                                           box.green + box.current_cell();
    const uint32_t scale = box.scale;
    const uint32_t done = WholeCells<D>::fn(src, lut, red, green, whole, scale, spare);
    if (done != whole)
        PortableBoxCells::cells<D>(src, lut, red + done, green + done, whole - done, scale, spare);
    return src;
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

// Sums `whole` cells of a packed band of 1- or 4-bit pixels from pixel `pos` of the `bytes`
// bytes at src, through the target's kernel for the depth; returns the cells summed, which the
// caller goes on from.
template <class D>
uint32_t sum_grouped_cells(const uint8_t *src, uint32_t bytes, uint32_t pos, const uint32_t *lut,
                           Box &box, uint32_t whole) {
    using Cells = std::conditional_t<D::kGroup == 8, Kernels::pal1_cells, Kernels::pal4_cells>;
    return Cells::fn(src, bytes, pos, box.scale, lut, box.red + box.current_cell(),
                     box.green + box.current_cell(), whole);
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
