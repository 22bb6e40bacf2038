// SPDX-License-Identifier: MIT
/* bmpdec-splash: shows a BMP file on a Linux framebuffer, for a boot script. The picture is shrunk
 * by the decoder's own whole-number scaling until it fits the visible page, centred on it the
 * right way up whatever the file's row order, and drawn in the panel's own layout; the rest of the
 * page is filled with a background colour when one is given, and left as it was otherwise. On
 * 16- and 18-bit panels the decoder dithers the picture, so that gradients do not show bands.
 *
 * The layout comes from the driver's bit fields, and is named as the kernel's pixel formats are:
 * the letters go from the pixel value's high bits to its low bits, the value stored little-endian
 * (RGB888 has red at bit 16, so its bytes in memory are blue, green, red). RGB565, BGR565, RGB666
 * and BGR666 (18 bits in 3 bytes), RGB888, BGR888, XRGB8888 and XBGR8888 (an alpha channel in the
 * X byte, ARGB8888 or ABGR8888, is made opaque). Any other layout is refused with a message that
 * gives its fields.
 *
 * A test mode reads the driver's fields from a description file instead of the device, and
 * writes into a plain file that stands for the framebuffer's memory (see read_description). */
#define _POSIX_C_SOURCE 200809L
#include "bmpdec.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

/* Exit statuses, as the bmpdec tool gives them. */
enum { EXIT_DECODE = 1, EXIT_USAGE = 2, EXIT_INPUT = 3, EXIT_OUTPUT = 4, EXIT_MEMORY = 5 };

static const char usage_text[] =
    "Usage: bmpdec-splash [options] IMAGE.bmp\n"
    "\n"
    "Shows IMAGE.bmp on a Linux framebuffer: shrunk by a whole factor to fit the visible page,\n"
    "centred on it, in the panel's own pixel layout.\n"
    "\n"
    "Options:\n"
    "  --device=FB      the framebuffer device (default /dev/fb0)\n"
    "  --background=RRGGBB  fill the visible page around the picture with this colour, in hex\n"
    "                   (by default the page around the picture is left as it was)\n"
    "  --no-dither      on 16- and 18-bit panels, drop the low bits of each colour instead of\n"
    "                   dithering them\n"
    "  --screen=DESC    test mode: the panel's fields from the file DESC, not from the device;\n"
    "                   --device=FB must then name a plain file standing for its memory\n"
    "  -h, --help       show this help\n"
    "  --version        show the version\n"
    "\n"
    "Layouts, named as the kernel names pixel formats (high bits first): RGB565, BGR565,\n"
    "RGB666, BGR666, RGB888, BGR888, XRGB8888, XBGR8888.\n"
    "\n"
    "Exit status: 0 shown, 1 decode failure, 2 usage error or a panel it cannot draw,\n"
    "3 unreadable image, 4 framebuffer not written, 5 out of memory.\n";

typedef struct {
    uint32_t offset, length;
} channel;

/* A pixel layout the splash draws, as the driver's bit fields describe it. */
typedef struct {
    const char *name;
    uint32_t bits;          /* bits per pixel; 18-bit pixels take 3 bytes */
    int32_t decoder_format; /* what the decoder delivers for it */
    channel red, green, blue;
} panel_layout;

/* clang-format off */
static const panel_layout layouts[] = {
    {"RGB565",   16, BMP_OUT_RGB565, {11, 5}, {5, 6}, {0, 5}},
    {"BGR565",   16, BMP_OUT_RGB565, {0, 5},  {5, 6}, {11, 5}},
    {"RGB666",   18, BMP_OUT_RGB666, {12, 6}, {6, 6}, {0, 6}},
    {"BGR666",   18, BMP_OUT_RGB666, {0, 6},  {6, 6}, {12, 6}},
    {"RGB888",   24, BMP_OUT_RGB888, {16, 8}, {8, 8}, {0, 8}},
    {"BGR888",   24, BMP_OUT_RGB888, {0, 8},  {8, 8}, {16, 8}},
    {"XRGB8888", 32, BMP_OUT_RGB888, {16, 8}, {8, 8}, {0, 8}},
    {"XBGR8888", 32, BMP_OUT_RGB888, {0, 8},  {8, 8}, {16, 8}},
};
/* clang-format on */

typedef struct {
    int fd;
    const char *name;       /* the device or the stand-in file, for messages */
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

/* 18-bit pixels are packed in 3 bytes, which some drivers report as 24 bits a pixel. */
static int same_size(const panel_layout *l, uint32_t bits_per_pixel) {
    return l->bits == bits_per_pixel || (l->bits == 18 && bits_per_pixel == 24);
}

/* The panel from the driver's two records, or 0 with a message naming what does not fit. */
static int screen_from_fb(screen *scr, const struct fb_var_screeninfo *var,
                          const struct fb_fix_screeninfo *fix) {
    const struct fb_bitfield *t = &var->transp;
    size_t i;
    scr->layout = NULL;
    for (i = 0; i < sizeof layouts / sizeof layouts[0]; ++i) {
        const panel_layout *l = &layouts[i];
        if (same_size(l, var->bits_per_pixel) && same_channel(&l->red, &var->red) &&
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
                "bmpdec-splash: %s: the panel's layout (%u bits a pixel; red %u/%u, green %u/%u, "
                "blue %u/%u, alpha %u/%u as offset/length; grayscale %u, nonstd %u, type %u, "
                "visual %u) is none of the packed true-colour RGB565, BGR565, RGB666, BGR666, "
                "RGB888, BGR888, XRGB8888, XBGR8888\n",
                scr->name, var->bits_per_pixel, var->red.offset, var->red.length,
                var->green.offset, var->green.length, var->blue.offset, var->blue.length,
                t->offset, t->length, var->grayscale, var->nonstd, fix->type, fix->visual);
        return 0;
    }
    scr->width = var->xres;
    scr->height = var->yres;
    scr->bytes = (scr->layout->bits + 7) / 8;
    scr->stride = fix->line_length;
    scr->opaque = t->length != 0 ? 0xFFu << 24 : 0;
    scr->origin = (uint64_t)var->yoffset * fix->line_length + (uint64_t)var->xoffset * scr->bytes;
    /* the visible page must lie inside the framebuffer's memory */
    if (scr->width == 0 || scr->height == 0 || scr->width > 65535 || scr->height > 65535 ||
        fix->line_length == 0 ||
        (uint64_t)var->xoffset + scr->width > fix->line_length / scr->bytes ||
        (uint64_t)var->yoffset + scr->height > fix->smem_len / fix->line_length) {
        fprintf(stderr,
                "bmpdec-splash: %s: a visible page of %u x %u at %u, %u does not fit %u bytes of "
                "%u-byte lines\n",
                scr->name, var->xres, var->yres, var->xoffset, var->yoffset, fix->smem_len,
                fix->line_length);
        return 0;
    }
    return 1;
}

/* The description file's fields into the driver's records, one "name value..." a line:
 *   xres 320 / yres 240 / xoffset 0 / yoffset 240 / bits_per_pixel 16 / red 11 5 / green 5 6 /
 *   blue 0 5 / transp 0 0 / line_length 640 / smem_len 307200 / type 0 / visual 2
 * (red, green, blue and transp: offset and length in bits). A missing field is 0. */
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
        fprintf(stderr, "bmpdec-splash: %s: cannot open: %s\n", path, strerror(errno));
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
            fprintf(stderr, "bmpdec-splash: %s: cannot read the line: %s", path, line);
            fclose(f);
            return 0;
        }
        *fields[i].field[0] = (uint32_t)a;
        if (fields[i].field[1]) *fields[i].field[1] = (uint32_t)b;
    }
    fclose(f);
    return 1;
}

/* Opens the framebuffer (or its stand-in) and learns its panel; the exit status on failure. */
static int open_screen(screen *scr, const char *device, const char *description) {
    struct fb_var_screeninfo var;
    struct fb_fix_screeninfo fix;
    scr->name = device;
    if (description != NULL && !read_description(description, &var, &fix)) return EXIT_USAGE;
    /* the device or stand-in exists: it is never created */
    scr->fd = open(device, O_RDWR | O_CLOEXEC);
    if (scr->fd < 0 || (description == NULL && (ioctl(scr->fd, FBIOGET_VSCREENINFO, &var) != 0 ||
                                                ioctl(scr->fd, FBIOGET_FSCREENINFO, &fix) != 0))) {
        fprintf(stderr, "bmpdec-splash: %s: %s: %s\n", device,
                scr->fd < 0 ? "cannot open" : "not a framebuffer", strerror(errno));
        return EXIT_OUTPUT;
    }
    return screen_from_fb(scr, &var, &fix) ? 0 : EXIT_USAGE;
}

/* A colour, 8 bits a channel, as the panel stores it: 16- and 18-bit panels keep the top bits. */
static uint32_t panel_value(const screen *scr, uint32_t r, uint32_t g, uint32_t b) {
    const panel_layout *l = scr->layout;
    return (r >> (8 - l->red.length)) << l->red.offset |
           (g >> (8 - l->green.length)) << l->green.offset |
           (b >> (8 - l->blue.length)) << l->blue.offset | scr->opaque;
}

static void store(const screen *scr, uint32_t value, uint8_t *out) {
    uint32_t k;
    for (k = 0; k < scr->bytes; ++k) out[k] = (uint8_t)(value >> 8 * k);
}

/* Turns one delivered row into the panel's pixels. 16-bit panels take the decoder's RGB565
 * words with red and blue put in their places, 18-bit ones its RGB666 bytes (the top six bits
 * of each), the others its RGB888 bytes; `in_bytes` is 4 for an unscaled 32-bit image in
 * RGB888. */
static void to_screen(const screen *scr, const uint8_t *row, uint32_t in_bytes, uint32_t width,
                      uint8_t *out) {
    uint32_t x;
    for (x = 0; x < width; ++x, row += in_bytes, out += scr->bytes) {
        if (scr->layout->bits == 16) {
            uint16_t word; /* a native word */
            memcpy(&word, row, 2);
            store(scr,
                  (uint32_t)(word >> 11) << scr->layout->red.offset |
                      (uint32_t)((word >> 5) & 63) << scr->layout->green.offset |
                      (uint32_t)(word & 31) << scr->layout->blue.offset,
                  out);
        } else {
            store(scr, panel_value(scr, row[0], row[1], row[2]), out);
        }
    }
}

/* The decoder record first, so the callbacks can turn its address into the stream's. */
typedef struct {
    BMP_decoder_ctx ctx;
    FILE *file;
    uint8_t buf[4096];
} file_stream;

enum { HOST_READ = 100, HOST_SEEK, HOST_MEMORY, HOST_WRITE }; /* clear of the library's codes */

static int host_errno; /* behind the last failed read, seek or write, for the message */

static int32_t host_failure(int32_t code) {
    host_errno = errno != 0 ? errno : EIO;
    return code;
}

static int32_t read_cb(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx) {
    file_stream *s = (file_stream *)ctx;
    size_t n = fread(s->buf, 1, sizeof s->buf, s->file);
    if (n == 0 && ferror(s->file)) return host_failure(HOST_READ);
    *buf = s->buf;
    *len = (uint32_t)n;
    return 0;
}

static int32_t seek_cb(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin) {
    file_stream *s = (file_stream *)ctx;
    if (fseek(s->file, offset, origin == BMP_SEEK_SET ? SEEK_SET : SEEK_CUR) == 0) return BMP_OK;
    return host_failure(HOST_SEEK);
}

/* What the splash draws with: the screen, the background's pixel value if there is one, and
 * whether the decoder dithers. */
typedef struct {
    const screen *scr;
    int fill;
    uint32_t background;
    int dither;
} drawing;

static int32_t write_line(const screen *scr, uint32_t line, uint32_t x0, const uint8_t *pixels,
                          size_t bytes) {
    const uint64_t at = scr->origin + (uint64_t)line * scr->stride + (uint64_t)x0 * scr->bytes;
    errno = 0; /* a short write sets none */
    if (pwrite(scr->fd, pixels, bytes, (off_t)at) == (ssize_t)bytes) return BMP_OK;
    return host_failure(HOST_WRITE);
}

static int32_t splash(file_stream *s, const drawing *d) {
    const screen *scr = d->scr;
    BMP_decoder_ctx *c = &s->ctx;
    const size_t page_bytes = (size_t)scr->bytes * scr->width;
    uint8_t *row = NULL, *line = NULL;
    uint32_t row_bytes, in_bytes = 0, y, x0 = 0, y0 = 0;
    int32_t rc, i;

    c->req_data_cb = read_cb;
    c->seek_cb = seek_cb;
    /* RGB888 holds every colour, so only the smaller formats have anything to dither */
    c->output_format = scr->layout->decoder_format |
                       (d->dither && scr->layout->decoder_format != BMP_OUT_RGB888 ? BMP_OUT_DITHER : 0);
    c->scale_enable = 1; /* shrink by a whole factor until it fits the screen */
    c->max_width = (uint16_t)scr->width;
    c->max_height = (uint16_t)scr->height;
    rc = BMP_query_dec_mem(c);
    /* blocks aligned for integers and pointers; the decoder clears what it reads into */
    for (i = 0; rc == BMP_OK && i < c->num_mem_blocks; ++i) {
        c->mem_blocks[i].base =
            calloc(c->mem_blocks[i].size > 0 ? (size_t)c->mem_blocks[i].size : 1, 1);
        if (c->mem_blocks[i].base == NULL) rc = HOST_MEMORY;
    }
    if (rc == BMP_OK) rc = BMP_decoder_init(c);
    if (rc == BMP_OK) {
        row_bytes = BMP_row_bytes(c, c->output_format);
        if (c->out_width != 0) in_bytes = row_bytes / c->out_width;
        row = malloc((size_t)row_bytes + 1);
        line = malloc(page_bytes);
        if (row == NULL || line == NULL) rc = HOST_MEMORY;
        x0 = (scr->width - c->out_width) / 2;
        y0 = (scr->height - c->out_height) / 2;
    }
    /* The page around the picture: whole lines above and below, then each line's ends. */
    if (rc == BMP_OK && d->fill) {
        for (i = 0; (uint32_t)i < scr->width; ++i)
            store(scr, d->background, line + (size_t)i * scr->bytes);
        for (y = 0; rc == BMP_OK && y < scr->height; ++y)
            if (y < y0 || y >= y0 + c->out_height) rc = write_line(scr, y, 0, line, page_bytes);
    }
    for (y = 0; rc == BMP_OK && (rc = BMP_decode_row_pp(c, row)) == BMP_OK; ++y) {
        /* stored order: a bottom-up file (positive height) gives its bottom row first */
        const uint32_t at = y0 + (c->image_height > 0 ? c->out_height - 1u - y : y);
        to_screen(scr, row, in_bytes, c->out_width, line + (size_t)x0 * scr->bytes);
        if (d->fill) rc = write_line(scr, at, 0, line, page_bytes);
        else
            rc = write_line(scr, at, x0, line + (size_t)x0 * scr->bytes,
                            (size_t)scr->bytes * c->out_width);
    }
    free(row);
    free(line);
    for (i = 0; i < c->num_mem_blocks && i < 5; ++i) free(c->mem_blocks[i].base);
    return rc == BMP_ROWS_DONE ? BMP_OK : rc;
}

/* "RRGGBB" or "#RRGGBB" in hex into 8-bit channels. */
static int parse_colour(const char *text, uint32_t rgb[3]) {
    unsigned long v;
    char *end;
    int k;
    if (*text == '#') ++text;
    for (k = 0; k < 6; ++k)
        if (!((text[k] >= '0' && text[k] <= '9') || (text[k] >= 'a' && text[k] <= 'f') ||
              (text[k] >= 'A' && text[k] <= 'F')))
            return 0;
    if (text[6] != '\0') return 0;
    v = strtoul(text, &end, 16);
    rgb[0] = (uint32_t)(v >> 16) & 0xFF;
    rgb[1] = (uint32_t)(v >> 8) & 0xFF;
    rgb[2] = (uint32_t)v & 0xFF;
    return 1;
}

static int usage_error(const char *what, const char *arg) {
    fprintf(stderr, "bmpdec-splash: %s%s (see bmpdec-splash --help)\n", what, arg);
    return EXIT_USAGE;
}

/* A descriptor among 0 to 2 that the program starts without is opened on /dev/null, so that the
 * framebuffer never takes its number and receives the messages. */
static int claim_standard_descriptors(void) {
    int fd;
    for (fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return 0;
    }
    return 1;
}

/* The value of `--name=value` or `--name value` at argv[*i], or NULL when argv[*i] is another. */
static const char *option_value(const char *name, int argc, char **argv, int *i) {
    const size_t n = strlen(name);
    if (strncmp(argv[*i], name, n) != 0) return NULL;
    if (argv[*i][n] == '=') return argv[*i] + n + 1;
    if (argv[*i][n] != '\0') return NULL;
    if (*i + 1 >= argc) return "";
    return argv[++*i];
}

int main(int argc, char **argv) {
    static file_stream s; /* zeroed, as the record must start */
    const char *device = NULL, *description = NULL, *image = NULL, *v;
    screen scr;
    drawing d = {NULL, 0, 0, 1};
    uint32_t background[3] = {0, 0, 0};
    int32_t rc;
    int i, status, options_done = 0;

    if (!claim_standard_descriptors()) return EXIT_OUTPUT;
    for (i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (options_done || a[0] != '-' || a[1] == '\0') {
            if (image != NULL) return usage_error("more than one image: ", a);
            image = a;
        } else if (strcmp(a, "--") == 0) {
            options_done = 1;
        } else if (strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0) {
            fputs(usage_text, stdout);
            return fflush(stdout) == 0 && !ferror(stdout) ? 0 : EXIT_OUTPUT;
        } else if (strcmp(a, "--version") == 0) {
            printf("bmpdec-splash %s\n", BMPDEC_VERSION_STRING);
            return fflush(stdout) == 0 && !ferror(stdout) ? 0 : EXIT_OUTPUT;
        } else if (strcmp(a, "--no-dither") == 0) {
            d.dither = 0;
        } else if ((v = option_value("--device", argc, argv, &i)) != NULL) {
            if (*v == '\0') return usage_error("--device needs a file name", "");
            device = v;
        } else if ((v = option_value("--screen", argc, argv, &i)) != NULL) {
            if (*v == '\0') return usage_error("--screen needs a file name", "");
            description = v;
        } else if ((v = option_value("--background", argc, argv, &i)) != NULL) {
            if (!parse_colour(v, background))
                return usage_error("bad colour for --background, expected RRGGBB in hex: ", v);
            d.fill = 1;
        } else {
            return usage_error("unknown option ", a);
        }
    }
    if (image == NULL) return usage_error("no image", "");
    /* the test mode writes a described memory: never a real framebuffer by default */
    if (description != NULL && device == NULL)
        return usage_error("--screen needs --device=FILE, the file standing for the memory", "");
    if (device == NULL) device = "/dev/fb0";
    if ((s.file = fopen(image, "rb")) == NULL) {
        fprintf(stderr, "bmpdec-splash: %s: cannot open: %s\n", image, strerror(errno));
        return EXIT_INPUT;
    }
    status = open_screen(&scr, device, description);
    if (status != 0) {
        fclose(s.file);
        return status;
    }
    d.scr = &scr;
    d.background = panel_value(&scr, background[0], background[1], background[2]);
    rc = splash(&s, &d);
    fclose(s.file);
    if (close(scr.fd) != 0 && rc == BMP_OK) rc = host_failure(HOST_WRITE);
    status = host_errno;
    switch (rc) {
    case BMP_OK: return 0;
    case HOST_READ:
    case HOST_SEEK:
        fprintf(stderr, "bmpdec-splash: %s: cannot read: %s\n", image, strerror(status));
        return EXIT_INPUT;
    case HOST_MEMORY:
        fprintf(stderr, "bmpdec-splash: %s: out of memory\n", image);
        return EXIT_MEMORY;
    case HOST_WRITE:
        fprintf(stderr, "bmpdec-splash: %s: cannot write: %s\n", scr.name, strerror(status));
        return EXIT_OUTPUT;
    default:
        fprintf(stderr, "bmpdec-splash: %s: %s (code %ld)\n", image, BMP_result_text(rc),
                (long)rc);
        return EXIT_DECODE;
    }
}
