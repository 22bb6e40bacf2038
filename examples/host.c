// SPDX-License-Identifier: MIT
/* A complete bmpdec host in C99: decodes one BMP file to RGB565 rows, the way a device would.
 * Usage: host FILE.bmp  (prints the geometry, the memory table and a checksum of the rows) */
#include "bmpdec.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

/* The decoder record comes first, so the callbacks can turn the record's address into ours. */
typedef struct file_stream {
    BMP_decoder_ctx ctx;
    FILE *file;
    uint8_t buf[512];
} file_stream;

static int32_t read_cb(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx) {
    file_stream *s = (file_stream *)ctx;
    size_t n = fread(s->buf, 1, sizeof s->buf, s->file);
    if (n == 0 && ferror(s->file)) return 100; /* our own code, clear of the library's */
    *buf = s->buf;
    *len = (uint32_t)n; /* 0 at the end of the file */
    return 0;
}

static int32_t seek_cb(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin) {
    file_stream *s = (file_stream *)ctx;
    return fseek(s->file, offset, origin == BMP_SEEK_SET ? SEEK_SET : SEEK_CUR) == 0 ? 0 : 101;
}

int main(int argc, char **argv) {
    file_stream s = {0};
    int32_t rc, i;
    uint8_t *row = NULL;
    uint32_t row_bytes = 0, sum = 0;

    if (argc != 2 || (s.file = fopen(argv[1], "rb")) == NULL) {
        fprintf(stderr, "usage: host FILE.bmp\n");
        return 2;
    }
    s.ctx.req_data_cb = read_cb;
    s.ctx.seek_cb = seek_cb;
    s.ctx.output_format = BMP_OUT_RGB565;
    s.ctx.scale_enable = 1;
    s.ctx.max_width = 320;
    s.ctx.max_height = 240;

    rc = BMP_query_dec_mem(&s.ctx);
    for (i = 0; rc == BMP_OK && i < s.ctx.num_mem_blocks; ++i) {
        /* calloc's alignment suits the integers and pointers the blocks hold; what they hold does
         * not matter, since the decoder clears the colour table before it reads it */
        s.ctx.mem_blocks[i].base =
            calloc(s.ctx.mem_blocks[i].size > 0 ? (size_t)s.ctx.mem_blocks[i].size : 1, 1);
        if (s.ctx.mem_blocks[i].base == NULL) rc = 102;
        else
            printf("block %d: %ld bytes\n", (int)i, (long)s.ctx.mem_blocks[i].size);
    }
    if (rc == BMP_OK) rc = BMP_decoder_init(&s.ctx);
    if (rc == BMP_OK) {
        printf("%u x %d, %d bits -> %u x %u RGB565\n", (unsigned)s.ctx.image_width,
               (int)s.ctx.image_height, (int)s.ctx.bit_count, (unsigned)s.ctx.out_width,
               (unsigned)s.ctx.out_height);
        row_bytes = BMP_row_bytes(&s.ctx, s.ctx.output_format); /* 2 bytes per RGB565 pixel */
        row = malloc((size_t)row_bytes + 1); /* a buffer even for an empty row */
        if (row == NULL) rc = 102;
    }
    /* Rows arrive in stored order: the bottom row first unless image_height is negative. */
    while (rc == BMP_OK && (rc = BMP_decode_row_pp(&s.ctx, row)) == BMP_OK) {
        for (i = 0; i < (int32_t)row_bytes; ++i) sum = sum * 31 + row[i];
    }

    free(row);
    for (i = 0; i < s.ctx.num_mem_blocks && i < 5; ++i) free(s.ctx.mem_blocks[i].base);
    fclose(s.file);
    if (rc != BMP_ROWS_DONE) {
        fprintf(stderr, "%s: %s (code %ld)\n", argv[1], BMP_result_text(rc), (long)rc);
        return 1;
    }
    printf("%ld rows, checksum %08lx\n", (long)s.ctx.rows_decoded, (unsigned long)sum);
    return 0;
}
