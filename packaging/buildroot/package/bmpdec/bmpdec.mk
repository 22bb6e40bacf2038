# SPDX-License-Identifier: MIT
################################################################################
#
# bmpdec
#
################################################################################

BMPDEC_VERSION = 1.1.0
# Built from the checkout that holds this external tree (BR2_EXTERNAL=.../packaging/buildroot).
# To build a release archive instead, set BMPDEC_SITE to its folder or URL and drop the next line.
BMPDEC_SITE = $(BR2_EXTERNAL_BMPDEC_PATH)/../..
BMPDEC_SITE_METHOD = local
# The checkout's build folders are no part of the sources (hundreds of MB once the tests ran).
BMPDEC_OVERRIDE_SRCDIR_RSYNC_EXCLUSIONS = --exclude=/build/
BMPDEC_LICENSE = MIT
BMPDEC_LICENSE_FILES = LICENSE
BMPDEC_INSTALL_STAGING = YES
# The cmake-package infrastructure passes BUILD_SHARED_LIBS from BR2_STATIC_LIBS / BR2_SHARED_LIBS
# and CMAKE_BUILD_TYPE from BR2_ENABLE_RUNTIME_DEBUG. The pkg-config file names /usr, which the
# pkg-config wrapper prefixes with the staging directory.
BMPDEC_CONF_OPTS = \
	-DBMPDEC_BUILD_TESTS=OFF \
	-DBMPDEC_BUILD_EXAMPLES=OFF \
	-DBMPDEC_PKGCONFIG_RELOCATABLE=OFF

# The programs: the tool writes PNG where libpng is there, PPM otherwise.
ifeq ($(BR2_PACKAGE_BMPDEC_TOOLS),y)
BMPDEC_CONF_OPTS += -DBMPDEC_BUILD_TOOLS=ON
ifeq ($(BR2_PACKAGE_LIBPNG),y)
BMPDEC_DEPENDENCIES += libpng
endif
else
BMPDEC_CONF_OPTS += -DBMPDEC_BUILD_TOOLS=OFF
endif

# host-bmpdec: the library and the tool for the build machine, with PNG output.
HOST_BMPDEC_DEPENDENCIES = host-libpng
HOST_BMPDEC_CONF_OPTS = \
	-DBMPDEC_BUILD_TESTS=OFF \
	-DBMPDEC_BUILD_TOOLS=ON \
	-DBMPDEC_BUILD_EXAMPLES=OFF

# CMake 3.25 or later: the Config.in selects it, and a Buildroot too old to know that selection
# (no BR2_HOST_CMAKE_AT_LEAST of 3.25) would configure with whatever CMake the host has.
ifeq ($(BR2_PACKAGE_BMPDEC),y)
BMPDEC_HOST_CMAKE = $(patsubst "%",%,$(BR2_HOST_CMAKE_AT_LEAST))
ifneq ($(firstword $(shell printf '%s\n' 3.25 $(or $(BMPDEC_HOST_CMAKE),0) | sort -V)),3.25)
$(error bmpdec needs CMake 3.25, and this Buildroot asks for host CMake $(or $(BMPDEC_HOST_CMAKE),of no set version): take a Buildroot that has BR2_HOST_CMAKE_AT_LEAST_3_25)
endif
endif

$(eval $(cmake-package))
$(eval $(host-cmake-package))
