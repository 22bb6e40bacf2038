// SPDX-License-Identifier: MIT
// Build settings: the target the row code is built for, chosen here once (kernels.h lists each
// target's kernels), and the choices that follow from the build. BMPDEC_PORTABLE forces the
// portable code everywhere.
#ifndef BMPDEC_BUILD_SETTINGS_H
#define BMPDEC_BUILD_SETTINGS_H

#ifndef BMPDEC_PORTABLE
#define BMPDEC_PORTABLE 0
#endif

// ARMv6 (ARM11), the device's processor, or a later 32-bit ARM built for ARM state (which
// cmake/arm-code.cmake chooses for a Thumb build): the ARMv6 kernels' assembly is ARM code.
#if defined(__ARM_FEATURE_SIMD32) && defined(__ARM_ARCH_ISA_ARM) && !defined(__thumb__)
#define BMPDEC_ARMV6 1
#else
#define BMPDEC_ARMV6 0
#endif

#define BMPDEC_TARGET_PORTABLE 0
#define BMPDEC_TARGET_SSE2 1
#define BMPDEC_TARGET_ARMV6 2

// The row code's inline functions go in a namespace of their target's own, so that code built
// for another target (a test, the portable build) never shares one of them by name.
#if !BMPDEC_PORTABLE && defined(__SSE2__)
#define BMPDEC_TARGET BMPDEC_TARGET_SSE2
#define BMPDEC_TARGET_NAMESPACE sse2
#elif !BMPDEC_PORTABLE && BMPDEC_ARMV6
#define BMPDEC_TARGET BMPDEC_TARGET_ARMV6
#define BMPDEC_TARGET_NAMESPACE armv6
#else
#define BMPDEC_TARGET BMPDEC_TARGET_PORTABLE
#define BMPDEC_TARGET_NAMESPACE portable
#endif

// The size-first choices left, both for the ARMv6 library, which has a size limit: files of
// code that runs once per image (headers, checks, tables) start their code with this and are
// built for size, and rows that have no speed target there (3-byte output of 1-, 4-, 16- and
// 32-bit pixels: the device's displays take 16-bit pixels) loop a step a turn.
// Clang has no pragma that sets a file's optimisation level.
#if BMPDEC_ARMV6 && !defined(__clang__)
#define BMPDEC_SIZE_FIRST_FILE _Pragma("GCC optimize(\"Os\")")
#else
#define BMPDEC_SIZE_FIRST_FILE
#endif
// Clang's ARMv6 library, whose .text is larger, builds the code that runs once a row around the
// dithered rows' loops and a wide band's averaging at its smallest, to keep within the limit
// (GCC's build, which the cost targets hold, is as it was).
#if BMPDEC_ARMV6 && defined(__clang__)
#define BMPDEC_SIZE_FIRST __attribute__((minsize))
#else
#define BMPDEC_SIZE_FIRST
#endif
#if BMPDEC_ARMV6
#define BMPDEC_UNROLL_UNTARGETED_ROWS 0
#else
#define BMPDEC_UNROLL_UNTARGETED_ROWS 1
#endif

// The ARMv6 loop of run-length runs into a band keeps 13 values in registers, which clang finds
// only when it optimises; without, the portable loop takes those runs.
#if defined(__clang__) && !defined(__OPTIMIZE__)
#define BMPDEC_ASM_HOLDS_13_REGISTERS 0
#else
#define BMPDEC_ASM_HOLDS_13_REGISTERS 1
#endif

// Hosts whose adds take a memory operand add a cell's sums onto the planes; elsewhere the sums
// go on from the planes' in registers, which saves a load and a store a cell.
#if defined(__x86_64__) || defined(__i386__)
#define BMPDEC_ADDS_TO_MEMORY 1
#else
#define BMPDEC_ADDS_TO_MEMORY 0
#endif

#endif
