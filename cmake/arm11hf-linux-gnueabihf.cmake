# SPDX-License-Identifier: MIT
# Cross build for ARM11 (ARM1176JZF-S, ARMv6) boards whose userland is hard float, as the common
# ARM11 boards' distributions and Buildroot's and Yocto's hard-float ARM11 configurations are,
# with Debian's arm-linux-gnueabihf cross compilers:
#   tools/setup-debian.sh --arm      (g++-arm-linux-gnueabihf, qemu-user)
#   cmake --workflow --preset arm11hf
# The library and the tests are ARMv6 code with the ARMv6 kernels, but Debian's armhf C library
# and start files are ARMv7, so the test programs run on an emulated Cortex-A7 (ARMv7, which runs
# every ARMv6 instruction); the ABI check holds the library's own objects to ARMv6.
set(BMPDEC_ARM_TRIPLE arm-linux-gnueabihf)
set(BMPDEC_ARM_CPU_FLAGS "-mcpu=arm1176jzf-s -mfpu=vfp -mfloat-abi=hard -marm")
set(BMPDEC_ARM_QEMU_CPU cortex-a7)
set(BMPDEC_ARM_ARCH v6)
set(BMPDEC_ARM_FLOAT_ABI hard)
# What the linked library's attributes record: the start files' ARMv7 over the objects' ARMv6.
set(BMPDEC_ARM_LINKED_ARCH v7)
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux-cross.cmake)
