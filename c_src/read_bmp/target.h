// SPDX-License-Identifier: MIT
// The one switch over targets. Kernels of a target live in its own file and are plugged into the
// portable row loops through `Target`: a loop uses a kernel where Target has it. BMPDEC_PORTABLE
// forces the portable code everywhere.
#ifndef BMPDEC_TARGET_H
#define BMPDEC_TARGET_H

#include <stdint.h>

#ifndef BMPDEC_PORTABLE
#define BMPDEC_PORTABLE 0
#endif

// ARMv6 (ARM11): the device's processor.
#if defined(__ARM_ARCH_6__) || defined(__ARM_ARCH_6K__) || defined(__ARM_ARCH_6KZ__) ||            \
    defined(__ARM_ARCH_6Z__)
#define BMPDEC_ARMV6 1
#else
#define BMPDEC_ARMV6 0
#endif

// Files of code that runs once per image (headers, checks, tables) start their code with this:
// the ARMv6 library, which has a size limit, builds them for size.
#if BMPDEC_ARMV6
#define BMPDEC_SIZE_FIRST_FILE _Pragma("GCC optimize(\"Os\")")
#else
#define BMPDEC_SIZE_FIRST_FILE
#endif

// Hosts whose adds take a memory operand add a cell's sums onto the planes; elsewhere the sums
// go on from the planes' in registers, which saves a load and a store a cell.
#if defined(__x86_64__) || defined(__i386__)
#define BMPDEC_ADDS_TO_MEMORY 1
#else
#define BMPDEC_ADDS_TO_MEMORY 0
#endif

// The row code's inline functions go in a namespace of their target's own, so that code built
// for another target (a test, the portable build) never shares one of them by name.
#if !BMPDEC_PORTABLE && defined(__SSE2__)
#define BMPDEC_TARGET_NAMESPACE sse2
#include "simd_sse2.h"
namespace bmpdec::inline sse2 {
using Target = Sse2Target;
}
#elif !BMPDEC_PORTABLE && BMPDEC_ARMV6 && defined(__ARM_FEATURE_SIMD32)
#define BMPDEC_TARGET_NAMESPACE armv6
#include "simd_armv6.h"
namespace bmpdec::inline armv6 {
using Target = Armv6Target;
}
#else
#define BMPDEC_TARGET_NAMESPACE portable
namespace bmpdec::inline portable {
struct PortableTarget {
    static constexpr bool kWritesPackedBands = false;
};
using Target = PortableTarget;
} // namespace bmpdec::inline portable
#endif

#endif
