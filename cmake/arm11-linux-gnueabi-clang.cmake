# SPDX-License-Identifier: MIT
# The ARM11 cross build of arm11-linux-gnueabi.cmake with clang in place of GCC (Debian's clang,
# linking through the armel cross toolchain's runtime and binutils):
#   cmake --workflow --preset arm11-clang
set(BMPDEC_ARM_CLANG ON)
include(${CMAKE_CURRENT_LIST_DIR}/arm11-linux-gnueabi.cmake)
