// SPDX-License-Identifier: MIT
// The choice of kernels: one list per target, slot by slot (kernel_slots.h), each naming the
// target's kernel or nullptr where the portable loop serves; build_settings.h picks the target.
// The row loops take `Kernels`, the list of the target built for.
#ifndef BMPDEC_KERNELS_H
#define BMPDEC_KERNELS_H

#include "build_settings.h"
#include "kernel_slots.h"
#include "lanes.h"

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
using kernel_slots::NoKernel;

#if BMPDEC_TARGET == BMPDEC_TARGET_SSE2
struct Kernels {
    using LaneSums = PortableLaneSums;
    using clear = Kernel<ks::ClearFn, &Sse2BoxCells::clear4>;
    using spread_shifted = Kernel<ks::SpreadFn, &Sse2BoxCells::spread_shifted4>;
    using write_band_rgb565 = NoKernel<ks::WriteBandFn>;
    static constexpr bool kAveragesBands = false;
    using cells4_bgr24 = Kernel<ks::Cells4Fn, &Sse2BoxCells::sum_cells4_bgr24>;
    using cells4_bgrx32 = Kernel<ks::Cells4Fn, &Sse2BoxCells::sum_cells4_bgrx32>;
    using wide_cells_bgr24 = Kernel<ks::WideCells24Fn, &Sse2BoxCells::sum_wide_cells_bgr24>;
    using wide_cells_bgrx32 = Kernel<ks::WideCells32Fn, &Sse2BoxCells::sum_wide_cells_bgrx32>;
    using cells_rgb16 = Kernel<ks::Cells16Fn, &Sse2BoxCells::sum_cells_rgb16>;
    using pal8_cells = NoKernel<ks::Pal8CellsFn>;
    using pal1_cells = NoKernel<ks::Pal1CellsFn>;
    using pal4_cells = NoKernel<ks::Pal4CellsFn>;
    using bgrx32_steps = Kernel<ks::Bgrx32StepsFn, &Sse2BoxCells::sum_bgrx32_steps>;
    using widen555 = NoKernel<ks::Widen555Fn>;
    using rgb888_from555 = NoKernel<ks::Rgb888From555Fn>;
    using rgb888_from565 = NoKernel<ks::Rgb888From555Fn>;
    using rgb565_from555 = Kernel<ks::From555Fn, &Sse2RowWriters::rgb565_from555_8s>;
    using pack_rgb565_pair = NoKernel<ks::PackPairFn>;
    using fill_over = Kernel<ks::FillFn, &Sse2RowWriters::fill16s>;
    using unpack_nibbles = Kernel<ks::NibblesFn, &Sse2RowWriters::unpack_nibbles16s>;
    using band_runs8 = NoKernel<ks::BandRunsFn>;
    using band_runs4 = NoKernel<ks::BandRunsFn>;
    using row_runs8 = NoKernel<ks::RowRunsFn>;
    using row_runs4 = NoKernel<ks::RowRunsFn>;
    // Templates over pixel sizes and formats: rows of 3- and 4-byte pixels eight at a time,
    // and planes to 2-byte pixels eight cells at a time.
    template <uint32_t U, uint32_t B> static constexpr bool kWrites8 = Sse2RowWriters::kWrites8<U, B>;
    template <uint32_t U, uint32_t B>
    static void write8s(const uint8_t *&src, uint8_t *&dst, uint32_t &npix) {
        Sse2RowWriters::write8s<U, B>(src, dst, npix);
    }
    template <class F>
    static uint32_t packed16_of_planes(const int32_t *r, const int32_t *g, const int32_t *b,
                                       uint8_t *row, uint32_t n) {
        return Sse2RowWriters::packed16_of_planes8s<F>(r, g, b, row, n);
    }
    static constexpr bool kPacked16OfPlanes = true;
};
#elif BMPDEC_TARGET == BMPDEC_TARGET_ARMV6
struct Kernels {
    using LaneSums = Armv6LaneSums;
    using clear = NoKernel<ks::ClearFn>;
    using spread_shifted = NoKernel<ks::SpreadFn>;
    using write_band_rgb565 = Kernel<ks::WriteBandFn, &Armv6RowWriters::write_rgb565_shifted>;
    static constexpr bool kAveragesBands = true;
    using cells4_bgr24 = NoKernel<ks::Cells4Fn>;
    using cells4_bgrx32 = NoKernel<ks::Cells4Fn>;
    using wide_cells_bgr24 = NoKernel<ks::WideCells24Fn>;
    using wide_cells_bgrx32 = NoKernel<ks::WideCells32Fn>;
    using cells_rgb16 = Kernel<ks::Cells16Fn, &Armv6BoxCells::sum_cells_rgb16>;
    using pal8_cells = Kernel<ks::Pal8CellsFn, &Armv6BoxCells::sum_pal8_cells>;
    using pal1_cells = Kernel<ks::Pal1CellsFn, &Armv6BoxCells::sum_pal1_cells>;
    using pal4_cells = Kernel<ks::Pal4CellsFn, &Armv6BoxCells::sum_pal4_cells>;
    using bgrx32_steps = NoKernel<ks::Bgrx32StepsFn>;
    using widen555 = Kernel<ks::Widen555Fn, &Armv6RowWriters::widen555>;
    using rgb888_from555 = Kernel<ks::Rgb888From555Fn, &Armv6RowWriters::rgb888_from555>;
    using rgb888_from565 = Kernel<ks::Rgb888From555Fn, &Armv6RowWriters::rgb888_from565>;
    using rgb565_from555 = NoKernel<ks::From555Fn>;
    using pack_rgb565_pair = Kernel<ks::PackPairFn, &Armv6RowWriters::pack_rgb565_pair>;
    using fill_over = NoKernel<ks::FillFn>;
    using unpack_nibbles = NoKernel<ks::NibblesFn>;
#if BMPDEC_ASM_HOLDS_13_REGISTERS
    using band_runs8 = Kernel<ks::BandRunsFn, &Armv6RunLoops::sum_code_runs<false>>;
    using band_runs4 = Kernel<ks::BandRunsFn, &Armv6RunLoops::sum_code_runs<true>>;
#else
    using band_runs8 = NoKernel<ks::BandRunsFn>;
    using band_runs4 = NoKernel<ks::BandRunsFn>;
#endif
    using row_runs8 = Kernel<ks::RowRunsFn, &Armv6RunLoops::fill_code_runs<false>>;
    using row_runs4 = Kernel<ks::RowRunsFn, &Armv6RunLoops::fill_code_runs<true>>;
    template <uint32_t U, uint32_t B> static constexpr bool kWrites8 = false;
    template <uint32_t U, uint32_t B>
    static void write8s(const uint8_t *&src, uint8_t *&dst, uint32_t &npix) = delete;
    template <class F>
    static uint32_t packed16_of_planes(const int32_t *r, const int32_t *g, const int32_t *b,
                                       uint8_t *row, uint32_t n) = delete;
    static constexpr bool kPacked16OfPlanes = false;
};
#else
struct Kernels {
    using LaneSums = PortableLaneSums;
    using clear = NoKernel<ks::ClearFn>;
    using spread_shifted = NoKernel<ks::SpreadFn>;
    using write_band_rgb565 = NoKernel<ks::WriteBandFn>;
    static constexpr bool kAveragesBands = false;
    using cells4_bgr24 = NoKernel<ks::Cells4Fn>;
    using cells4_bgrx32 = NoKernel<ks::Cells4Fn>;
    using wide_cells_bgr24 = NoKernel<ks::WideCells24Fn>;
    using wide_cells_bgrx32 = NoKernel<ks::WideCells32Fn>;
    using cells_rgb16 = NoKernel<ks::Cells16Fn>;
    using pal8_cells = NoKernel<ks::Pal8CellsFn>;
    using pal1_cells = NoKernel<ks::Pal1CellsFn>;
    using pal4_cells = NoKernel<ks::Pal4CellsFn>;
    using bgrx32_steps = NoKernel<ks::Bgrx32StepsFn>;
    using widen555 = NoKernel<ks::Widen555Fn>;
    using rgb888_from555 = NoKernel<ks::Rgb888From555Fn>;
    using rgb888_from565 = NoKernel<ks::Rgb888From555Fn>;
    using rgb565_from555 = NoKernel<ks::From555Fn>;
    using pack_rgb565_pair = NoKernel<ks::PackPairFn>;
    using fill_over = NoKernel<ks::FillFn>;
    using unpack_nibbles = NoKernel<ks::NibblesFn>;
    using band_runs8 = NoKernel<ks::BandRunsFn>;
    using band_runs4 = NoKernel<ks::BandRunsFn>;
    using row_runs8 = NoKernel<ks::RowRunsFn>;
    using row_runs4 = NoKernel<ks::RowRunsFn>;
    template <uint32_t U, uint32_t B> static constexpr bool kWrites8 = false;
    template <uint32_t U, uint32_t B>
    static void write8s(const uint8_t *&src, uint8_t *&dst, uint32_t &npix) = delete;
    template <class F>
    static uint32_t packed16_of_planes(const int32_t *r, const int32_t *g, const int32_t *b,
                                       uint8_t *row, uint32_t n) = delete;
    static constexpr bool kPacked16OfPlanes = false;
};
#endif

using LaneSums = Kernels::LaneSums;

// The names of the slots a list fills, for the test that shows each build's kernels.
struct KernelUse {
    const char *slot;
    bool used;
};
constexpr KernelUse kKernelsUsed[] = {
    {"clear", Kernels::clear::present},
    {"spread_shifted", Kernels::spread_shifted::present},
    {"write_band_rgb565", Kernels::write_band_rgb565::present},
    {"averages_bands", Kernels::kAveragesBands},
    {"cells4_bgr24", Kernels::cells4_bgr24::present},
    {"cells4_bgrx32", Kernels::cells4_bgrx32::present},
    {"wide_cells_bgr24", Kernels::wide_cells_bgr24::present},
    {"wide_cells_bgrx32", Kernels::wide_cells_bgrx32::present},
    {"cells_rgb16", Kernels::cells_rgb16::present},
    {"pal8_cells", Kernels::pal8_cells::present},
    {"pal1_cells", Kernels::pal1_cells::present},
    {"pal4_cells", Kernels::pal4_cells::present},
    {"bgrx32_steps", Kernels::bgrx32_steps::present},
    {"widen555", Kernels::widen555::present},
    {"rgb888_from555", Kernels::rgb888_from555::present},
    {"rgb888_from565", Kernels::rgb888_from565::present},
    {"rgb565_from555", Kernels::rgb565_from555::present},
    {"pack_rgb565_pair", Kernels::pack_rgb565_pair::present},
    {"fill_over", Kernels::fill_over::present},
    {"unpack_nibbles", Kernels::unpack_nibbles::present},
    {"band_runs8", Kernels::band_runs8::present},
    {"band_runs4", Kernels::band_runs4::present},
    {"row_runs8", Kernels::row_runs8::present},
    {"row_runs4", Kernels::row_runs4::present},
    {"writes8", Kernels::kWrites8<3, 2> || Kernels::kWrites8<4, 2> || Kernels::kWrites8<4, 4>},
    {"packed16_of_planes", Kernels::kPacked16OfPlanes},
};

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
