# SPDX-License-Identifier: MIT
# How the library's code is built on 32-bit ARM, from what the compiler targets (its own macros),
# whoever chose the flags: a toolchain file, a distribution's build or a parent project. Gives
# bmpdec_arm_code, which the library's objects and the tests that build its row code take.
# Included by the top level.
add_library(bmpdec_arm_code INTERFACE)

# Whether the compiler's macros meet `condition`, into `result` (cached).
function(bmpdec_compiler_targets condition result)
    include(CheckCXXSourceCompiles)
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("#if !(${condition})\n#error\n#endif\nint bmpdec_probe;" ${result})
endfunction()

# The ARMv6 kernels' assembly is ARM code. A build for Thumb on a processor that has ARM state
# too (Debian's armhf: ARMv7, Thumb-2) builds the library in ARM state, which runs them: the
# same instructions as on the ARM11, where Thumb-2 took the portable loops (1.2 to 1.9 times).
bmpdec_compiler_targets(
    "defined(__thumb__) && defined(__ARM_ARCH_ISA_ARM) && defined(__ARM_FEATURE_SIMD32)"
    BMPDEC_ARM_THUMB_BUILD)
if(BMPDEC_ARM_THUMB_BUILD)
    target_compile_options(bmpdec_arm_code INTERFACE -marm)
endif()
# GCC's cost model for the ARMv7 processors (the tuning -march=armv7-a implies) schedules and
# picks the box loops' instructions so that they spill (16-bit boxes 4 wide, 1-bit boxes 13 wide:
# 3.4 and 4.5 % more instructions than on the ARM11). Tuned for the ARM11 the kernels were
# written for, ARMv7 runs within 1.3 % of its instructions; a build whose flags name a processor
# of their own (-mcpu=, -mtune=) keeps it.
bmpdec_compiler_targets(
    "!defined(__clang__) && __ARM_ARCH >= 7 && defined(__ARM_ARCH_ISA_ARM) && defined(__ARM_FEATURE_SIMD32)"
    BMPDEC_ARM_GCC_ARMV7)
if(BMPDEC_ARM_GCC_ARMV7 AND NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "-m(cpu|tune)=")
    target_compile_options(bmpdec_arm_code INTERFACE -mtune=arm1176jzf-s)
endif()

# GCC builds ARMv6 code with the unaligned word loads and stores the ARM11 has (Linux turns them
# on), clang only from ARMv7 on: without them it copies every word the row loops load or store
# a byte at a time (24-bit rows 2.7 times the instructions, 4.6 KB more code).
bmpdec_compiler_targets(
    "defined(__clang__) && __ARM_ARCH == 6 && defined(__ARM_ARCH_ISA_ARM) && !defined(__ARM_FEATURE_UNALIGNED)"
    BMPDEC_ARM_CLANG_STRICT_ALIGN)
if(BMPDEC_ARM_CLANG_STRICT_ALIGN)
    target_compile_options(bmpdec_arm_code INTERFACE -munaligned-access)
endif()

# clang unrolls the row loops at -O2, GCC does not: on ARMv6 that is 3.3 KB more code, past the
# 40 KB the library keeps to, for at most 3 % fewer instructions (24-bit boxes 4 wide to RGB888).
bmpdec_compiler_targets(
    "defined(__clang__) && __ARM_ARCH == 6 && defined(__ARM_ARCH_ISA_ARM)"
    BMPDEC_ARM_CLANG_V6)
if(BMPDEC_ARM_CLANG_V6)
    target_compile_options(bmpdec_arm_code INTERFACE -fno-unroll-loops)
endif()
