// SPDX-License-Identifier: MIT
/* CRC-32 as zlib computes it (reflected polynomial 0xEDB88320, initial and final inversion);
 * crc32(0, NULL, 0) is 0, and crc32(crc32(0, a), b) equals the CRC of a followed by b. */
#include "zlib.h"

#include <stdint.h>

static uint32_t table[256];
static int table_ready;

static void make_table(void) {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    table_ready = 1;
}

uLong crc32_z(uLong crc, const Bytef *buf, z_size_t len) {
    if (buf == Z_NULL) return 0;
    if (!table_ready) make_table();
    uint32_t c = (uint32_t)crc ^ 0xFFFFFFFFu;
    for (z_size_t i = 0; i < len; ++i) c = table[(c ^ buf[i]) & 0xFFu] ^ (c >> 8);
    return (uLong)(c ^ 0xFFFFFFFFu);
}

uLong crc32(uLong crc, const Bytef *buf, uInt len) { return crc32_z(crc, buf, len); }
