// SPDX-License-Identifier: MIT
// The choice of kernels: one list per target, slot by slot (kernel_slots.h), each naming the
// target's kernel or the portable one (simd/portable/); build_settings.h picks the target. The
// row loops take `Kernels`, the list of the target built for. Besides its kernels a list makes
// three choices of path that only a target with the kernels for them takes: bands averaged
// straight into the row, RGB565 rows a pair of pixels a step, and RGB888 rows of 5-5-5 and 5-6-5
// pixels through their kernels rather than the table. docs/internals.md says how to add a kernel.
#ifndef BMPDEC_KERNELS_H
#define BMPDEC_KERNELS_H

#include "build_settings.h"
#include "kernel_slots.h"
#include "lanes.h"
#include "simd/portable/box_cells.h"
#include "simd/portable/row_writers.h"
#include "simd/portable/run_loops.h"

#if BMPDEC_TARGET == BMPDEC_TARGET_SSE2
#include "simd/sse2/box_cells.h"
#include "simd/sse2/row_writers.h"
#elif BMPDEC_TARGET == BMPDEC_TARGET_ARMV6
#include "simd/armv6/box_cells.h"
#include "simd/armv6/row_writers.h"
#include "simd/armv6/run_loops.h"
#endif

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

namespace ks = kernel_slots;
using kernel_slots::Kernel;
using kernel_slots::PortableKernel;
using PBox = PortableBoxCells;
using PRows = PortableRowWriters;
using PRuns = PortableRunLoops;

#if BMPDEC_TARGET == BMPDEC_TARGET_SSE2
// Exactly one of the three structs called Kernels is compiled, so the row loops can name a slot
// without knowing the target. Each alias passes its function as a template argument of the slot's
// pointer type, so a kernel with another signature fails to compile. The row_runs slots are
// portable loops but are given fill_over::fn, so here they fill through the SSE2 fill16s;
// fill_over must therefore be declared above them. They still count as portable in kKernelsUsed.
struct Kernels {
    static constexpr const char *kTarget = "sse2";
    using clear = Kernel<ks::ClearFn, &Sse2BoxCells::clear>;
    using spread_shifted = Kernel<ks::SpreadFn, &Sse2BoxCells::spread_shifted>;
    using cells_bgr24 = Kernel<ks::CellsFn, &Sse2BoxCells::cells_bgr24>;
    using cells_bgrx32 = Kernel<ks::CellsFn, &Sse2BoxCells::cells_bgrx32>;
    using cells_rgb16 = Kernel<ks::CellsFn, &Sse2BoxCells::cells_rgb16>;
    using cells_pal8 = PortableKernel<ks::CellsFn, &PBox::cells<Pal8>>;
    using bgrx32_steps = Kernel<ks::PartFn<LaneSums>, &Sse2BoxCells::bgrx32_steps>;
    using pal1_cells = PortableKernel<ks::GroupedCellsFn, &PBox::pal1_cells>;
    using pal4_cells = PortableKernel<ks::GroupedCellsFn, &PBox::pal4_cells>;
    using write_band_rgb565 = PortableKernel<ks::WriteBandFn, &PRows::write_band_rgb565>;
    using rgb565_from555 = Kernel<ks::From555Fn, &Sse2RowWriters::rgb565_from555>;
    using rgb888_from555 = PortableKernel<ks::From555Fn, &PRows::rgb888_from555>;
    using rgb888_from565 = PortableKernel<ks::From555Fn, &PRows::rgb888_from565>;
    using pack_rgb565_pair = PortableKernel<ks::PackPairFn, &PRows::pack_rgb565_pair>;
    using fill_over = Kernel<ks::FillFn, &Sse2RowWriters::fill16s>;
    using unpack_nibbles = Kernel<ks::NibblesFn, &Sse2RowWriters::unpack_nibbles16s>;
    using dither_pal8 = Kernel<ks::DitherIndicesFn, &Sse2RowWriters::dither_pal8>;
    using band_runs8 = PortableKernel<ks::BandRunsFn, &PRuns::band_runs<false>>;
    using band_runs4 = PortableKernel<ks::BandRunsFn, &PRuns::band_runs<true>>;
    using row_runs8 = PortableKernel<ks::RowRunsFn, &PRuns::row_runs<false, fill_over::fn>>;
    using row_runs4 = PortableKernel<ks::RowRunsFn, &PRuns::row_runs<true, fill_over::fn>>;
    // Templates over pixel sizes and formats: rows of 3- and 4-byte pixels eight at a time,
    // and planes to 2-byte pixels eight cells at a time.
    template <uint32_t U, uint32_t B>
    static constexpr bool kWrites8 = Sse2RowWriters::kWrites8<U, B>;
    // src and dst are references, so both move past the pixels taken and the caller resumes from
    // them; the return value says how many of npix are done.
    template <uint32_t U, uint32_t B>
    static uint32_t write8s(const uint8_t *&src, uint8_t *&dst, uint32_t npix) {
        // The test is made at compile time and the branch not chosen is never instantiated, so
        // Sse2RowWriters::write8s need only exist for the pairs its kWrites8 accepts. Any other
        // pair falls to the portable loop.
        if constexpr (kWrites8<U, B>) return Sse2RowWriters::write8s<U, B>(src, dst, npix);
        else
            return PRows::write8s<U, B>(src, dst, npix);
    }
    // A plain flag, because a function template cannot be wrapped in Kernel and so has no
    // `portable` member for kKernelsUsed to read. It has to be kept in step with the function
    // below by hand.
    static constexpr bool kPacked16OfPlanes = true;
    template <class F>
    static uint32_t packed16_of_planes(const int32_t *r, const int32_t *g, const int32_t *b,
                                       uint8_t *row, uint32_t n) {
        // The plane and row pointers are passed by value, so unlike write8s nothing moves for the
        // caller, who has to step on by the returned count before doing the rest.
        return Sse2RowWriters::packed16_of_planes8s<F>(r, g, b, row, n);
    }
    // Set by hand like kPacked16OfPlanes: true because dither_band below goes to a target kernel.
    static constexpr bool kDithersBands = true;
    template <class F>
    static uint32_t dither_band(const int32_t *red, const int32_t *green, uint32_t cells,
                                uint32_t shift, const ks::DitherColumn *columns, uint8_t *row) {
        // This kernel works the levels out from each column's eighth instead of reading the
        // tables, so it has to agree with scaled_level. For a 5-bit channel, average 100 has place
        // (100 * 249 + 126) >> 8 = 97, giving level 12 for eighths 0 to 6 and 13 for eighth 7;
        // average 99 is the bit copy of level 12 and gives 12 for every eighth.
        return Sse2RowWriters::dither_band8s<F>(red, green, cells, shift, columns, row);
    }
    // These go with the slots above: write_band_rgb565, pack_rgb565_pair and the two rgb888 slots
    // are all portable in this list, so none of the three paths has a target kernel behind it.
    static constexpr bool kAveragesBands = false, kPairsOfRgb565 = false,
                          kRgb888From16BitRows = false;
};
#elif BMPDEC_TARGET == BMPDEC_TARGET_ARMV6
// The band_runs slots depend on a second setting: the ARMv6 loops are named only where
// BMPDEC_ASM_HOLDS_13_REGISTERS is nonzero, and the portable ones otherwise, so both forms must
// keep giving the same bytes. The row_runs kernels take no fill function, unlike the portable
// ones, so changing fill_over in this list does not reach them.
struct Kernels {
    static constexpr const char *kTarget = "armv6";
    using clear = PortableKernel<ks::ClearFn, &PBox::clear>;
    using spread_shifted = PortableKernel<ks::SpreadFn, &PBox::spread_shifted>;
    using cells_bgr24 = PortableKernel<ks::CellsFn, &PBox::cells<Bgr24>>;
    using cells_bgrx32 = PortableKernel<ks::CellsFn, &PBox::cells<Bgrx32>>;
    using cells_rgb16 = Kernel<ks::CellsFn, &Armv6BoxCells::cells_rgb16>;
    using cells_pal8 = Kernel<ks::CellsFn, &Armv6BoxCells::cells_pal8>;
    using bgrx32_steps = PortableKernel<ks::PartFn<LaneSums>, &PBox::bgrx32_steps<LaneSums>>;
    using pal1_cells = Kernel<ks::GroupedCellsFn, &Armv6BoxCells::pal1_cells>;
    using pal4_cells = Kernel<ks::GroupedCellsFn, &Armv6BoxCells::pal4_cells>;
    using write_band_rgb565 = Kernel<ks::WriteBandFn, &Armv6RowWriters::write_band_rgb565>;
    using rgb565_from555 = Kernel<ks::From555Fn, &Armv6RowWriters::rgb565_from555>;
    using rgb888_from555 = Kernel<ks::From555Fn, &Armv6RowWriters::rgb888_from555>;
    using rgb888_from565 = Kernel<ks::From555Fn, &Armv6RowWriters::rgb888_from565>;
    using pack_rgb565_pair = Kernel<ks::PackPairFn, &Armv6RowWriters::pack_rgb565_pair>;
    using fill_over = PortableKernel<ks::FillFn, &PRows::fill_over>;
    using unpack_nibbles = PortableKernel<ks::NibblesFn, &PRows::unpack_nibbles>;
    using dither_pal8 = PortableKernel<ks::DitherIndicesFn, &PRows::dither_pal8>;
#if BMPDEC_ASM_HOLDS_13_REGISTERS
    using band_runs8 = Kernel<ks::BandRunsFn, &Armv6RunLoops::sum_code_runs<false>>;
    using band_runs4 = Kernel<ks::BandRunsFn, &Armv6RunLoops::sum_code_runs<true>>;
#else
    using band_runs8 = PortableKernel<ks::BandRunsFn, &PRuns::band_runs<false>>;
    using band_runs4 = PortableKernel<ks::BandRunsFn, &PRuns::band_runs<true>>;
#endif
    using row_runs8 = Kernel<ks::RowRunsFn, &Armv6RunLoops::row_runs<false>>;
    using row_runs4 = Kernel<ks::RowRunsFn, &Armv6RunLoops::row_runs<true>>;
    // False for every pair, so the "writes8" entry of kKernelsUsed is false too; write8s below
    // still works for callers, through the portable loop.
    template <uint32_t U, uint32_t B> static constexpr bool kWrites8 = false;
    template <uint32_t U, uint32_t B>
    static uint32_t write8s(const uint8_t *&src, uint8_t *&dst, uint32_t npix) {
        return PRows::write8s<U, B>(src, dst, npix);
    }
    // False because the function below forwards to the portable pixels_of_planes, which keeps the
    // slot callable with the same arguments on each target.
    static constexpr bool kPacked16OfPlanes = false;
    template <class F>
    static uint32_t packed16_of_planes(const int32_t *r, const int32_t *g, const int32_t *b,
                                       uint8_t *row, uint32_t n) {
        return PRows::pixels_of_planes<F>(r, g, b, row, n);
    }
    static constexpr bool kDithersBands = true;
    template <class F>
    static uint32_t dither_band(const int32_t *red, const int32_t *green, uint32_t cells,
                                uint32_t shift, const ks::DitherColumn *columns, uint8_t *row) {
        // Looks each average up in the column tables rather than computing the level, so the
        // tables must be filled before the call. Cell i uses columns[i % 8], so cell 10 reads
        // columns[2].
        return Armv6RowWriters::dither_band<F>(red, green, cells, shift, columns, row);
    }
    // All three are on because this list names ARMv6 kernels for write_band_rgb565,
    // pack_rgb565_pair, rgb888_from555 and rgb888_from565. Putting a portable kernel back in one
    // of those slots means looking at its flag again.
    static constexpr bool kAveragesBands = true, kPairsOfRgb565 = true, kRgb888From16BitRows = true;
};
#else
// The fallback for any BMPDEC_TARGET other than the two above, naming nothing from the simd/sse2
// or simd/armv6 headers, which are not included in this case. Every slot is portable and every
// flag false, so each entry of kKernelsUsed is false. As in the SSE2 list, fill_over has to come
// before the row_runs slots that use its fn.
struct Kernels {
    static constexpr const char *kTarget = "portable";
    using clear = PortableKernel<ks::ClearFn, &PBox::clear>;
    using spread_shifted = PortableKernel<ks::SpreadFn, &PBox::spread_shifted>;
    using cells_bgr24 = PortableKernel<ks::CellsFn, &PBox::cells<Bgr24>>;
    using cells_bgrx32 = PortableKernel<ks::CellsFn, &PBox::cells<Bgrx32>>;
    using cells_rgb16 = PortableKernel<ks::CellsFn, &PBox::cells<Masked16>>;
    using cells_pal8 = PortableKernel<ks::CellsFn, &PBox::cells<Pal8>>;
    using bgrx32_steps = PortableKernel<ks::PartFn<LaneSums>, &PBox::bgrx32_steps<LaneSums>>;
    using pal1_cells = PortableKernel<ks::GroupedCellsFn, &PBox::pal1_cells>;
    using pal4_cells = PortableKernel<ks::GroupedCellsFn, &PBox::pal4_cells>;
    using write_band_rgb565 = PortableKernel<ks::WriteBandFn, &PRows::write_band_rgb565>;
    using rgb565_from555 = PortableKernel<ks::From555Fn, &PRows::rgb565_from555>;
    using rgb888_from555 = PortableKernel<ks::From555Fn, &PRows::rgb888_from555>;
    using rgb888_from565 = PortableKernel<ks::From555Fn, &PRows::rgb888_from565>;
    using pack_rgb565_pair = PortableKernel<ks::PackPairFn, &PRows::pack_rgb565_pair>;
    using fill_over = PortableKernel<ks::FillFn, &PRows::fill_over>;
    using unpack_nibbles = PortableKernel<ks::NibblesFn, &PRows::unpack_nibbles>;
    using dither_pal8 = PortableKernel<ks::DitherIndicesFn, &PRows::dither_pal8>;
    using band_runs8 = PortableKernel<ks::BandRunsFn, &PRuns::band_runs<false>>;
    using band_runs4 = PortableKernel<ks::BandRunsFn, &PRuns::band_runs<true>>;
    using row_runs8 = PortableKernel<ks::RowRunsFn, &PRuns::row_runs<false, fill_over::fn>>;
    using row_runs4 = PortableKernel<ks::RowRunsFn, &PRuns::row_runs<true, fill_over::fn>>;
    template <uint32_t U, uint32_t B> static constexpr bool kWrites8 = false;
    template <uint32_t U, uint32_t B>
    static uint32_t write8s(const uint8_t *&src, uint8_t *&dst, uint32_t npix) {
        return PRows::write8s<U, B>(src, dst, npix);
    }
    // The same forwarding as in the ARMv6 list: the flag reports no target kernel, yet the
    // function can still be called.
    static constexpr bool kPacked16OfPlanes = false;
    template <class F>
    static uint32_t packed16_of_planes(const int32_t *r, const int32_t *g, const int32_t *b,
                                       uint8_t *row, uint32_t n) {
        return PRows::pixels_of_planes<F>(r, g, b, row, n);
    }
    // The one template flag that differs from the ARMv6 list, which has a dither_band of its own.
    static constexpr bool kDithersBands = false;
    template <class F>
    static uint32_t dither_band(const int32_t *red, const int32_t *green, uint32_t cells,
                                uint32_t shift, const ks::DitherColumn *columns, uint8_t *row) {
        // The portable twin, whose bytes a target's dither_band must match for the cells it takes.
        // Cells are counted from the first one passed, so a call that starts 12 cells into a row
        // needs its columns to start from the fifth, 12 % 8 being 4.
        return PRows::dither_band<F>(red, green, cells, shift, columns, row);
    }
    static constexpr bool kAveragesBands = false, kPairsOfRgb565 = false,
                          kRgb888From16BitRows = false;
};
#endif

// The slots a build fills with a target's kernel rather than the portable one, and the paths it
// takes, for the test that shows each build's kernels.
struct KernelUse {
    const char *slot;
    // True for a slot filled by the target's own kernel, or for a path that is switched on.
    bool target;
};
// Written by hand, so a slot added to the lists shows up here only once it is given an entry.
// Kernel slots negate `portable`, while templates and paths give their flags directly. "writes8"
// asks about three pairs only and is true if any one of them has a kernel, so it does not tell
// which.
constexpr KernelUse kKernelsUsed[] = {
    {"clear", !Kernels::clear::portable},
    {"spread_shifted", !Kernels::spread_shifted::portable},
    {"cells_bgr24", !Kernels::cells_bgr24::portable},
    {"cells_bgrx32", !Kernels::cells_bgrx32::portable},
    {"cells_rgb16", !Kernels::cells_rgb16::portable},
    {"cells_pal8", !Kernels::cells_pal8::portable},
    {"bgrx32_steps", !Kernels::bgrx32_steps::portable},
    {"pal1_cells", !Kernels::pal1_cells::portable},
    {"pal4_cells", !Kernels::pal4_cells::portable},
    {"write_band_rgb565", !Kernels::write_band_rgb565::portable},
    {"rgb565_from555", !Kernels::rgb565_from555::portable},
    {"rgb888_from555", !Kernels::rgb888_from555::portable},
    {"rgb888_from565", !Kernels::rgb888_from565::portable},
    {"pack_rgb565_pair", !Kernels::pack_rgb565_pair::portable},
    {"fill_over", !Kernels::fill_over::portable},
    {"unpack_nibbles", !Kernels::unpack_nibbles::portable},
    {"dither_pal8", !Kernels::dither_pal8::portable},
    {"band_runs8", !Kernels::band_runs8::portable},
    {"band_runs4", !Kernels::band_runs4::portable},
    {"row_runs8", !Kernels::row_runs8::portable},
    {"row_runs4", !Kernels::row_runs4::portable},
    {"writes8", Kernels::kWrites8<3, 2> || Kernels::kWrites8<4, 2> || Kernels::kWrites8<4, 4>},
    {"packed16_of_planes", Kernels::kPacked16OfPlanes},
    {"dither_band", Kernels::kDithersBands},
    {"averages_bands", Kernels::kAveragesBands},
    {"pairs_of_rgb565", Kernels::kPairsOfRgb565},
    {"rgb888_from16bit_rows", Kernels::kRgb888From16BitRows},
};

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
