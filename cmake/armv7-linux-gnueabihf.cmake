# SPDX-License-Identifier: MIT
# Cross build for 32-bit ARMv7 boards with hard float (Debian's armhf baseline: ARMv7-A, Thumb-2,
# VFPv3-D16), with Debian's arm-linux-gnueabihf cross compilers:
#   tools/setup-debian.sh --arm      (g++-arm-linux-gnueabihf, qemu-user)
#   cmake --workflow --preset armv7hf
# The library's objects are built for ARM state (cmake/arm-code.cmake), where the ARMv6 kernels
# run; the tests run on an emulated Cortex-A8.
set(BMPDEC_ARM_TRIPLE arm-linux-gnueabihf)
set(BMPDEC_ARM_CPU_FLAGS "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard -mthumb")
set(BMPDEC_ARM_QEMU_CPU cortex-a8)
set(BMPDEC_ARM_ARCH v7)
set(BMPDEC_ARM_FLOAT_ABI hard)
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux-cross.cmake)
