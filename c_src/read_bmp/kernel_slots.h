// SPDX-License-Identifier: MIT
// The slots a target's kernels fill, as the function types its list (kernels.h) names them by.
//
// One contract for every slot: a kernel takes the leading part of the work it is given that it
// can do, does it, and returns how much it took (cells, pixels, bytes, as the slot says); the
// pointers it takes by reference move past that part. The caller then does the rest with its own
// loop, the same for every target. Each slot has a portable kernel (simd/portable/), which every
// target's list names where the target has no kernel of its own; a target's kernel gives the
// same bytes as its portable twin for what it takes (tests/slots_test.cpp holds them to it).
// A list names a kernel for every slot, so a kernel that is renamed or missing fails the build.
// docs/internals.md walks the pixel path and the slots, and how to add or replace a kernel.
#ifndef BMPDEC_KERNEL_SLOTS_H
#define BMPDEC_KERNEL_SLOTS_H

#include <stdint.h>

namespace bmpdec::kernel_slots {

// Box sums of a packed band (lanes.h): `count` cells cleared; the band's cells spread out into
// three planes divided by a power-of-two shift; `whole` cells of a depth's pixels `scale` wide
// summed from src onto the cells at red and green (`spare` bytes after them may be read too);
// `n` pixels of a part of a cell of 4-byte pixels into a cell's sums; `whole` cells of 1- or
// 4-bit pixels from pixel `pos` of the `bytes` bytes at src.
using ClearFn = uint32_t (*)(int32_t *cells, uint32_t count);
using SpreadFn = uint32_t (*)(int32_t *r, int32_t *g, int32_t *b, uint32_t cells, uint32_t shift);
using CellsFn = uint32_t (*)(const uint8_t *&src, const uint32_t *lut, int32_t *red, int32_t *green,
                             uint32_t whole, uint32_t scale, uint32_t spare);
template <class Sums> using PartFn = uint32_t (*)(const uint8_t *&src, uint32_t n, Sums &sums);
using GroupedCellsFn = uint32_t (*)(const uint8_t *src, uint32_t bytes, uint32_t pos,
                                    uint32_t scale, const uint32_t *lut, int32_t *red,
                                    int32_t *green, uint32_t whole);
// Rows: a packed band's cells averaged by a shift and written as RGB565 pixels; 5-5-5 pixels as
// RGB565, and 5-5-5 or 5-6-5 ones as RGB888 (to a word-aligned dst); 4-bit indices unpacked a byte each. And two
// whose every kernel takes all of its work, so says nothing: a pair of RGB565 pixels from two
// box words, and a fill of repeated pairs at least `bytes` long (up to 2 * kOverFill - 1 bytes
// past them written too, pixel_fill.h).
using WriteBandFn = uint32_t (*)(const int32_t *red, const int32_t *green, uint32_t cells,
                                 uint32_t shift, uint8_t *row);
using From555Fn = uint32_t (*)(const uint8_t *&src, uint8_t *&dst, uint32_t npix);
using PackPairFn = uint32_t (*)(uint32_t a, uint32_t b);
using FillFn = void (*)(uint8_t *dst, uint32_t bytes, uint32_t pair);
using NibblesFn = uint32_t (*)(const uint8_t *src, uint8_t *out, uint32_t bytes);
// Dithered rows of 8-bit palette indices as 2-byte pixels (RGB565, RGB555), eight at a time:
// each index's dither word in `words` plus the threshold word of its place among the eight
// (`thresholds`, from the first pixel's column on), masked to `levels` and folded (dither.cpp).
using DitherIndicesFn = uint32_t (*)(const uint8_t *&src, uint8_t *&dst, uint32_t npix,
                                     const uint32_t *words, const uint32_t *thresholds,
                                     uint32_t levels);
// Run-length codes (count, value) from `code` on while two bytes are left before `last`, runs of
// at most `left` pixels in all: runs of one colour into a packed band, whose position and current
// cell's sums held back (since the cell was last stored) RunCells carries; or runs written as
// 2-byte pixels from dst on, which moves past them. `code` is left at the first code not taken.
struct RunCells {
    int32_t *red, *green; // the current cell of each plane
    uint32_t scale;
    uint32_t in_cell; // pixels in the current cell
    uint32_t pending_br = 0, pending_g = 0;
};
using BandRunsFn = uint32_t (*)(const uint8_t *&code, const uint8_t *last, uint32_t left,
                                const uint32_t *colours, RunCells &cells);
using RowRunsFn = uint32_t (*)(const uint8_t *&code, const uint8_t *last, uint32_t left,
                               const uint32_t *colours, uint8_t *&dst);
// A dithered row of a packed band: cell i's channels averaged by `shift`, rounded to the
// nearest, each looked up in its column's tables, columns[i % 8]: red's and blue's level (of
// their width) and green's, by the average; the tables hold scaled_level (dither_levels.h) for
// the column's threshold eighth, which a kernel may compute instead. A row's columns start at
// its first cell.
struct DitherColumn {
    const uint8_t *red_blue, *green;
    uint32_t eighth;
};
using DitherBandFn = uint32_t (*)(const int32_t *red, const int32_t *green, uint32_t cells,
                                  uint32_t shift, const DitherColumn *columns, uint8_t *row);

// A list's entry for a slot: its kernel, and whether that is the portable one (for the test that
// shows each build's kernels).
template <class Fn, Fn F, bool Portable = false> struct Kernel {
    static constexpr Fn fn = F;
    static constexpr bool portable = Portable;
};
template <class Fn, Fn F> using PortableKernel = Kernel<Fn, F, true>;

} // namespace bmpdec::kernel_slots

#endif
