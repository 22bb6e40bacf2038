# SPDX-License-Identifier: MIT
# How the library's code is built on 32-bit ARM, from what the compiler targets (its own macros),
# whoever chose the flags: a toolchain file, a distribution's build or a parent project. Gives
# bmpdec_arm_code, which the library's objects take.
# Included by the top level.
add_library(bmpdec_arm_code INTERFACE)

# Whether the compiler's macros meet `condition`, into `result` (cached).
function(bmpdec_compiler_targets condition result)
    include(CheckCXXSourceCompiles)
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("#if !(${condition})\n#error\n#endif\nint bmpdec_probe;" ${result})
endfunction()

# GCC builds ARMv6 code with the unaligned word loads and stores the ARM11 has (Linux turns them
# on), clang only from ARMv7 on: without them it copies every word the row loops load or store
# a byte at a time (24-bit rows 2.7 times the instructions, 4.6 KB more code).
bmpdec_compiler_targets(
    "defined(__clang__) && __ARM_ARCH == 6 && defined(__ARM_ARCH_ISA_ARM) && !defined(__ARM_FEATURE_UNALIGNED)"
    BMPDEC_ARM_CLANG_STRICT_ALIGN)
if(BMPDEC_ARM_CLANG_STRICT_ALIGN)
    target_compile_options(bmpdec_arm_code INTERFACE -munaligned-access)
endif()
