// SPDX-License-Identifier: MIT
/* A BMP held in flash, decoded the way firmware would: the image is a const array linked into the
 * program (generated at build time from a sample), read through a memory source, into static
 * blocks sized from what the firmware knows when it is built: its screen and the widest image it
 * will show, through the header's bounds. No stdio, no heap, and nothing asked of the decoder at
 * build time, so any image up to that width fits. The picture is turned to RGB565 rows in a
 * static screen, the right way up; write() stands in for the display driver and sends the
 * picture's rows of the screen to standard output. */
#include "bmpdec.h"
#include "embedded_image_data.h"

#include <stdint.h>
#include <unistd.h>

/* What the firmware knows at build time. */
#define SCREEN_WIDTH 320
#define SCREEN_HEIGHT 240
#define LARGEST_SOURCE_WIDTH 2048 /* the widest image it will show, shrunk to fit the screen */

/* Blocks hold 32-bit integers and pointers, so they are made of a unit aligned for both. What
 * they hold does not matter: the decoder clears the colour table before it reads it. */
typedef union {
    uint32_t word;
    void *pointer;
} block_unit;
#define UNITS(size) (((size) + sizeof(block_unit) - 1) / sizeof(block_unit))

static block_unit block0[UNITS(BMPDEC_STATE_BYTES)];
static block_unit block1[UNITS(BMPDEC_PLANES_BYTES(SCREEN_WIDTH))];
static block_unit block2[UNITS(BMPDEC_BLOCK2_BYTES(LARGEST_SOURCE_WIDTH))];
static block_unit block3[UNITS(BMPDEC_BLOCK3_BYTES)];
static void *const blocks[4] = {block0, block1, block2, block3};
static const uint32_t block_sizes[4] = {sizeof block0, sizeof block1, sizeof block2, sizeof block3};

static uint16_t screen[SCREEN_HEIGHT][SCREEN_WIDTH];
static uint16_t row[SCREEN_WIDTH + 1]; /* the decoder wants a buffer even for an empty row */
static uint32_t picture_width, picture_height;

/* The flash stream: the record first, so the callbacks can turn its address into the stream's. */
typedef struct {
    BMP_decoder_ctx ctx;
    uint32_t pos;
} flash_stream;

static flash_stream stream;

static int32_t read_cb(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx) {
    flash_stream *s = (flash_stream *)ctx;
    *buf = embedded_bmp + s->pos; /* straight from flash: nothing is copied */
    *len = EMBEDDED_BMP_SIZE - s->pos;
    s->pos = EMBEDDED_BMP_SIZE;
    return BMP_OK;
}

static int32_t seek_cb(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin) {
    flash_stream *s = (flash_stream *)ctx;
    const uint32_t from = origin == BMP_SEEK_SET ? 0 : s->pos;
    if (offset < 0 || (uint32_t)offset > EMBEDDED_BMP_SIZE - from) {
        s->pos = EMBEDDED_BMP_SIZE; /* past the end: every later read is empty */
        return BMP_OK;
    }
    s->pos = from + (uint32_t)offset;
    return BMP_OK;
}

static int32_t decode_to_screen(void) {
    BMP_decoder_ctx *c = &stream.ctx;
    int32_t rc, i;
    uint32_t y, x;

    c->req_data_cb = read_cb;
    c->seek_cb = seek_cb;
    c->output_format = BMP_OUT_RGB565;
    c->scale_enable = 1;
    c->max_width = SCREEN_WIDTH;
    c->max_height = SCREEN_HEIGHT;
    rc = BMP_query_dec_mem(c);
    if (rc != BMP_OK) return rc;
    /* The bounds hold every image up to LARGEST_SOURCE_WIDTH; a wider one may not fit. */
    if (c->num_mem_blocks > 4) return BMP_ERR_BAD_CALL;
    for (i = 0; i < c->num_mem_blocks; ++i) {
        if ((uint32_t)c->mem_blocks[i].size > block_sizes[i]) return BMP_ERR_BAD_CALL;
        c->mem_blocks[i].base = blocks[i];
    }
    rc = BMP_decoder_init(c);
    if (rc != BMP_OK) return rc;
    if (BMP_row_bytes(c, c->output_format) > sizeof row) return BMP_ERR_BAD_CALL;
    picture_width = c->out_width; /* at most the screen's, by the scale rule */
    picture_height = c->out_height;
    /* Rows come in stored order: a bottom-up file (positive height) gives its bottom row first. */
    for (y = 0; (rc = BMP_decode_row_pp(c, (uint8_t *)row)) == BMP_OK; ++y) {
        const uint32_t line = c->image_height > 0 ? picture_height - 1 - y : y;
        for (x = 0; x < picture_width; ++x) screen[line][x] = row[x];
    }
    return rc == BMP_ROWS_DONE ? BMP_OK : rc;
}

int main(void) {
    uint32_t y;
    if (decode_to_screen() != BMP_OK) return 1;
    for (y = 0; y < picture_height; ++y) {
        const uint8_t *p = (const uint8_t *)screen[y];
        size_t left = picture_width * sizeof screen[y][0];
        while (left > 0) {
            const ssize_t n = write(1, p, left);
            if (n <= 0) return 3;
            p += n;
            left -= (size_t)n;
        }
    }
    return 0;
}
