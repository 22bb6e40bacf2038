# SPDX-License-Identifier: MIT
# What the ARM toolchain files share: Debian's cross compilers for BMPDEC_ARM_TRIPLE, the CPU
# flags BMPDEC_ARM_CPU_FLAGS, and tests under qemu-arm (qemu-aarch64 for a 64-bit triple) -cpu
# BMPDEC_ARM_QEMU_CPU against that triple's runtime in /usr/<triple>; BMPDEC_ARM_ARCH and
# BMPDEC_ARM_FLOAT_ABI are what the ABI check holds a 32-bit library's objects to (and the library,
# unless BMPDEC_ARM_LINKED_ARCH names the later architecture its start files bring). Included by the
# cmake/arm*.cmake and aarch64*.cmake toolchain files once they have set those.
set(CMAKE_SYSTEM_NAME Linux)
if(BMPDEC_ARM_TRIPLE MATCHES "^aarch64")
    set(CMAKE_SYSTEM_PROCESSOR aarch64)
    set(bmpdec_qemu qemu-aarch64)
else()
    set(CMAKE_SYSTEM_PROCESSOR arm)
    set(bmpdec_qemu qemu-arm)
endif()

set(BMPDEC_ARM_SYSROOT /usr/${BMPDEC_ARM_TRIPLE})

# Debian's cross GCC, or clang for the same triple (BMPDEC_ARM_CLANG), which links through that
# triple's GCC runtime and binutils.
if(BMPDEC_ARM_CLANG)
    set(CMAKE_C_COMPILER clang)
    set(CMAKE_CXX_COMPILER clang++)
    set(CMAKE_C_COMPILER_TARGET ${BMPDEC_ARM_TRIPLE})
    set(CMAKE_CXX_COMPILER_TARGET ${BMPDEC_ARM_TRIPLE})
    # The triple's binutils, whose reports the ABI checks read.
    set(CMAKE_NM ${BMPDEC_ARM_TRIPLE}-nm CACHE FILEPATH "")
    set(CMAKE_READELF ${BMPDEC_ARM_TRIPLE}-readelf CACHE FILEPATH "")
else()
    set(CMAKE_C_COMPILER ${BMPDEC_ARM_TRIPLE}-gcc)
    set(CMAKE_CXX_COMPILER ${BMPDEC_ARM_TRIPLE}-g++)
endif()

# The CPU flags go into the *_INIT variables so every build type starts from them. A
# -DCMAKE_CXX_FLAGS=... on the command line replaces them and silently yields the compiler's
# default CPU: configuring refuses that, and CI checks Tag_CPU_arch of the ARM11 library.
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

# Test programs run under user-mode emulation of the CPU, against the triple's runtime.
set(CMAKE_CROSSCOMPILING_EMULATOR ${bmpdec_qemu} -cpu ${BMPDEC_ARM_QEMU_CPU} -L ${BMPDEC_ARM_SYSROOT})

# Listing the tests of a program means running it; do that when CTest starts, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
