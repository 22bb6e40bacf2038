# SPDX-License-Identifier: MIT
# Build step of the embedded example: turns a BMP file into a C array, as a firmware build links
# its images into flash. It runs nothing built for the target and asks the decoder nothing: the
# example sizes its blocks from the header's build-time bounds.
# Usage: cmake -DIMAGE=in.bmp -DOUT_C=out.c -DOUT_H=out.h -P embed_bmp.cmake
file(SIZE ${IMAGE} size)
file(READ ${IMAGE} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line (CMake's expressions have no repeat count).
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
string(STRIP "${bytes}" bytes)
get_filename_component(name ${IMAGE} NAME)
file(WRITE ${OUT_H} "/* Generated from ${name} by embed_bmp.cmake. */
#include <stdint.h>

#define EMBEDDED_BMP_SIZE ${size}u
extern const uint8_t embedded_bmp[EMBEDDED_BMP_SIZE];
")
file(WRITE ${OUT_C} "/* Generated from ${name} by embed_bmp.cmake. */
#include \"embedded_image_data.h\"

const uint8_t embedded_bmp[EMBEDDED_BMP_SIZE] = {
    ${bytes}
};
")
