// SPDX-License-Identifier: MIT
/* A splash screen on a Linux framebuffer: decodes a BMP file, shrunk by the decoder's own scaling
 * to fit the screen, and puts it in the middle of the screen the right way up, whatever the file's
 * row order. The rest of the screen is left as it was.
 *
 * Usage: framebuffer_splash IMAGE.bmp                  (to /dev/fb0, geometry from the driver)
 *        framebuffer_splash IMAGE.bmp FILE W H STRIDE FORMAT
 *                                                      (to FILE, W x H pixels, STRIDE bytes a line)
 * FORMAT is rgb565 (2 bytes a pixel, native 16-bit words), rgb888 (3 bytes: red, green, blue) or
 * xrgb8888 (native 32-bit words 0x00RRGGBB). */
#define _POSIX_C_SOURCE 200809L
#include "bmpdec.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

typedef struct {
    const char *name;
    int32_t decode_as; /* what the decoder delivers for it */
    uint32_t bytes;    /* bytes per screen pixel */
} screen_format;

static const screen_format formats[] = {
    {"rgb565", BMP_OUT_RGB565, 2},
    {"rgb888", BMP_OUT_RGB888, 3},
    {"xrgb8888", BMP_OUT_RGB888, 4},
};

typedef struct {
    int fd;
    uint32_t width, height, stride;
    const screen_format *format;
} screen;

/* The decoder record first, so the callbacks can turn its address into the stream's. */
typedef struct {
    BMP_decoder_ctx ctx;
    FILE *file;
    uint8_t buf[4096];
} file_stream;

static int32_t read_cb(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx) {
    file_stream *s = (file_stream *)ctx;
    size_t n = fread(s->buf, 1, sizeof s->buf, s->file);
    if (n == 0 && ferror(s->file)) return 100; /* our own code, clear of the library's */
    *buf = s->buf;
    *len = (uint32_t)n;
    return 0;
}

static int32_t seek_cb(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin) {
    file_stream *s = (file_stream *)ctx;
    return fseek(s->file, offset, origin == BMP_SEEK_SET ? SEEK_SET : SEEK_CUR) == 0 ? 0 : 101;
}

static const screen_format *format_named(const char *name) {
    size_t i;
    for (i = 0; i < sizeof formats / sizeof formats[0]; ++i)
        if (strcmp(formats[i].name, name) == 0) return &formats[i];
    return NULL;
}

/* The framebuffer device's geometry, from its driver. */
static int open_device(screen *scr) {
    struct fb_var_screeninfo var;
    struct fb_fix_screeninfo fix;
    scr->fd = open("/dev/fb0", O_RDWR);
    if (scr->fd < 0 || ioctl(scr->fd, FBIOGET_VSCREENINFO, &var) != 0 ||
        ioctl(scr->fd, FBIOGET_FSCREENINFO, &fix) != 0) {
        perror("/dev/fb0");
        return 0;
    }
    scr->width = var.xres;
    scr->height = var.yres;
    scr->stride = fix.line_length;
    scr->format = format_named(var.bits_per_pixel == 16   ? "rgb565"
                               : var.bits_per_pixel == 24 ? "rgb888"
                                                          : "xrgb8888");
    if (var.bits_per_pixel != 16 && var.bits_per_pixel != 24 && var.bits_per_pixel != 32) {
        fprintf(stderr, "/dev/fb0: %u bits per pixel is not supported\n",
                (unsigned)var.bits_per_pixel);
        return 0;
    }
    return 1;
}

static int open_file(screen *scr, char **arg) {
    scr->width = (uint32_t)strtoul(arg[1], NULL, 10);
    scr->height = (uint32_t)strtoul(arg[2], NULL, 10);
    scr->stride = (uint32_t)strtoul(arg[3], NULL, 10);
    scr->format = format_named(arg[4]);
    if (scr->format == NULL || scr->width == 0 || scr->height == 0 || scr->width > 65535 ||
        scr->height > 65535 || scr->stride / scr->format->bytes < scr->width) {
        fprintf(stderr, "bad screen: %s x %s, stride %s, format %s\n", arg[1], arg[2], arg[3],
                arg[4]);
        return 0;
    }
    scr->fd = open(arg[0], O_RDWR | O_CREAT, 0666);
    if (scr->fd < 0) {
        perror(arg[0]);
        return 0;
    }
    return 1;
}

/* Turns one delivered row into screen pixels: RGB565 as it comes, RGB888 as 3 bytes or packed
 * into 32-bit words. `in_bytes` is 4 for an unscaled 32-bit image in RGB888. */
static void to_screen(const screen_format *f, const uint8_t *row, uint32_t in_bytes, uint32_t width,
                      uint8_t *out) {
    uint32_t x;
    if (f->bytes == 2) {
        memcpy(out, row, 2 * (size_t)width);
        return;
    }
    for (x = 0; x < width; ++x, row += in_bytes, out += f->bytes) {
        if (f->bytes == 3) {
            memcpy(out, row, 3);
        } else {
            const uint32_t word = (uint32_t)row[0] << 16 | (uint32_t)row[1] << 8 | row[2];
            memcpy(out, &word, 4);
        }
    }
}

static int32_t splash(file_stream *s, const screen *scr) {
    BMP_decoder_ctx *c = &s->ctx;
    uint8_t *row = NULL, *pixels = NULL;
    uint32_t in_bytes, y, x0, y0;
    int32_t rc, i;

    c->req_data_cb = read_cb;
    c->seek_cb = seek_cb;
    c->output_format = scr->format->decode_as;
    c->scale_enable = 1; /* shrink by a whole factor until it fits the screen */
    c->max_width = (uint16_t)scr->width;
    c->max_height = (uint16_t)scr->height;
    rc = BMP_query_dec_mem(c);
    /* blocks aligned for integers and pointers; the decoder clears what it reads into */
    for (i = 0; rc == BMP_OK && i < c->num_mem_blocks; ++i) {
        c->mem_blocks[i].base =
            calloc(c->mem_blocks[i].size > 0 ? (size_t)c->mem_blocks[i].size : 1, 1);
        if (c->mem_blocks[i].base == NULL) rc = 102;
    }
    if (rc == BMP_OK) rc = BMP_decoder_init(c);
    if (rc == BMP_OK) {
        in_bytes = c->output_format == BMP_OUT_RGB565                     ? 2
                   : c->bit_count == 32 && c->out_width == c->image_width ? 4
                                                                          : 3;
        row = malloc((size_t)in_bytes * c->out_width + 1);
        pixels = malloc((size_t)scr->format->bytes * c->out_width + 1);
        if (row == NULL || pixels == NULL) rc = 102;
    }
    x0 = (scr->width - c->out_width) / 2;
    y0 = (scr->height - c->out_height) / 2;
    for (y = 0; rc == BMP_OK && (rc = BMP_decode_row_pp(c, row)) == BMP_OK; ++y) {
        /* stored order: a bottom-up file (positive height) gives its bottom row first */
        const uint32_t line = y0 + (c->image_height > 0 ? c->out_height - 1u - y : y);
        const size_t bytes = (size_t)scr->format->bytes * c->out_width;
        to_screen(scr->format, row, in_bytes, c->out_width, pixels);
        if (pwrite(scr->fd, pixels, bytes,
                   (off_t)line * scr->stride + (off_t)x0 * scr->format->bytes) != (ssize_t)bytes)
            rc = 103;
    }
    free(row);
    free(pixels);
    for (i = 0; i < c->num_mem_blocks && i < 5; ++i) free(c->mem_blocks[i].base);
    return rc == BMP_ROWS_DONE ? BMP_OK : rc;
}

int main(int argc, char **argv) {
    static file_stream s; /* zeroed, as the record must start */
    screen scr;
    int32_t rc;

    if ((argc != 2 && argc != 7) || (s.file = fopen(argv[1], "rb")) == NULL) {
        fprintf(stderr, "usage: framebuffer_splash IMAGE.bmp [FILE WIDTH HEIGHT STRIDE "
                        "rgb565|rgb888|xrgb8888]\n");
        return 2;
    }
    if (!(argc == 2 ? open_device(&scr) : open_file(&scr, argv + 2))) return 2;
    rc = splash(&s, &scr);
    fclose(s.file);
    if (close(scr.fd) != 0 && rc == BMP_OK) rc = 103;
    if (rc != BMP_OK) {
        fprintf(stderr, "%s: %s (code %ld)\n", argv[1],
                rc >= 100 ? "host failure" : BMP_result_text(rc), (long)rc);
        return 1;
    }
    return 0;
}
