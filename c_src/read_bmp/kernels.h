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
#include "simd_sse2.h"
#elif BMPDEC_TARGET == BMPDEC_TARGET_ARMV6
#include "simd_armv6.h"
#endif

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

namespace ks = kernel_slots;
using kernel_slots::has;

#if BMPDEC_TARGET == BMPDEC_TARGET_SSE2
using Target = Sse2Target;
struct Kernels {
    using LaneSums = PortableLaneSums;
    static constexpr ks::ClearFn clear = &Sse2Target::clear4;
    static constexpr ks::SpreadFn spread_shifted = &Sse2Target::spread_shifted4;
    static constexpr ks::WriteBandFn write_band_rgb565 = nullptr;
    static constexpr bool kAveragesBands = false;
    static constexpr ks::Cells4Fn cells4_bgr24 = &Sse2Target::sum_cells4_bgr24;
    static constexpr ks::Cells4Fn cells4_bgrx32 = &Sse2Target::sum_cells4_bgrx32;
    static constexpr ks::WideCells24Fn wide_cells_bgr24 = &Sse2Target::sum_wide_cells_bgr24;
    static constexpr ks::WideCells32Fn wide_cells_bgrx32 = &Sse2Target::sum_wide_cells_bgrx32;
    static constexpr ks::Cells16Fn cells_rgb16 = &Sse2Target::sum_cells_rgb16;
    static constexpr ks::Pal8CellsFn pal8_cells = nullptr;
    static constexpr ks::Pal1CellsFn pal1_cells = nullptr;
    static constexpr ks::Pal4CellsFn pal4_cells = nullptr;
    static constexpr ks::Bgrx32StepsFn bgrx32_steps = &Sse2Target::sum_bgrx32_steps;
    static constexpr ks::Widen555Fn widen555 = nullptr;
    static constexpr ks::Rgb888From555Fn rgb888_from555 = nullptr;
    static constexpr ks::From555Fn rgb565_from555 = &Sse2Target::rgb565_from555_8s;
    static constexpr ks::PackPairFn pack_rgb565_pair = nullptr;
    static constexpr ks::FillFn fill_over = &Sse2Target::fill16s;
    static constexpr ks::NibblesFn unpack_nibbles = &Sse2Target::unpack_nibbles16s;
    // Templates over pixel sizes and formats: rows of 3- and 4-byte pixels eight at a time,
    // and planes to 2-byte pixels eight cells at a time.
    template <uint32_t U, uint32_t B> static constexpr bool kWrites8 = Sse2Target::kWrites8<U, B>;
    template <uint32_t U, uint32_t B>
    static void write8s(const uint8_t *&src, uint8_t *&dst, uint32_t &npix) {
        Sse2Target::write8s<U, B>(src, dst, npix);
    }
    template <class F>
    static uint32_t packed16_of_planes(const int32_t *r, const int32_t *g, const int32_t *b,
                                       uint8_t *row, uint32_t n) {
        return Sse2Target::packed16_of_planes8s<F>(r, g, b, row, n);
    }
    static constexpr bool kPacked16OfPlanes = true;
};
#elif BMPDEC_TARGET == BMPDEC_TARGET_ARMV6
using Target = Armv6Target;
struct Kernels {
    using LaneSums = Armv6LaneSums;
    static constexpr ks::ClearFn clear = nullptr;
    static constexpr ks::SpreadFn spread_shifted = nullptr;
    static constexpr ks::WriteBandFn write_band_rgb565 = &Armv6Target::write_rgb565_shifted;
    static constexpr bool kAveragesBands = true;
    static constexpr ks::Cells4Fn cells4_bgr24 = nullptr;
    static constexpr ks::Cells4Fn cells4_bgrx32 = nullptr;
    static constexpr ks::WideCells24Fn wide_cells_bgr24 = nullptr;
    static constexpr ks::WideCells32Fn wide_cells_bgrx32 = nullptr;
    static constexpr ks::Cells16Fn cells_rgb16 = &Armv6Target::sum_cells_rgb16;
    static constexpr ks::Pal8CellsFn pal8_cells = &Armv6Target::sum_pal8_cells;
    static constexpr ks::Pal1CellsFn pal1_cells = &Armv6Target::sum_pal1_cells;
    static constexpr ks::Pal4CellsFn pal4_cells = &Armv6Target::sum_pal4_cells;
    static constexpr ks::Bgrx32StepsFn bgrx32_steps = nullptr;
    static constexpr ks::Widen555Fn widen555 = &Armv6Target::widen555;
    static constexpr ks::Rgb888From555Fn rgb888_from555 = &Armv6Target::rgb888_from555;
    static constexpr ks::From555Fn rgb565_from555 = nullptr;
    static constexpr ks::PackPairFn pack_rgb565_pair = &Armv6Target::pack_rgb565_pair;
    static constexpr ks::FillFn fill_over = nullptr;
    static constexpr ks::NibblesFn unpack_nibbles = nullptr;
    template <uint32_t U, uint32_t B> static constexpr bool kWrites8 = false;
    template <uint32_t U, uint32_t B>
    static void write8s(const uint8_t *&src, uint8_t *&dst, uint32_t &npix) = delete;
    template <class F>
    static uint32_t packed16_of_planes(const int32_t *r, const int32_t *g, const int32_t *b,
                                       uint8_t *row, uint32_t n) = delete;
    static constexpr bool kPacked16OfPlanes = false;
};
#else
struct Target {};
struct Kernels {
    using LaneSums = PortableLaneSums;
    static constexpr ks::ClearFn clear = nullptr;
    static constexpr ks::SpreadFn spread_shifted = nullptr;
    static constexpr ks::WriteBandFn write_band_rgb565 = nullptr;
    static constexpr bool kAveragesBands = false;
    static constexpr ks::Cells4Fn cells4_bgr24 = nullptr;
    static constexpr ks::Cells4Fn cells4_bgrx32 = nullptr;
    static constexpr ks::WideCells24Fn wide_cells_bgr24 = nullptr;
    static constexpr ks::WideCells32Fn wide_cells_bgrx32 = nullptr;
    static constexpr ks::Cells16Fn cells_rgb16 = nullptr;
    static constexpr ks::Pal8CellsFn pal8_cells = nullptr;
    static constexpr ks::Pal1CellsFn pal1_cells = nullptr;
    static constexpr ks::Pal4CellsFn pal4_cells = nullptr;
    static constexpr ks::Bgrx32StepsFn bgrx32_steps = nullptr;
    static constexpr ks::Widen555Fn widen555 = nullptr;
    static constexpr ks::Rgb888From555Fn rgb888_from555 = nullptr;
    static constexpr ks::From555Fn rgb565_from555 = nullptr;
    static constexpr ks::PackPairFn pack_rgb565_pair = nullptr;
    static constexpr ks::FillFn fill_over = nullptr;
    static constexpr ks::NibblesFn unpack_nibbles = nullptr;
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
    {"clear", has(Kernels::clear)},
    {"spread_shifted", has(Kernels::spread_shifted)},
    {"write_band_rgb565", has(Kernels::write_band_rgb565)},
    {"averages_bands", Kernels::kAveragesBands},
    {"cells4_bgr24", has(Kernels::cells4_bgr24)},
    {"cells4_bgrx32", has(Kernels::cells4_bgrx32)},
    {"wide_cells_bgr24", has(Kernels::wide_cells_bgr24)},
    {"wide_cells_bgrx32", has(Kernels::wide_cells_bgrx32)},
    {"cells_rgb16", has(Kernels::cells_rgb16)},
    {"pal8_cells", has(Kernels::pal8_cells)},
    {"pal1_cells", has(Kernels::pal1_cells)},
    {"pal4_cells", has(Kernels::pal4_cells)},
    {"bgrx32_steps", has(Kernels::bgrx32_steps)},
    {"widen555", has(Kernels::widen555)},
    {"rgb888_from555", has(Kernels::rgb888_from555)},
    {"rgb565_from555", has(Kernels::rgb565_from555)},
    {"pack_rgb565_pair", has(Kernels::pack_rgb565_pair)},
    {"fill_over", has(Kernels::fill_over)},
    {"unpack_nibbles", has(Kernels::unpack_nibbles)},
    {"writes8", Kernels::kWrites8<3, 2> || Kernels::kWrites8<4, 2> || Kernels::kWrites8<4, 4>},
    {"packed16_of_planes", Kernels::kPacked16OfPlanes},
};

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
