# SPDX-License-Identifier: MIT
# Cross build for ARM11 (ARM1176JZF-S, ARMv6) boards running embedded Linux, with Debian's armel
# (soft-float EABI) cross compilers:
#   tools/setup-debian.sh --arm      (g++-arm-linux-gnueabi, qemu-user)
#   cmake --workflow --preset arm11
# Debian's armhf userland is ARMv7 and faults on an ARM1176, so it cannot stand in for the target.
set(BMPDEC_ARM_TRIPLE arm-linux-gnueabi)
set(BMPDEC_ARM_CPU_FLAGS "-mcpu=arm1176jzf-s -marm -mfloat-abi=soft")
set(BMPDEC_ARM_QEMU_CPU arm1176)
set(BMPDEC_ARM_ARCH v6)
set(BMPDEC_ARM_FLOAT_ABI soft)
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux-cross.cmake)
