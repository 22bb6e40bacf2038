// SPDX-License-Identifier: MIT
/*
 * bmpdec: a small BMP decoder for embedded hosts.
 *
 * The host owns everything: the decoder record, every memory block the decoder asks for, and the
 * stream, which it hands over through two callbacks. The library allocates nothing, calls no OS
 * service and keeps nothing between calls outside the record and the listed blocks.
 *
 * Calling order:
 *   1. Zero a BMP_decoder_ctx, set req_data_cb, seek_cb, output_format, scale_enable, max_width
 *      and max_height, and put the stream at the first byte of the file.
 *   2. BMP_query_dec_mem(): reads the headers, fills mem_blocks[0 .. num_mem_blocks-1] with sizes,
 *      and seeks the stream back to its start.
 *   3. For every listed entry, allocate at least `size` bytes (aligned for 32-bit integers and
 *      pointers, as malloc is: init refuses entries 0 and 1 otherwise; apart from each other and
 *      from the record: init refuses blocks that overlap) and store the address in `base`.
 *   4. BMP_decoder_init(): reads the headers again, the colour table or bit masks, publishes the
 *      geometry (image_width ... out_height) and seeks to the pixel data.
 *   5. BMP_decode_row_pp() once per output row, into a buffer of BMP_row_bytes() bytes, until it
 *      returns BMP_ROWS_DONE. Only an init that returned BMP_OK makes the record ready for rows:
 *      after a failed init, a new query or a row call that failed once it had taken input, every
 *      row call refuses with BMP_ERR_BAD_CALL.
 *   6. Free the blocks. There is no tear-down call.
 *
 * Rows come out in the order the file stores them: a bottom-up file (positive height) delivers
 * its bottom row first.
 *
 * Inside a callback: while req_data_cb or seek_cb runs, the record is busy with the call that made
 * it, and every function that takes that record (query, init, the row calls and every building
 * block) refuses with BMP_ERR_BAD_CALL, changing nothing; iGetNumPaddingBytes answers
 * BMP_ERR_BAD_CALL too. A callback may call the converters, arrayFPOutputformat, BMP_row_bytes,
 * BMP_result_text, and anything on another record. While a callback runs, `state` holds the
 * record's own address, the mark of that: a callback must not change it.
 */
#ifndef BMPDEC_H
#define BMPDEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version ------------------------------------------------------------------------------- */
/* The build takes its version from these three lines. A host can test them at compile time, and
 * BMP_version() (below) at run time; the ABI stays the same across a major version (see
 * docs/abi.md). */
#define BMPDEC_VERSION_MAJOR 1
#define BMPDEC_VERSION_MINOR 1
#define BMPDEC_VERSION_PATCH 0
/* The same version as one number, 0xMMmmpp (1.1.0 is 0x010100), which orders as the versions do,
 * and as text ("1.1.0"). */
#define BMPDEC_VERSION_NUMBER                                                                      \
    ((BMPDEC_VERSION_MAJOR << 16) | (BMPDEC_VERSION_MINOR << 8) | BMPDEC_VERSION_PATCH)
#define BMPDEC_VERSION_TEXT_(n) #n
#define BMPDEC_VERSION_TEXT(n) BMPDEC_VERSION_TEXT_(n)
#define BMPDEC_VERSION_STRING                                                                      \
    BMPDEC_VERSION_TEXT(BMPDEC_VERSION_MAJOR)                                                      \
    "." BMPDEC_VERSION_TEXT(BMPDEC_VERSION_MINOR) "." BMPDEC_VERSION_TEXT(BMPDEC_VERSION_PATCH)

#if defined(BMPDEC_BUILD) && defined(__GNUC__)
#define BMPDEC_API __attribute__((visibility("default")))
#else
#define BMPDEC_API
#endif

/* ---- Result codes ------------------------------------------------------------------------ */
/* Any other nonzero value is a host callback's own result, passed up unchanged: a host that wants
 * to tell its failures apart returns values other than 1 and 54 to 64. */
#define BMP_OK 0                   /* success */
#define BMP_ROWS_DONE 1            /* every output row has been delivered; nothing was touched */
#define BMP_ERR_MEM_MISSING 54     /* init: a listed memory block has a null base */
#define BMP_ERR_NOT_BMP 55         /* the file does not start with "BM" */
#define BMP_ERR_RLE_OVERRUN 56     /* a run-length code would carry a row past its end */
#define BMP_ERR_DEPTH_TOO_LARGE 57 /* planes x bit count above 32 */
#define BMP_ERR_BAD_DEPTH 58       /* planes above 1, or bit count not 1, 4, 8, 16, 24 or 32 */
#define BMP_ERR_COMPRESSION 59     /* unknown compression, or run-length coding at a wrong depth */
#define BMP_ERR_EXT_WORD 60        /* the info header's third 16-bit extension field is not 0 */
#define BMP_ERR_EXT_LONG 61        /* the info header's third 32-bit extension field is not 0 */
#define BMP_ERR_WIDTH 62           /* width below 1 or above 65535, or horizontal scale too big */
#define BMP_ERR_HEIGHT 63          /* height 0 or beyond 16 bits, or vertical scale too big */
#define BMP_ERR_BAD_CALL                                                                           \
    64 /* the caller broke an obligation; refused before anything is read
                                     * or written, except init's last check (the table against the
                                     * headers), which comes after the headers were read; a refused
                                     * query or init still leaves `state` NULL */

/* Every code the library returns, with one line of English for it: X(code, text). */
#define BMPDEC_RESULT_CODES(X)                                                                     \
    X(BMP_OK, "success")                                                                           \
    X(BMP_ROWS_DONE, "every row has been delivered")                                               \
    X(BMP_ERR_MEM_MISSING, "a listed memory block has no base address")                            \
    X(BMP_ERR_NOT_BMP, "not a BMP file")                                                           \
    X(BMP_ERR_RLE_OVERRUN, "run-length data runs past the end of a row")                           \
    X(BMP_ERR_DEPTH_TOO_LARGE, "more than 32 bits per pixel")                                      \
    X(BMP_ERR_BAD_DEPTH, "unsupported bit depth or plane count")                                   \
    X(BMP_ERR_COMPRESSION, "unsupported compression")                                              \
    X(BMP_ERR_EXT_WORD, "unexpected value in a 16-bit header extension field")                     \
    X(BMP_ERR_EXT_LONG, "unexpected value in a 32-bit header extension field")                     \
    X(BMP_ERR_WIDTH, "width out of range")                                                         \
    X(BMP_ERR_HEIGHT, "height out of range")                                                       \
    X(BMP_ERR_BAD_CALL, "the decoder was called incorrectly")

/* ---- Output formats: the index into arrayFPOutputformat -------------------------------------- */
#define BMP_OUT_RGB888 0 /* 3 bytes: red, green, blue (4 for a 32-bit image at scale 1) */
#define BMP_OUT_RGB565 1 /* one native 16-bit word: red 15-11, green 10-5, blue 4-0 */
#define BMP_OUT_RGB555 2 /* one native 16-bit word: red 15-11, green 10-6, blue 5-1, bit 0 zero */
#define BMP_OUT_RGB666 3 /* 3 bytes: red, green, blue, each with bits 1-0 cleared */
/* Or'ed into output_format: ordered dithering instead of dropped low bits, for RGB565, RGB555
 * and RGB666. Each channel lands on one of the two levels around its 8-bit value, by an 8x8
 * threshold of the pixel's place in the displayed picture (its column, and its row counted from
 * the top), so rows match whatever the file's row order, delivery or chunking. A value that
 * stands for a level exactly (its bit copy, q << 3 | q >> 2 in 5 bits, or round(q * 255 / 31))
 * shows that level with no pattern, and 16-bit images whose fields the format holds come out as
 * without it. RGB888 holds every value, so there it changes nothing. Any other bit outside the
 * format code is refused like an unknown format. */
#define BMP_OUT_DITHER 0x100
#define BMP_OUT_FORMAT_MASK 0xFF /* the format code within output_format */

/* ---- Seek origins ---------------------------------------------------------------------------- */
#define BMP_SEEK_SET 0 /* offset from the start of the stream */
#define BMP_SEEK_CUR 1 /* forward from the byte after the last one delivered */

/* ---- Records --------------------------------------------------------------------------------- */

/* One entry of the memory table. The library writes size, attr_a = 0, attr_b = 2 and base = NULL;
 * the host stores base. */
typedef struct BMP_mem_block {
    int32_t size;
    int32_t attr_a;
    int32_t attr_b;
    void *base;
} BMP_mem_block;

/* The 14-byte file header, as read. */
typedef struct BMP_file_header {
    uint16_t type; /* "BM" is 0x4D42 */
    uint32_t file_size;
    int16_t reserved1;
    int16_t reserved2;
    uint32_t data_offset;
} BMP_file_header;

/* The info header, as read; fields past the declared size are 0. The four 16-bit and four 32-bit
 * extension fields follow the file's numbering, declared in this record's own order. */
typedef struct BMP_info_header {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bit_count;
    uint32_t compression;
    uint32_t image_size;
    uint32_t x_pels_per_meter;
    uint32_t y_pels_per_meter;
    uint32_t colors_used;
    uint32_t colors_important;
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
    uint32_t alpha_mask;
    uint16_t ext16_0;
    uint32_t ext32_0;
    uint32_t ext32_1;
    uint32_t ext32_2;
    uint32_t ext32_3;
    uint16_t ext16_1;
    uint16_t ext16_2;
    uint16_t ext16_3;
} BMP_info_header;

struct BMP_decoder_ctx;

/* The decoder's working state. Hosts never look inside it; its size is mem_blocks[0].size. */
typedef struct BMP_decoder_state BMP_decoder_state;

/* Deliver the next bytes of the stream: store their address and length and return 0; store a
 * length of 0 when there is no more data; return nonzero for a failure of the host's own. The
 * bytes must stay readable and unchanged until the library calls either callback again. A NULL
 * address with a length above 0 is refused as BMP_ERR_BAD_CALL, the answer dropped. */
typedef int32_t (*BMP_req_data_fn)(const uint8_t **buf, uint32_t *len, struct BMP_decoder_ctx *ctx);

/* Reposition the stream: BMP_SEEK_SET to an absolute offset, BMP_SEEK_CUR forward. 0 on success. */
typedef int32_t (*BMP_seek_fn)(struct BMP_decoder_ctx *ctx, int32_t offset, int32_t origin);

/* Turns the averaged red, green and blue planes (count cells each, one after the other) into
 * count output pixels. Returns the count, or 0 when it is not positive. */
typedef int32_t (*BMP_convert_fn)(const int32_t *planes, uint8_t *row, int32_t count);

/* The decoder record. The host owns it and passes its address to every call; the callbacks get
 * the same address, so a host embeds it as the first member of its own stream record. */
typedef struct BMP_decoder_ctx {
    int32_t num_mem_blocks;      /* written by the query: 2 to 4 */
    BMP_mem_block mem_blocks[5]; /* sizes from the query; bases from the host */
    int32_t output_format;       /* host: BMP_OUT_* (| BMP_OUT_DITHER), read at every row */
    int32_t scale_enable;        /* host: nonzero lets the decoder shrink to fit max_* */
    uint16_t max_width;          /* host: at least 1, also without scaling */
    uint16_t max_height;         /* host: at least 1, also without scaling */
    /* The geometry init publishes is a report: the row calls work from the decoder's own copies,
     * so a host that writes these fields changes nothing but what it reads back. */
    uint16_t image_width;        /* init: source width */
    int16_t image_height;        /* init: source height, negative for top-down files */
    uint16_t out_width;          /* init: pixels per output row */
    uint16_t out_height;         /* init: output rows the row calls deliver */
    int32_t bit_count;           /* init: the header's bit count */
    int32_t compression;         /* init: the header's compression code */
    uint32_t file_size;          /* init: the file header's size field */
    uint16_t info_a;             /* init: always 3 */
    uint16_t info_b;             /* init: always 3 */
    int32_t rows_decoded;        /* init: 0; +1 per row delivered */
    int32_t bytes_read;          /* header byte reads since the last row started */
    BMP_req_data_fn req_data_cb; /* host */
    BMP_seek_fn seek_cb;         /* host */
    BMP_decoder_state *state;    /* library: block 0 once init succeeded; NULL after a query, a
                                  * failed init and a failed row call; the record's own address
                                  * while a callback runs */
} BMP_decoder_ctx;

/* ---- What each memory block holds ----------------------------------------------------------- */
/* The query lists the blocks an image has in this order, leaving out those it does not have. */
#define BMP_BLOCK_STATE 0        /* every image: the decoder state */
#define BMP_BLOCK_PLANES 1       /* every image: the accumulator planes */
#define BMP_BLOCK_RLE_ROW 2      /* run-length images (compression 1 and 2): one source row */
#define BMP_BLOCK_COLOUR_TABLE 3 /* depths 1, 4 and 8, and 0 (a planes field of 0) */
#define BMP_BLOCK_MASKS 4        /* 16-bit images with bit fields (compression 3): kept unused */
#define BMP_BLOCK_NONE (-1)      /* past the end of the table */

/* Whether an image that passed the query, of this depth (planes times bit count: the bit count
 * for an image of one plane) and compression, has a block in `role`. Inline, as the next. */
static inline int32_t BMP_has_block(int32_t depth, int32_t compression, int32_t role) {
    switch (role) {
    case BMP_BLOCK_STATE:
    case BMP_BLOCK_PLANES: return 1;
    case BMP_BLOCK_RLE_ROW: return compression == 1 || compression == 2;
    case BMP_BLOCK_COLOUR_TABLE: return depth >= 0 && depth <= 8;
    case BMP_BLOCK_MASKS: return depth == 16 && compression == 3;
    default: return 0;
    }
}

/* What entry `index` of that image's table holds: a BMP_BLOCK_* role, BMP_BLOCK_NONE past the
 * table's end. Inline: it adds nothing to the library. */
static inline int32_t BMP_block_role(int32_t depth, int32_t compression, int32_t index) {
    for (int32_t role = BMP_BLOCK_STATE; role <= BMP_BLOCK_MASKS; ++role)
        if (BMP_has_block(depth, compression, role) && index-- == 0) return role;
    return BMP_BLOCK_NONE;
}

/* ---- Block sizes known at build time ------------------------------------------------------- */
/* Upper bounds for the memory table, for a host that sizes static blocks from what it knows when
 * it is built: the widest source image it will show (src_width) and the widest output row it will
 * ask for (out_width: max_width when it scales, the source width when it does not). Every block
 * the query lists fits them, on every target, and no release of this major version lists more.
 * Each is an integer constant expression, so it can size a C array; a host that allocates at run
 * time takes the query's exact sizes instead. Blocks must still be aligned for 32-bit integers and
 * pointers. */
#define BMPDEC_STATE_BYTES 5120u                           /* entry 0: the decoder state */
#define BMPDEC_PLANES_BYTES(out_width) (12u * (out_width)) /* entry 1: the accumulator planes */
#define BMPDEC_RLE_ROW_BYTES(src_width) (1u * (src_width)) /* run-length images: one source row */
#define BMPDEC_COLOUR_TABLE_BYTES 768u /* 1-, 4- and 8-bit images: 3 bytes a colour, 256 at most */
#define BMPDEC_MASKS_BYTES 16u         /* 16-bit images with bit fields */
/* By index, whatever the image, from the roles an entry may hold (BMP_block_role()). */
#define BMPDEC_BLOCK2_BYTES(src_width)                                                             \
    (BMPDEC_RLE_ROW_BYTES(src_width) > BMPDEC_COLOUR_TABLE_BYTES ? BMPDEC_RLE_ROW_BYTES(src_width) \
                                                                 : BMPDEC_COLOUR_TABLE_BYTES)
#define BMPDEC_BLOCK3_BYTES BMPDEC_COLOUR_TABLE_BYTES

/* ---- The library's version ------------------------------------------------------------------ */

/* BMPDEC_VERSION_NUMBER of the library the program runs with, which may be a later release than
 * the header it was built against: a host that needs what its header promises checks that the
 * major versions agree and the number is not lower. Needs no record; any thread, at any time. */
BMPDEC_API uint32_t BMP_version(void);

/* ---- Decoding, in calling order ---------------------------------------------------------------- */

/* Reads and checks the headers, fills the memory table and seeks the stream back to 0. Returns
 * BMP_ERR_BAD_CALL for a null record or callback or a zero max size. On a header failure the table
 * is untouched; if only the final seek fails, its result comes back with the table filled. Every
 * query, refused or not, leaves `state` NULL: the record is ready for rows again only after init. */
BMPDEC_API int32_t BMP_query_dec_mem(BMP_decoder_ctx *ctx);

/* Checks the blocks (every base set; entry 0 large enough; entries 0 and 1 aligned for 32-bit
 * integers and pointers; no two sharing a byte, and none sharing one with the record), reads the headers again with the colour table (into a block it clears
 * first, so entries a short file lacks are black) or bit masks, publishes the geometry and seeks
 * to the pixel data. Needs the stream back at its start and the same settings as the query. A
 * failure leaves the record partly updated, with `state` NULL so that every row call refuses:
 * restart with the query. */
BMPDEC_API int32_t BMP_decoder_init(BMP_decoder_ctx *ctx);

/* The scale factor the query and init settle on for an image of `width` x `height` pixels (the
 * height's magnitude) under the record's scale_enable, max_width and max_height: the larger of
 * the ceilings of width / max_width and height / max_height, at least 1, so that the picture
 * fits and is never enlarged; 1 without scale_enable (or with a maximum of 0, which the query
 * refuses). Init publishes out_width = width / factor and out_height = height / factor; the
 * query refuses a factor too large for the box sums (BMP_ERR_WIDTH, BMP_ERR_HEIGHT). Inline: it
 * adds nothing to the library. */
static inline uint32_t BMP_scale_factor(const BMP_decoder_ctx *ctx, uint16_t width,
                                        uint16_t height) {
    if (ctx->scale_enable == 0 || ctx->max_width == 0 || ctx->max_height == 0) return 1;
    const uint32_t sx = ((uint32_t)width + ctx->max_width - 1u) / ctx->max_width;
    const uint32_t sy = ((uint32_t)height + ctx->max_height - 1u) / ctx->max_height;
    const uint32_t s = sx > sy ? sx : sy;
    return s > 1u ? s : 1u;
}

/* The bytes of one output row in `output_format` (with or without BMP_OUT_DITHER), for the record
 * as a successful init left it: out_width pixels of 2 bytes in RGB565 and RGB555 and 3 in RGB666
 * and RGB888, but 4 in RGB888 for a 32-bit image at scale 1 (bit_count 32, out_width equal to
 * image_width), whose rows keep each pixel's fourth byte; 0 for any other code. Inline: it adds
 * nothing to the library. */
static inline uint32_t BMP_row_bytes(const BMP_decoder_ctx *ctx, int32_t output_format) {
    const uint32_t width = ctx->out_width;
    if (((uint32_t)output_format & ~(uint32_t)(BMP_OUT_FORMAT_MASK | BMP_OUT_DITHER)) != 0)
        return 0;
    switch (output_format & BMP_OUT_FORMAT_MASK) {
    case BMP_OUT_RGB565:
    case BMP_OUT_RGB555: return 2 * width;
    case BMP_OUT_RGB666: return 3 * width;
    case BMP_OUT_RGB888:
        return (ctx->bit_count == 32 && ctx->out_width == ctx->image_width ? 4 : 3) * width;
    default: return 0;
    }
}

/* Delivers the next output row into `row`, which holds BMP_row_bytes(ctx, output_format) bytes.
 * Returns BMP_OK per row, BMP_ROWS_DONE once out_height rows are out (touching nothing), or a
 * failure; rows_decoded advances only on BMP_OK. After a failure the row holds the pixels written
 * so far (at scale 1 and not dithered, in every format): a host must not show it. A failure
 * before the call took any byte of its band (its first request of the host failed, with the
 * buffer used up) leaves the record ready: the same call made again continues exactly where this
 * one began, so a host whose source answers "not yet" may retry. A failure once a byte was taken
 * (a callback's, or a run-length error) ends the image: `state` becomes NULL, and every later call
 * refuses with BMP_ERR_BAD_CALL, touching nothing, until a new query and init. So does a call
 * without a successful init, or with a NULL callback, whatever rows_decoded holds; a refused call
 * changes nothing. */
BMPDEC_API int32_t BMP_decode_row_pp(BMP_decoder_ctx *ctx, uint8_t *row);

/* ---- Building blocks, exported for hosts that drive the stream themselves --------------------- */
/* Each refuses a record without a state (a NULL record or `state`) and, if it may call back, a
 * NULL req_data_cb or seek_cb, with BMP_ERR_BAD_CALL before it reads, writes or calls back
 * anything. */

/* Expands one band of run-length codes (scale source rows) into the accumulator planes: it clears
 * the band's cells first, then leaves each cell holding the sums over its box, not their average
 * (the row decoder calls it, then divides). After a failure the cells hold the sums of the pixels
 * decoded so far, and the record is left ready or the image ends as in BMP_decode_row_pp. Needs a successful init; refuses a
 * null record or state and an image that is not run-length coded with BMP_ERR_BAD_CALL. */
BMPDEC_API int32_t BMP_decode_compressed(BMP_decoder_ctx *ctx);

/* Byte source over the host's callbacks. The end of data is not an error: reads then succeed and
 * deliver nothing. */
BMPDEC_API int32_t BMP_req_data(BMP_decoder_ctx *ctx);
BMPDEC_API int32_t BMP_skip_bytes(BMP_decoder_ctx *ctx, uint32_t count);
BMPDEC_API int32_t BMP_read_byte_header(BMP_decoder_ctx *ctx, uint8_t *dst);

/* Little-endian readers: the destination is written only when every byte read succeeded. */
BMPDEC_API int32_t iReadINT8little(BMP_decoder_ctx *ctx, int8_t *dst);
BMPDEC_API int32_t iReadUINT8little(BMP_decoder_ctx *ctx, uint8_t *dst);
BMPDEC_API int32_t iReadINT16little(BMP_decoder_ctx *ctx, int16_t *dst);
BMPDEC_API int32_t iReadUINT16little(BMP_decoder_ctx *ctx, uint16_t *dst);
BMPDEC_API int32_t iReadINT32little(BMP_decoder_ctx *ctx, int32_t *dst);
BMPDEC_API int32_t iReadUINT32little(BMP_decoder_ctx *ctx, uint32_t *dst);

/* Header readers. The info header reader zeroes its record first and skips a tail beyond 80. */
BMPDEC_API int32_t iReadBitmapFileHeader(BMP_decoder_ctx *ctx, BMP_file_header *hdr);
BMPDEC_API int32_t iReadBitmapHeader(BMP_decoder_ctx *ctx, BMP_info_header *hdr);

/* Colour table: entries of entry_size bytes in the file (3 or 4), stored as 3 bytes blue, green,
 * red. */
BMPDEC_API int32_t iReadRgb(BMP_decoder_ctx *ctx, uint8_t *entry, int32_t entry_size);
BMPDEC_API int32_t iReadColorTable(BMP_decoder_ctx *ctx, uint8_t *table, int32_t count,
                                   int32_t entry_size);

/* Padding bytes after each stored row, 0 to 3, from image_width and the effective depth; 64
 * (BMP_ERR_BAD_CALL), which no padding count can be, for a record without a state. */
BMPDEC_API int32_t iGetNumPaddingBytes(BMP_decoder_ctx *ctx);

/* Converters from the accumulator planes to output pixels, and their table by format code. */
BMPDEC_API int32_t BMP_Convert_RGB888(const int32_t *planes, uint8_t *row, int32_t count);
BMPDEC_API int32_t BMP_Convert_RGB565(const int32_t *planes, uint8_t *row, int32_t count);
BMPDEC_API int32_t BMP_Convert_RGB555(const int32_t *planes, uint8_t *row, int32_t count);
BMPDEC_API int32_t BMP_Convert_RGB666(const int32_t *planes, uint8_t *row, int32_t count);
BMPDEC_API extern const BMP_convert_fn arrayFPOutputformat[4];

/* ---- Messages ------------------------------------------------------------------------------ */

/* One line of English for a result, for a host's error messages; any code the library does not
 * return is a callback's own failure. Inline, so it adds nothing to the library's interface. */
#define BMPDEC_RESULT_TEXT_CASE(code, text)                                                        \
    case code: return text;
static inline const char *BMP_result_text(int32_t result) {
    switch (result) {
        BMPDEC_RESULT_CODES(BMPDEC_RESULT_TEXT_CASE)
    default: return "failure reported by the host's stream";
    }
}
#undef BMPDEC_RESULT_TEXT_CASE

#ifdef __cplusplus
}
#endif

#endif /* BMPDEC_H */
