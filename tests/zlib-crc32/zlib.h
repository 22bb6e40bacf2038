// SPDX-License-Identifier: MIT
/* Stand-in for zlib in cross builds whose sysroot has none: the CRC-32 alone, with zlib's own
 * signature, so test code written against zlib builds unchanged. Not installed, not a zlib. */
#ifndef BMPDEC_ZLIB_CRC32_H
#define BMPDEC_ZLIB_CRC32_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Bytef;
typedef unsigned int uInt;
typedef unsigned long uLong;
typedef size_t z_size_t;

#define Z_NULL 0

uLong crc32(uLong crc, const Bytef *buf, uInt len);
uLong crc32_z(uLong crc, const Bytef *buf, z_size_t len);

#ifdef __cplusplus
}
#endif

#endif
