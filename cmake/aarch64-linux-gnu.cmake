# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARM (AArch64, ARMv8-A) boards running Linux, with Debian's
# aarch64-linux-gnu cross compilers:
#   tools/setup-debian.sh --arm      (g++-aarch64-linux-gnu, qemu-user)
#   cmake --workflow --preset aarch64
# The library builds its portable loops; the tests run on an emulated Cortex-A53.
set(BMPDEC_ARM_TRIPLE aarch64-linux-gnu)
set(BMPDEC_ARM_CPU_FLAGS "-march=armv8-a")
set(BMPDEC_ARM_QEMU_CPU cortex-a53)
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux-cross.cmake)
