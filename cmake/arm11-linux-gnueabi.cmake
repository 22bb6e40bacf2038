# SPDX-License-Identifier: MIT
# Cross build for ARM11 (ARM1176JZF-S, ARMv6) boards running embedded Linux, with Debian's armel
# (soft-float EABI) cross compilers:
#   apt-get install g++-arm-linux-gnueabi qemu-user
#   cmake --workflow --preset arm11
# Debian's armhf userland is ARMv7 and faults on an ARM1176, so it cannot stand in for the target.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(BMPDEC_ARM_TRIPLE arm-linux-gnueabi)
set(BMPDEC_ARM_SYSROOT /usr/${BMPDEC_ARM_TRIPLE})

set(CMAKE_C_COMPILER ${BMPDEC_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${BMPDEC_ARM_TRIPLE}-g++)

# The CPU flags go into the *_INIT variables so every build type starts from them. A
# -DCMAKE_CXX_FLAGS=... on the command line replaces them and silently yields the compiler's
# ARMv5TE default: CI checks Tag_CPU_arch of the library for that reason.
set(BMPDEC_ARM_CPU_FLAGS "-mcpu=arm1176jzf-s -marm -mfloat-abi=soft")
set(CMAKE_C_FLAGS_INIT "${BMPDEC_ARM_CPU_FLAGS}")
# -Wno-psabi: GCC notes that passing some structures changed in GCC 7.1; everything here is built
# by one compiler, so the note is noise.
set(CMAKE_CXX_FLAGS_INIT "${BMPDEC_ARM_CPU_FLAGS} -Wno-psabi")

# Appended, so that -DCMAKE_FIND_ROOT_PATH=DIR adds the place an ARM build of bmpdec (or anything
# else) was installed to.
if(NOT BMPDEC_ARM_SYSROOT IN_LIST CMAKE_FIND_ROOT_PATH)
    list(APPEND CMAKE_FIND_ROOT_PATH ${BMPDEC_ARM_SYSROOT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under user-mode emulation of the same CPU, against the armel runtime.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu arm1176 -L ${BMPDEC_ARM_SYSROOT})

# Listing the tests of a program means running it; do that when CTest starts, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
