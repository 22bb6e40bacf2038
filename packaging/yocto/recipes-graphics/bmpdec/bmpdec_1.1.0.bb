# SPDX-License-Identifier: MIT
SUMMARY = "Small BMP decoder for embedded hosts"
DESCRIPTION = "A BMP decoder behind a plain C interface: the host hands it the stream through \
two callbacks and provides every block of memory; the library allocates nothing, calls no OS \
service and needs libc alone. Rows come out one at a time as RGB888, RGB565, RGB555 or RGB666."
SECTION = "libs"
LICENSE = "MIT"
LIC_FILES_CHKSUM = "file://LICENSE;md5=908f89a204634a0a0c9dd1240c077b38"

# Fetched from git at the commit of the release: the repository has no tags. BMPDEC_GIT names
# the repository, by default the one that holds this layer; a build elsewhere points it at its
# clone or mirror, e.g. in local.conf:
#   BMPDEC_GIT = "git://git.example.com/bmpdec.git;protocol=https;branch=main"
BMPDEC_GIT ??= "git://${FILE_DIRNAME}/../../../..;protocol=file;branch=main"
SRC_URI = "${BMPDEC_GIT};destsuffix=${BP}"
# 1.1.0, the file's version. A release moves this line and renames the file together; between
# releases the recipe keeps fetching the last one.
SRCREV = "e8c8b0ab47b9530195b2b9f477ec2ebaffa43520"
# Releases from styhead on unpack into UNPACKDIR, earlier ones into WORKDIR.
S = "${@d.getVar('UNPACKDIR') or d.getVar('WORKDIR')}/${BP}"

inherit cmake

# The pkg-config file names ${prefix}; pkg-config adds the recipe sysroot in front of it.
EXTRA_OECMAKE = "-DBMPDEC_BUILD_TESTS=OFF -DBMPDEC_BUILD_EXAMPLES=OFF \
                 -DBMPDEC_PKGCONFIG_RELOCATABLE=OFF"

# PACKAGECONFIG:append:pn-bmpdec = " static" builds libbmpdec.a (into ${PN}-staticdev) instead;
# " tools" builds the programs too (bmpdec, which writes PNG with libpng, and bmpdec-splash),
# into ${PN}-tools.
# bmpdec-native, for converting or checking images while the image is built, has the tools.
PACKAGECONFIG ??= ""
PACKAGECONFIG:class-native ??= "tools"
PACKAGECONFIG[static] = "-DBUILD_SHARED_LIBS=OFF,-DBUILD_SHARED_LIBS=ON"
PACKAGECONFIG[tools] = "-DBMPDEC_BUILD_TOOLS=ON,-DBMPDEC_BUILD_TOOLS=OFF,libpng"

PACKAGES =+ "${PN}-tools"
FILES:${PN}-tools = "${bindir}"

BBCLASSEXTEND = "native"

# A static build leaves the runtime package empty; ${PN}-dev still depends on it.
ALLOW_EMPTY:${PN} = "${@bb.utils.contains('PACKAGECONFIG', 'static', '1', '0', d)}"
