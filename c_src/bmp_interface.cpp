// SPDX-License-Identifier: MIT
// The converter table, indexed by the output format code.
#include "bmpdec.h"

const BMP_convert_fn arrayFPOutputformat[4] = {
    BMP_Convert_RGB888,
    BMP_Convert_RGB565,
    BMP_Convert_RGB555,
    BMP_Convert_RGB666,
};
