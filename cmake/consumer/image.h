// SPDX-License-Identifier: MIT
/* A 3 x 2, 24-bit, bottom-up BMP and the RGB888 rows the decoder must deliver for it, in the
 * order the file stores them (bottom row first). Pixels are stored blue, green, red; each row of
 * 9 bytes is padded to 12. */
#ifndef CONSUMER_IMAGE_H
#define CONSUMER_IMAGE_H

#include <stdint.h>

static const uint8_t consumer_bmp[] = {
    'B',  'M',  78,   0,    0,    0,    0,    0,    0,    0,    54, 0, 0, 0, /* file header: size 78, pixels at 54 */
    40,   0,    0,    0,    3,    0,    0,    0,    2,    0,    0,  0, /* info header: 40 bytes, 3 x 2 */
    1,    0,    24,   0,    0,    0,    0,    0,    24,   0,    0,  0, /* 1 plane, 24 bits, no compression */
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,  0, 0, 0, 0,
    0,    0x01, 0x02, 0x03, 0x10, 0x20, 0x30, 0xFF, 0x00, 0x80, 0,  0, 0, /* stored first */
    0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x40, 0x80, 0xC0, 0,    0,  0,
};

static const uint8_t consumer_rows[2][9] = {
    {0x03, 0x02, 0x01, 0x30, 0x20, 0x10, 0x80, 0x00, 0xFF},
    {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xC0, 0x80, 0x40},
};

#endif
