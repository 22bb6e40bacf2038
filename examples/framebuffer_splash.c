// SPDX-License-Identifier: MIT
/* A splash screen on a Linux framebuffer: decodes a BMP file, shrunk by the decoder's own scaling
 * to fit the screen, and puts it in the middle of the visible page the right way up, whatever the
 * file's row order. The rest of the framebuffer is left as it was.
 *
 * The panel's pixel layout comes from the driver's bit fields, not from the pixel size alone:
 * RGB565, BGR565, RGB888 and BGR888 (named in memory order: the first letter's byte comes first),
 * XRGB8888 and XBGR8888 (32-bit words; an alpha channel in the X byte is made opaque). Any other
 * layout is refused with a message that names it. Pixel values are stored little-endian, as on the
 * ARM11 devices this runs on.
 *
 * Usage: framebuffer_splash IMAGE.bmp                    (to /dev/fb0)
 *        framebuffer_splash IMAGE.bmp --screen DESC FILE  (to FILE, a stand-in for the
 *                                                         framebuffer's memory, laid out as DESC)
 * DESC holds the driver's fields that the splash reads, one "name value..." a line, as the
 * FBIOGET_VSCREENINFO and FBIOGET_FSCREENINFO calls would give them:
 *   xres 320 / yres 240 / xoffset 0 / yoffset 240 / bits_per_pixel 16 / red 11 5 / green 5 6 /
 *   blue 0 5 / transp 0 0 / line_length 640 / smem_len 307200 / type 0 / visual 2
 * (red, green, blue and transp: offset and length in bits). A missing field is 0. */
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
    uint32_t offset, length;
} channel;

/* A pixel layout the splash draws, as the driver's bit fields describe it. */
typedef struct {
    const char *name;
    uint32_t bits; /* bits per pixel */
    channel red, green, blue;
} panel_layout;

/* clang-format off */
static const panel_layout layouts[] = {
    {"RGB565", 16, {11, 5}, {5, 6}, {0, 5}},
    {"BGR565", 16, {0, 5}, {5, 6}, {11, 5}},
    {"RGB888", 24, {0, 8}, {8, 8}, {16, 8}},
    {"BGR888", 24, {16, 8}, {8, 8}, {0, 8}},
    {"XRGB8888", 32, {16, 8}, {8, 8}, {0, 8}},
    {"XBGR8888", 32, {0, 8}, {8, 8}, {16, 8}},
};
/* clang-format on */

typedef struct {
    int fd;
    uint32_t width, height; /* the visible page */
    uint64_t origin;        /* byte offset of the visible page's top-left pixel */
    uint32_t stride;        /* bytes from one line to the next */
    uint32_t bytes;         /* bytes per pixel */
    uint32_t opaque;        /* the alpha channel's bits, all set; 0 without one */
    const panel_layout *layout;
} screen;

static int same_channel(const channel *c, const struct fb_bitfield *f) {
    return c->offset == f->offset && c->length == f->length && f->msb_right == 0;
}

/* The panel from the driver's two records, or 0 with a message naming what does not fit. */
static int screen_from_fb(screen *scr, const char *name, const struct fb_var_screeninfo *var,
                          const struct fb_fix_screeninfo *fix) {
    const struct fb_bitfield *t = &var->transp;
    size_t i;
    scr->layout = NULL;
    for (i = 0; i < sizeof layouts / sizeof layouts[0]; ++i) {
        const panel_layout *l = &layouts[i];
        if (l->bits == var->bits_per_pixel && same_channel(&l->red, &var->red) &&
            same_channel(&l->green, &var->green) && same_channel(&l->blue, &var->blue))
            scr->layout = l;
    }
    /* an alpha channel only in a 32-bit word's spare byte */
    if (scr->layout != NULL && t->length != 0 &&
        !(scr->layout->bits == 32 && t->offset == 24 && t->length == 8 && t->msb_right == 0))
        scr->layout = NULL;
    if (scr->layout == NULL || var->grayscale != 0 || var->nonstd != 0 ||
        fix->type != FB_TYPE_PACKED_PIXELS ||
        (fix->visual != FB_VISUAL_TRUECOLOR && fix->visual != FB_VISUAL_DIRECTCOLOR)) {
        fprintf(stderr,
                "%s: the panel's layout (%u bits a pixel; red %u/%u, green %u/%u, blue %u/%u, "
                "alpha %u/%u as offset/length; grayscale %u, nonstd %u, type %u, visual %u) is "
                "none of the packed true-colour RGB565, BGR565, RGB888, BGR888, XRGB8888, "
                "XBGR8888\n",
                name, var->bits_per_pixel, var->red.offset, var->red.length, var->green.offset,
                var->green.length, var->blue.offset, var->blue.length, t->offset, t->length,
                var->grayscale, var->nonstd, fix->type, fix->visual);
        return 0;
    }
    scr->width = var->xres;
    scr->height = var->yres;
    scr->bytes = var->bits_per_pixel / 8;
    scr->stride = fix->line_length;
    scr->opaque = t->length != 0 ? 0xFFu << 24 : 0;
    scr->origin = (uint64_t)var->yoffset * fix->line_length + (uint64_t)var->xoffset * scr->bytes;
    /* the visible page must lie inside the framebuffer's memory */
    if (scr->width == 0 || scr->height == 0 || scr->width > 65535 || scr->height > 65535 ||
        fix->line_length == 0 ||
        (uint64_t)var->xoffset + scr->width > fix->line_length / scr->bytes ||
        (uint64_t)var->yoffset + scr->height > fix->smem_len / fix->line_length) {
        fprintf(stderr,
                "%s: a visible page of %u x %u at %u, %u does not fit %u bytes of %u-byte lines\n",
                name, var->xres, var->yres, var->xoffset, var->yoffset, fix->smem_len,
                fix->line_length);
        return 0;
    }
    return 1;
}

static int open_device(screen *scr) {
    struct fb_var_screeninfo var;
    struct fb_fix_screeninfo fix;
    scr->fd = open("/dev/fb0", O_RDWR);
    if (scr->fd < 0 || ioctl(scr->fd, FBIOGET_VSCREENINFO, &var) != 0 ||
        ioctl(scr->fd, FBIOGET_FSCREENINFO, &fix) != 0) {
        perror("/dev/fb0");
        return 0;
    }
    return screen_from_fb(scr, "/dev/fb0", &var, &fix);
}

/* The description file's fields into the driver's records; every other field stays 0. */
static int read_description(const char *path, struct fb_var_screeninfo *var,
                            struct fb_fix_screeninfo *fix) {
    struct {
        const char *name;
        uint32_t *field[2];
    } const fields[] = {
        {"xres", {&var->xres}},
        {"yres", {&var->yres}},
        {"xoffset", {&var->xoffset}},
        {"yoffset", {&var->yoffset}},
        {"bits_per_pixel", {&var->bits_per_pixel}},
        {"grayscale", {&var->grayscale}},
        {"nonstd", {&var->nonstd}},
        {"red", {&var->red.offset, &var->red.length}},
        {"green", {&var->green.offset, &var->green.length}},
        {"blue", {&var->blue.offset, &var->blue.length}},
        {"transp", {&var->transp.offset, &var->transp.length}},
        {"line_length", {&fix->line_length}},
        {"smem_len", {&fix->smem_len}},
        {"type", {&fix->type}},
        {"visual", {&fix->visual}},
    };
    char line[128], key[32];
    unsigned long a, b;
    FILE *f = fopen(path, "r");
    memset(var, 0, sizeof *var);
    memset(fix, 0, sizeof *fix);
    if (f == NULL) {
        perror(path);
        return 0;
    }
    while (fgets(line, sizeof line, f) != NULL) {
        int n;
        size_t i;
        a = b = 0;
        n = sscanf(line, "%31s %lu %lu", key, &a, &b);
        if (n <= 0) continue; /* a blank line */
        for (i = 0; i < sizeof fields / sizeof fields[0]; ++i)
            if (strcmp(fields[i].name, key) == 0) break;
        if (i == sizeof fields / sizeof fields[0] || n != (fields[i].field[1] ? 3 : 2) ||
            a > UINT32_MAX || b > UINT32_MAX) {
            fprintf(stderr, "%s: cannot read the line: %s", path, line);
            fclose(f);
            return 0;
        }
        *fields[i].field[0] = (uint32_t)a;
        if (fields[i].field[1]) *fields[i].field[1] = (uint32_t)b;
    }
    fclose(f);
    return 1;
}

static int open_file(screen *scr, const char *description, const char *memory) {
    struct fb_var_screeninfo var;
    struct fb_fix_screeninfo fix;
    if (!read_description(description, &var, &fix) || !screen_from_fb(scr, description, &var, &fix))
        return 0;
    scr->fd = open(memory, O_RDWR); /* the stand-in exists, as a framebuffer's memory does */
    if (scr->fd < 0) {
        perror(memory);
        return 0;
    }
    return 1;
}

/* Turns one delivered row into the panel's pixels. 16-bit panels take the decoder's RGB565
 * words with red and blue put in their places; the others its RGB888 bytes, each channel in the
 * byte its offset names. `in_bytes` is 4 for an unscaled 32-bit image in RGB888. */
static void to_screen(const screen *scr, const uint8_t *row, uint32_t in_bytes, uint32_t width,
                      uint8_t *out) {
    const panel_layout *l = scr->layout;
    uint32_t x, k;
    for (x = 0; x < width; ++x, row += in_bytes) {
        uint32_t value;
        if (l->bits == 16) {
            uint16_t word; /* a native word */
            memcpy(&word, row, 2);
            value = (uint32_t)(word >> 11) << l->red.offset |
                    (uint32_t)((word >> 5) & 63) << l->green.offset |
                    (uint32_t)(word & 31) << l->blue.offset;
        } else {
            value = (uint32_t)row[0] << l->red.offset | (uint32_t)row[1] << l->green.offset |
                    (uint32_t)row[2] << l->blue.offset | scr->opaque;
        }
        for (k = 0; k < scr->bytes; ++k) *out++ = (uint8_t)(value >> 8 * k);
    }
}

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

static int32_t splash(file_stream *s, const screen *scr) {
    BMP_decoder_ctx *c = &s->ctx;
    uint8_t *row = NULL, *pixels = NULL;
    uint32_t row_bytes, in_bytes = 0, y, x0, y0;
    int32_t rc, i;

    c->req_data_cb = read_cb;
    c->seek_cb = seek_cb;
    c->output_format = scr->layout->bits == 16 ? BMP_OUT_RGB565 : BMP_OUT_RGB888;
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
        row_bytes = BMP_row_bytes(c, c->output_format);
        if (c->out_width != 0) in_bytes = row_bytes / c->out_width;
        row = malloc((size_t)row_bytes + 1);
        pixels = malloc((size_t)scr->bytes * c->out_width + 1);
        if (row == NULL || pixels == NULL) rc = 102;
    }
    x0 = (scr->width - c->out_width) / 2;
    y0 = (scr->height - c->out_height) / 2;
    for (y = 0; rc == BMP_OK && (rc = BMP_decode_row_pp(c, row)) == BMP_OK; ++y) {
        /* stored order: a bottom-up file (positive height) gives its bottom row first */
        const uint32_t line = y0 + (c->image_height > 0 ? c->out_height - 1u - y : y);
        const size_t bytes = (size_t)scr->bytes * c->out_width;
        const uint64_t at = scr->origin + (uint64_t)line * scr->stride + (uint64_t)x0 * scr->bytes;
        to_screen(scr, row, in_bytes, c->out_width, pixels);
        if (pwrite(scr->fd, pixels, bytes, (off_t)at) != (ssize_t)bytes) rc = 103;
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

    if ((argc != 2 && !(argc == 5 && strcmp(argv[2], "--screen") == 0)) ||
        (s.file = fopen(argv[1], "rb")) == NULL) {
        fprintf(stderr, "usage: framebuffer_splash IMAGE.bmp [--screen DESCRIPTION FILE]\n");
        return 2;
    }
    if (!(argc == 2 ? open_device(&scr) : open_file(&scr, argv[3], argv[4]))) return 2;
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
