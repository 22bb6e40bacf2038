// SPDX-License-Identifier: MIT
// Which target's kernels a build's row code uses: the SSE2 list on x86, the ARMv6 list on the
// ARM11 and on later 32-bit ARMs in ARM state (the ARMv7 build's library and tests are built for
// it), the portable one in the portable build or on any other processor. A build that fell back
// to the portable loops, or took another target's, shows here.
#include "read_bmp/kernels.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

// The target this build's compiler flags call for, from the processor's own macros.
std::string expected_target() {
#if BMPDEC_PORTABLE
    return "portable";
#elif defined(__SSE2__)
    return "sse2";
#elif defined(__ARM_FEATURE_SIMD32) && defined(__ARM_ARCH_ISA_ARM) && !defined(__thumb__)
    return "armv6";
#else
    return "portable";
#endif
}

TEST(Kernels, EachBuildUsesItsTargetsList) {
    std::string used;
    for (const bmpdec::KernelUse &k : bmpdec::kKernelsUsed)
        if (k.target) used += (used.empty() ? "" : " ") + std::string(k.slot);
    std::cout << "kernels: " << bmpdec::Kernels::kTarget << " list, target kernels in "
              << (used.empty() ? "no slot" : used) << "\n";
    RecordProperty("kernels", used);
    EXPECT_EQ(std::string(bmpdec::Kernels::kTarget), expected_target());
    // A target's list names kernels of its own; the portable list names none.
    EXPECT_EQ(used.empty(), expected_target() == "portable") << used;
}

} // namespace
