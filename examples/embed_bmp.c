// SPDX-License-Identifier: MIT
/* Build step of the embedded example: turns a BMP file into a C array, and runs the decoder's
 * memory query on it with the example's settings so the example can size static blocks.
 * Usage: embed_bmp IMAGE.bmp OUT.c OUT.h */
#include "bmpdec.h"
#include "embedded_settings.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Loads the whole BMP into memory and exposes it to the decoder through callbacks that share one
// position. The query fills in the block sizes, and init, which needs those blocks allocated,
// supplies the output dimensions; no row is decoded. Sizes and dimensions then go into the
// generated header as macros, and the file's bytes into the generated C source.
typedef struct {
    BMP_decoder_ctx ctx; /* first member: the callbacks get its address */
    const uint8_t *data;
    uint32_t size;
    uint32_t pos;
} memory_stream;

static int32_t read_cb(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx) {
    memory_stream *s = (memory_stream *)ctx;
    *buf = s->data + s->pos;
    *len = s->size - s->pos;
    // The whole remainder goes out in one call, so the next call without a seek delivers length 0.
    s->pos = s->size;
    return 0;
}

static int32_t seek_cb(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin) {
    memory_stream *s = (memory_stream *)ctx;
    uint32_t to = (origin == BMP_SEEK_SET ? 0 : s->pos) + (uint32_t)offset;
    // Clamping to the size keeps the subtraction in read_cb from wrapping; a seek past the end
    // just makes later reads empty.
    s->pos = to < s->size ? to : s->size;
    return 0;
}

int main(int argc, char **argv) {
    memory_stream s;
    FILE *in, *c, *h;
    uint8_t *data;
    long n;
    int32_t rc, i;

    if (argc != 4) {
        fprintf(stderr, "usage: embed_bmp IMAGE.bmp OUT.c OUT.h\n");
        return 2;
    }
    in = fopen(argv[1], "rb");
    // The length is the position at the end of the file, so the stream must be rewound before
    // fread. An empty file is refused here too.
    if (in == NULL || fseek(in, 0, SEEK_END) != 0 || (n = ftell(in)) <= 0 ||
        fseek(in, 0, SEEK_SET) != 0) {
        fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    data = malloc((size_t)n);
    if (data == NULL || fread(data, 1, (size_t)n, in) != (size_t)n) {
        fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    fclose(in);

    memset(&s, 0, sizeof s);
    s.data = data;
    s.size = (uint32_t)n;
    s.ctx.req_data_cb = read_cb;
    s.ctx.seek_cb = seek_cb;
    s.ctx.output_format = EMBEDDED_FORMAT;
    s.ctx.scale_enable = EMBEDDED_SCALE_ENABLE;
    s.ctx.max_width = EMBEDDED_MAX_WIDTH;
    s.ctx.max_height = EMBEDDED_MAX_HEIGHT;
    rc = BMP_query_dec_mem(&s.ctx);
    if (rc != BMP_OK) {
        fprintf(stderr, "%s: %s (code %ld)\n", argv[1], BMP_result_text(rc), (long)rc);
        return 1;
    }

    /* init publishes the output size the example's screen array takes */
    for (i = 0; i < s.ctx.num_mem_blocks; ++i) {
        // A block of size 0 still gets one byte, so a NULL result can only mean that allocation
        // failed.
        s.ctx.mem_blocks[i].base =
            calloc(s.ctx.mem_blocks[i].size > 0 ? (size_t)s.ctx.mem_blocks[i].size : 1, 1);
        if (s.ctx.mem_blocks[i].base == NULL) return 1;
    }
    rc = BMP_decoder_init(&s.ctx);
    if (rc != BMP_OK) {
        fprintf(stderr, "%s: %s (code %ld)\n", argv[1], BMP_result_text(rc), (long)rc);
        return 1;
    }

    c = fopen(argv[2], "w");
    h = fopen(argv[3], "w");
    if (c == NULL || h == NULL) {
        fprintf(stderr, "cannot write %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    fprintf(h, "/* Generated from %s by embed_bmp: the image and its memory table. */\n", argv[1]);
    fprintf(h, "#include <stdint.h>\n\n#define EMBEDDED_BMP_SIZE %ldu\n", n);
    fprintf(h, "extern const uint8_t embedded_bmp[EMBEDDED_BMP_SIZE];\n\n");
    fprintf(h, "#define EMBEDDED_NUM_BLOCKS %ld\n", (long)s.ctx.num_mem_blocks);
    // Indexes past the block count get size 0, so all four names are defined whatever the image
    // needs.
    for (i = 0; i < 4; ++i)
        fprintf(h, "#define EMBEDDED_BLOCK%ld_SIZE %ld\n", (long)i,
                i < s.ctx.num_mem_blocks ? (long)s.ctx.mem_blocks[i].size : 0L);
    fprintf(h, "#define EMBEDDED_OUT_WIDTH %u\n#define EMBEDDED_OUT_HEIGHT %u\n",
            (unsigned)s.ctx.out_width, (unsigned)s.ctx.out_height);
    for (i = 0; i < s.ctx.num_mem_blocks; ++i) free(s.ctx.mem_blocks[i].base);
    // The include name is fixed and does not follow argv[3], so the header must be reachable under
    // this name when the generated source is compiled.
    fprintf(c, "/* Generated from %s by embed_bmp. */\n#include \"embedded_image_data.h\"\n\n",
            argv[1]);
    fprintf(c, "const uint8_t embedded_bmp[EMBEDDED_BMP_SIZE] = {");
    // A new line starts before bytes 0, 16, 32 and so on; C allows the comma left after the last
    // byte.
    for (i = 0; i < (int32_t)n; ++i) fprintf(c, "%s0x%02x,", i % 16 == 0 ? "\n    " : " ", data[i]);
    fprintf(c, "\n};\n");
    free(data);
    // Buffered output may only fail when it is flushed, so the results of fclose decide the exit
    // status.
    return fclose(c) == 0 && fclose(h) == 0 ? 0 : 1;
}
