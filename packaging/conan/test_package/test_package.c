// SPDX-License-Identifier: MIT
/* Decodes a 2 x 1, 24-bit image held in memory and checks both pixels. */
#include <bmpdec.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Feeds a small bitmap held in memory through the decoder: query, memory blocks, init, then one
// row compared with known bytes. The stream struct carries the read position from one callback to
// the next. A failed step skips the decoder calls after it, and its code reaches the error
// message.
static const uint8_t image[] = {
    'B', 'M',  62,   0,    0,    0,    0,    0, 0, 0, 54, 0, 0, 0, /* file header: 62 bytes, pixels at 54 */
    40,  0,    0,    0,    2,    0,    0,    0, 1, 0, 0,  0, /* info header: 40 bytes, 2 x 1 */
    1,   0,    24,   0,    0,    0,    0,    0, 8, 0, 0,  0, /* 1 plane, 24 bits, no compression */
    0,   0,    0,    0,    0,    0,    0,    0, 0, 0, 0,  0, 0, 0, 0,
    0,   0x30, 0x20, 0x10, 0x03, 0x02, 0x01, 0, 0, /* blue, green, red; padded to 8 */
};

typedef struct {
    BMP_decoder_ctx ctx; /* first, so the callbacks can reach the position */
    uint32_t pos;
} stream;

// Delivers all remaining bytes at once; at or past the end the length is 0, still with BMP_OK.
static int32_t read_all(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx) {
    stream *s = (stream *)ctx;
    uint32_t pos = s->pos < sizeof image ? s->pos : (uint32_t)sizeof image;
    *buf = image + pos;
    *len = (uint32_t)sizeof image - pos;
    s->pos = (uint32_t)sizeof image;
    return BMP_OK;
}

static int32_t seek(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin) {
    stream *s = (stream *)ctx;
    if (offset < 0) return 100;
    // A relative seek counts from the end of the last delivery, as read_all has already moved pos
    // there.
    s->pos = origin == BMP_SEEK_SET ? (uint32_t)offset : s->pos + (uint32_t)offset;
    return BMP_OK;
}

int main(void) {
    // Red comes first here, so the stored 0x30, 0x20, 0x10 must come out reversed.
    static const uint8_t want[6] = {0x10, 0x20, 0x30, 0x01, 0x02, 0x03};
    stream s;
    void *blocks[5] = {0};
    uint8_t row[6];
    int32_t rc, i;

    memset(&s, 0, sizeof s);
    s.ctx.req_data_cb = read_all;
    s.ctx.seek_cb = seek;
    s.ctx.output_format = BMP_OUT_RGB888;
    s.ctx.max_width = 16;
    s.ctx.max_height = 16;
    rc = BMP_query_dec_mem(&s.ctx);
    for (i = 0; rc == BMP_OK && i < s.ctx.num_mem_blocks; ++i) {
        // The extra byte avoids a zero-byte request, for which calloc may return NULL.
        blocks[i] = calloc(1, (size_t)s.ctx.mem_blocks[i].size + 1);
        s.ctx.mem_blocks[i].base = blocks[i];
    }
    if (rc == BMP_OK) rc = BMP_decoder_init(&s.ctx);
    if (rc == BMP_OK) rc = BMP_decode_row_pp(&s.ctx, row);
    for (i = 0; i < 5; ++i) free(blocks[i]);
    // row is unset after a failure, so rc is tested before the compare.
    if (rc != BMP_OK || memcmp(row, want, sizeof want) != 0) {
        fprintf(stderr, "test_package: %s (%d)\n", BMP_result_text(rc), (int)rc);
        return 1;
    }
    printf("bmpdec %s: decoded as expected\n", BMPDEC_VERSION_STRING);
    return 0;
}
