// SPDX-License-Identifier: MIT
/* Decodes a small image held in memory through the installed library, delivered 5 bytes at a
 * time, and checks every output byte. Exits 0 when the rows match. */
#include <bmpdec.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "image.h"

// Serves the image from a memory stream whose position the two callbacks share, reaching it by
// casting the decoder record's address. The memory query comes first, then block allocation, init
// and row decoding. Library and allocation failures travel in rc, while mismatches the check
// itself finds set failed, which becomes the exit status.
typedef struct {
    BMP_decoder_ctx ctx; /* first, so the callbacks can reach the stream */
    const uint8_t *data;
    uint32_t size;
    uint32_t pos;
} memory_stream;

static int32_t read_cb(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx) {
    memory_stream *s = (memory_stream *)ctx;
    // A seek may leave pos beyond the data, so the remainder becomes 0 here instead of wrapping
    // round.
    uint32_t n = s->pos < s->size ? s->size - s->pos : 0;
    // Read straight through, the 78 bytes take fifteen pieces of 5 and one of 3, so headers and
    // pixel rows get split.
    if (n > 5) n = 5;
    *buf = s->data + (s->pos < s->size ? s->pos : s->size);
    *len = n;
    s->pos += n;
    return BMP_OK;
}

static int32_t seek_cb(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin) {
    memory_stream *s = (memory_stream *)ctx;
    if (offset < 0) return 100;
    s->pos = origin == BMP_SEEK_SET ? (uint32_t)offset : s->pos + (uint32_t)offset;
    return BMP_OK;
}

int main(void) {
    memory_stream s;
    // Starting as NULL lets the final loop free all five entries, however many were allocated.
    void *blocks[5] = {0};
    uint8_t row[9];
    int32_t rc;
    int32_t i;
    int failed = 0;

    memset(&s, 0, sizeof s);
    s.data = consumer_bmp;
    s.size = sizeof consumer_bmp;
    s.ctx.req_data_cb = read_cb;
    s.ctx.seek_cb = seek_cb;
    s.ctx.output_format = BMP_OUT_RGB888;
    s.ctx.scale_enable = 1;
    s.ctx.max_width = 320;
    s.ctx.max_height = 240;

    rc = BMP_query_dec_mem(&s.ctx);
    for (i = 0; rc == BMP_OK && i < s.ctx.num_mem_blocks; ++i) {
        blocks[i] = calloc(1, s.ctx.mem_blocks[i].size > 0 ? (size_t)s.ctx.mem_blocks[i].size : 1);
        s.ctx.mem_blocks[i].base = blocks[i];
        if (blocks[i] == NULL) rc = 100;
    }
    if (rc == BMP_OK) rc = BMP_decoder_init(&s.ctx);
    if (rc == BMP_OK && (s.ctx.out_width != 3 || s.ctx.out_height != 2 ||
                         BMP_row_bytes(&s.ctx, s.ctx.output_format) != sizeof row)) {
        fprintf(stderr, "consumer: output size %ux%u, expected 3x2 in rows of %u bytes\n",
                s.ctx.out_width, s.ctx.out_height, (unsigned)sizeof row);
        failed = 1;
    }
    for (i = 0; rc == BMP_OK && !failed && (rc = BMP_decode_row_pp(&s.ctx, row)) == BMP_OK; ++i) {
        // The row count is tested first, so an extra row never indexes past consumer_rows.
        if (i >= 2 || memcmp(row, consumer_rows[i], sizeof row) != 0) {
            fprintf(stderr, "consumer: row %d differs from the expected pixels\n", (int)i);
            failed = 1;
        }
    }
    // Earlier query, allocation or init failures also end up here, reported with i at 0.
    if (!failed && (rc != BMP_ROWS_DONE || i != 2)) {
        fprintf(stderr, "consumer: decoding stopped with result %d after %d rows\n", (int)rc,
                (int)i);
        failed = 1;
    }
    for (i = 0; i < 5; ++i) free(blocks[i]);
    if (!failed) printf("consumer (C): 2 rows of 3 pixels decoded as expected\n");
    return failed;
}
