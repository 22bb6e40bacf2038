// SPDX-License-Identifier: MIT
/* A BMP held in flash, decoded the way firmware would: the image is a const array linked into the
 * program (generated at build time from a sample), read through a memory source, into static
 * blocks sized at build time from the decoder's memory query of that image. No stdio, no heap.
 * The picture is turned to RGB565 rows in a static screen, the right way up; write() stands in for
 * the display driver and sends the screen to standard output. */
#include "bmpdec.h"
#include "embedded_image_data.h"
#include "embedded_settings.h"

#include <stdint.h>
#include <unistd.h>

/* Blocks hold 32-bit integers and pointers, so they are made of a unit aligned for both. Static
 * storage starts zeroed, as every block should: colour-table entries a file never delivers then
 * stay black. */
typedef union {
    uint32_t word;
    void *pointer;
} block_unit;
#define UNITS(size) (((size) + sizeof(block_unit) - 1) / sizeof(block_unit) + ((size) == 0))

static block_unit block0[UNITS(EMBEDDED_BLOCK0_SIZE)];
static block_unit block1[UNITS(EMBEDDED_BLOCK1_SIZE)];
static block_unit block2[UNITS(EMBEDDED_BLOCK2_SIZE)];
static block_unit block3[UNITS(EMBEDDED_BLOCK3_SIZE)];
static void *const blocks[4] = {block0, block1, block2, block3};
static const uint32_t block_sizes[4] = {sizeof block0, sizeof block1, sizeof block2, sizeof block3};

_Static_assert(EMBEDDED_NUM_BLOCKS >= 2 && EMBEDDED_NUM_BLOCKS <= 4,
               "the memory table lists 2 to 4 blocks");
_Static_assert(sizeof block0 >= EMBEDDED_BLOCK0_SIZE && sizeof block1 >= EMBEDDED_BLOCK1_SIZE &&
                   sizeof block2 >= EMBEDDED_BLOCK2_SIZE && sizeof block3 >= EMBEDDED_BLOCK3_SIZE,
               "every static block holds what the memory query of the image listed");

static uint16_t screen[EMBEDDED_OUT_HEIGHT][EMBEDDED_OUT_WIDTH];
static uint16_t row[EMBEDDED_OUT_WIDTH + 1]; /* the decoder wants a buffer even for an empty row */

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
    c->output_format = EMBEDDED_FORMAT;
    c->scale_enable = EMBEDDED_SCALE_ENABLE;
    c->max_width = EMBEDDED_MAX_WIDTH;
    c->max_height = EMBEDDED_MAX_HEIGHT;
    rc = BMP_query_dec_mem(c);
    if (rc != BMP_OK) return rc;
    /* The build sized the blocks for this image; a table that asks for more means it was not. */
    if (c->num_mem_blocks > 4) return BMP_ERR_BAD_CALL;
    for (i = 0; i < c->num_mem_blocks; ++i) {
        if ((uint32_t)c->mem_blocks[i].size > block_sizes[i]) return BMP_ERR_BAD_CALL;
        c->mem_blocks[i].base = blocks[i];
    }
    rc = BMP_decoder_init(c);
    if (rc != BMP_OK) return rc;
    if (c->out_width != EMBEDDED_OUT_WIDTH || c->out_height != EMBEDDED_OUT_HEIGHT)
        return BMP_ERR_BAD_CALL;
    /* Rows come in stored order: a bottom-up file (positive height) gives its bottom row first. */
    for (y = 0; (rc = BMP_decode_row_pp(c, (uint8_t *)row)) == BMP_OK; ++y) {
        const uint32_t line = c->image_height > 0 ? EMBEDDED_OUT_HEIGHT - 1 - y : y;
        for (x = 0; x < EMBEDDED_OUT_WIDTH; ++x) screen[line][x] = row[x];
    }
    return rc == BMP_ROWS_DONE ? BMP_OK : rc;
}

int main(void) {
    const uint8_t *p = (const uint8_t *)screen;
    size_t left = sizeof screen;
    if (decode_to_screen() != BMP_OK) return 1;
    while (left > 0) {
        const ssize_t n = write(1, p, left);
        if (n <= 0) return 3;
        p += n;
        left -= (size_t)n;
    }
    return 0;
}
