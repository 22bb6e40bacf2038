# SPDX-License-Identifier: MIT
SUMMARY = "Small BMP decoder for embedded hosts"
DESCRIPTION = "A BMP decoder behind a plain C interface: the host hands it the stream through \
two callbacks and provides every block of memory; the library allocates nothing, calls no OS \
service and needs libc alone. Rows come out one at a time as RGB888, RGB565, RGB555 or RGB666."
SECTION = "libs"
LICENSE = "MIT"
LIC_FILES_CHKSUM = "file://LICENSE;md5=908f89a204634a0a0c9dd1240c077b38"

# The release archive, as `git archive --prefix=bmpdec-1.0.0/ -o bmpdec-1.0.0.tar.gz v1.0.0`
# makes it, placed in files/ beside this recipe (or point SRC_URI at your mirror and add its
# SRC_URI[sha256sum]).
SRC_URI = "file://bmpdec-${PV}.tar.gz"
S = "${WORKDIR}/bmpdec-${PV}"

inherit cmake

# The pkg-config file names ${prefix}; pkg-config adds the recipe sysroot in front of it.
EXTRA_OECMAKE = "-DBMPDEC_BUILD_TESTS=OFF -DBMPDEC_BUILD_TOOLS=OFF -DBMPDEC_BUILD_EXAMPLES=OFF \
                 -DBMPDEC_PKGCONFIG_RELOCATABLE=OFF"

# PACKAGECONFIG:append:pn-bmpdec = " static" builds libbmpdec.a (into ${PN}-staticdev) instead.
PACKAGECONFIG ??= ""
PACKAGECONFIG[static] = "-DBUILD_SHARED_LIBS=OFF,-DBUILD_SHARED_LIBS=ON"

# A static build leaves the runtime package empty; ${PN}-dev still depends on it.
ALLOW_EMPTY:${PN} = "${@bb.utils.contains('PACKAGECONFIG', 'static', '1', '0', d)}"
