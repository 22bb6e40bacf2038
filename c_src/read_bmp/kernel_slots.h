// SPDX-License-Identifier: MIT
// The slots a target's kernels fill, as the function types its list (kernels.h) names them by.
// A target's list gives every slot: Kernel<type, its kernel>, or NoKernel<type> (false for the
// templates) where the portable loop serves. Callers test the slot and call it through the list,
// so a kernel that is renamed or missing fails the build.
#ifndef BMPDEC_KERNEL_SLOTS_H
#define BMPDEC_KERNEL_SLOTS_H

#include <stdint.h>

namespace bmpdec::kernel_slots {

// Box sums of a packed band: planes cleared, spread out into three planes, and averaged and
// written as RGB565 pixels by a power-of-two shift; each returns the cells it did where the
// portable loop goes on after it.
using ClearFn = uint32_t (*)(int32_t *cells, uint32_t count);
using SpreadFn = uint32_t (*)(int32_t *r, int32_t *g, int32_t *b, uint32_t cells, uint32_t shift);
using WriteBandFn = void (*)(const int32_t *red, const int32_t *green, uint32_t cells,
                             uint32_t shift, uint8_t *row);
// Cells of a packed band: `whole` cells s wide from src onto the planes' cells.
using Cells4Fn = uint32_t (*)(const uint8_t *&src, int32_t *red, int32_t *green, uint32_t whole);
using WideCells24Fn = uint32_t (*)(const uint8_t *&src, int32_t *red, int32_t *green,
                                   uint32_t whole, uint32_t s, uint32_t spare);
using WideCells32Fn = uint32_t (*)(const uint8_t *&src, int32_t *red, int32_t *green,
                                   uint32_t whole, uint32_t s);
using Cells16Fn = uint32_t (*)(const uint8_t *&src, int32_t *red, int32_t *green, uint32_t whole,
                               uint32_t s, uint32_t spare, const uint32_t *shifts);
using Pal1CellsFn = void (*)(const uint8_t *src, uint32_t bytes, uint32_t pos, uint32_t scale,
                             uint32_t c0, uint32_t c1, const uint32_t *units, int32_t *red,
                             int32_t *green, uint32_t whole);
using Pal8CellsFn = void (*)(const uint8_t *&src, const uint32_t *colours, int32_t *red,
                             int32_t *green, uint32_t whole, uint32_t scale);
using Pal4CellsFn = void (*)(const uint8_t *p, bool low, const uint32_t *colours,
                             const uint32_t *units, int32_t *red, int32_t *green, uint32_t whole,
                             uint32_t s);
using Bgrx32StepsFn = void (*)(const uint8_t *&src, uint32_t &n, uint32_t &br, uint32_t &all);
// Rows: 5-5-5 pixels to RGB565, a pair at a time or many; 5-5-5 or 5-6-5 pixels to RGB888, four
// at a time to a word boundary; pairs of RGB565 pixels from two box words; a fill of repeated
// pairs; 4-bit indices unpacked a byte each.
using Widen555Fn = uint32_t (*)(uint32_t two_pixels);
using Rgb888From555Fn = void (*)(const uint8_t *src, uint8_t *dst, uint32_t quads);
using From555Fn = void (*)(const uint8_t *&src, uint8_t *&dst, uint32_t &npix);
using PackPairFn = uint32_t (*)(uint32_t a, uint32_t b);
using FillFn = void (*)(uint8_t *dst, uint32_t bytes, uint32_t pair);
using NibblesFn = uint32_t (*)(const uint8_t *src, uint8_t *out, uint32_t bytes);
// Run-length codes: runs of one colour into a packed band, whose position and current cell's
// sums held back (since the cell was last stored) RunCells carries; returns the pixels taken.
struct RunCells {
    int32_t *red, *green; // the current cell of each plane
    uint32_t scale;
    uint32_t in_cell; // pixels in the current cell
    uint32_t pending_br = 0, pending_g = 0;
};
using BandRunsFn = uint32_t (*)(const uint8_t *&code, const uint8_t *last, uint32_t left,
                                const uint32_t *colours, RunCells &cells);
// Run-length codes: runs written as 2-byte pixels from dst on, which moves past them.
using RowRunsFn = uint32_t (*)(const uint8_t *&code, const uint8_t *last, uint32_t left,
                               const uint32_t *colours, uint8_t *&dst);

// A list's entry for a slot: its kernel, or none (a null pointer of the slot's type, which the
// callers test by `present` before they call it). A plain bool, since comparing a kernel's
// address with null is no constant expression where null pointer checks are kept (UBSan).
template <class Fn, Fn F> struct Kernel {
    static constexpr bool present = true;
    static constexpr Fn fn = F;
};
template <class Fn> struct NoKernel {
    static constexpr bool present = false;
    static constexpr Fn fn = nullptr;
};

} // namespace bmpdec::kernel_slots

#endif
