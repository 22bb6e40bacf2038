// SPDX-License-Identifier: MIT
// Which target kernels a build's row code uses: the SSE2 list on x86, the ARMv6 list on the
// ARM11 and on later 32-bit ARMs in ARM state (the ARMv7 build's library and tests are built
// for it), none in the portable build or on any other processor.
// A build that fell back to the portable loops, or took another target's, shows here.
#include "read_bmp/kernels.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

std::string used_kernels() {
    std::string used;
    for (const bmpdec::KernelUse &k : bmpdec::kKernelsUsed)
        if (k.used) used += (used.empty() ? "" : " ") + std::string(k.slot);
    return used;
}

// What this build's compiler flags call for, from the processor's own macros.
std::string expected_kernels() {
#if BMPDEC_PORTABLE
    return "";
#elif defined(__SSE2__)
    return "clear spread_shifted cells4_bgr24 cells4_bgrx32 wide_cells_bgr24 wide_cells_bgrx32 "
           "cells_rgb16 bgrx32_steps rgb565_from555 fill_over unpack_nibbles writes8 "
           "packed16_of_planes";
#elif defined(__ARM_FEATURE_SIMD32) && defined(__ARM_ARCH_ISA_ARM) && !defined(__thumb__)
    return std::string("write_band_rgb565 averages_bands cells_rgb16 pal8_cells pal1_cells "
                       "pal4_cells widen555 rgb888_from555 rgb888_from565 pack_rgb565_pair ") +
           (BMPDEC_ASM_HOLDS_13_REGISTERS ? "band_runs8 band_runs4 " : "") + "row_runs8 row_runs4";
#else
    return "";
#endif
}

TEST(Kernels, EachBuildUsesItsTargetsList) {
    const std::string used = used_kernels();
    std::cout << "kernels used: " << (used.empty() ? "none (portable loops)" : used) << "\n";
    RecordProperty("kernels", used);
    EXPECT_EQ(used, expected_kernels());
}

} // namespace
