# SPDX-License-Identifier: MIT
################################################################################
#
# bmpdec
#
################################################################################

BMPDEC_VERSION = 1.0.0
# Built from the checkout that holds this external tree (BR2_EXTERNAL=.../packaging/buildroot).
# To build a release archive instead, set BMPDEC_SITE to its folder or URL and drop the next line.
BMPDEC_SITE = $(BR2_EXTERNAL_BMPDEC_PATH)/../..
BMPDEC_SITE_METHOD = local
BMPDEC_LICENSE = MIT
BMPDEC_LICENSE_FILES = LICENSE
BMPDEC_INSTALL_STAGING = YES
# The cmake-package infrastructure passes BUILD_SHARED_LIBS from BR2_STATIC_LIBS / BR2_SHARED_LIBS
# and CMAKE_BUILD_TYPE from BR2_ENABLE_RUNTIME_DEBUG. The pkg-config file names /usr, which the
# pkg-config wrapper prefixes with the staging directory.
BMPDEC_CONF_OPTS = \
	-DBMPDEC_BUILD_TESTS=OFF \
	-DBMPDEC_BUILD_TOOLS=OFF \
	-DBMPDEC_BUILD_EXAMPLES=OFF \
	-DBMPDEC_PKGCONFIG_RELOCATABLE=OFF

$(eval $(cmake-package))
