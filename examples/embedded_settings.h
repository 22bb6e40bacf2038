// SPDX-License-Identifier: MIT
/* The decoder settings of the embedded example, shared with the build step that sizes its blocks
 * from the memory query of the same image: the sizes are only right for these settings. */
#ifndef EMBEDDED_SETTINGS_H
#define EMBEDDED_SETTINGS_H

#include "bmpdec.h"

#define EMBEDDED_FORMAT BMP_OUT_RGB565
#define EMBEDDED_SCALE_ENABLE 1
#define EMBEDDED_MAX_WIDTH 320
#define EMBEDDED_MAX_HEIGHT 240

#endif
