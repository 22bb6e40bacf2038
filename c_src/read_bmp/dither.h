// SPDX-License-Identifier: MIT
// Ordered dithering: rows of 8-bit red, green and blue values written as RGB565, RGB555 or
// RGB666 pixels that the eye averages back to those values, where truncation would band.
#ifndef BMPDEC_DITHER_H
#define BMPDEC_DITHER_H

#include "decoder_state.h"
#include "kernel_slots.h"

#include <stdint.h>

namespace bmpdec {

// Whether a row for the output format code `code` is dithered: asked for (BMP_OUT_DITHER, with a
// valid format), and not in RGB888, which holds every value, nor from 16-bit fields the format
// holds, which are exact already.
bool dither_changes(const BMP_decoder_state &s, uint32_t code);

// The dither word of a colour in `format` (RGB565 or RGB555): what a palette's table holds for
// dithered rows (dither.cpp).
uint32_t dither_word(uint32_t format, uint32_t r, uint32_t g, uint32_t b);

// The threshold words (dither.cpp) in `format` of eight pixels from column `x` on, in the row
// being decoded (ctx->rows_decoded): pixel j's at words[j % 8].
void dither_thresholds(const BMP_decoder_ctx *ctx, const BMP_decoder_state &s, uint32_t format,
                       uint32_t x, uint32_t words[8]);

// `count` pixels into `row`: pixel i's red, green and blue bytes at src + i * pixel_step, then
// channel_step bytes apart each, pixel i at threshold word thresholds[i % 8].
using DitherFn = void (*)(const uint8_t *src, uint32_t pixel_step, int32_t channel_step,
                          uint8_t *row, uint32_t count, const uint32_t *thresholds);

// The dithering loop for `format` (RGB565, RGB555 or RGB666) on `count` pixels, as DitherFn.
void dither_pixels_in(uint32_t format, const uint8_t *src, uint32_t pixel_step,
                      int32_t channel_step, uint8_t *row, uint32_t count,
                      const uint32_t *thresholds);

// `count` palette pixels in `format` (RGB565 or RGB555) into `row` from `bits`-bit indices (1, 4
// or 8) at src, the first at the top of its byte, through `words`, the palette's dither words
// (pixel_table), with `thresholds` as above.
void dither_indices_in(uint32_t format, uint32_t bits, const uint8_t *src, uint8_t *row,
                       uint32_t count, const uint32_t *words, const uint32_t *thresholds);

// The row being decoded (ctx->rows_decoded) in `format` into `row`, from red, green and blue bytes
// in the planes' block: output pixel i's channel c at byte i * pixel_step + c * channel_step (an
// RGB888 row written there, or the low bytes of the averaged planes' cells).
void dither_row(const BMP_decoder_ctx *ctx, const BMP_decoder_state &s, uint32_t pixel_step,
                int32_t channel_step, uint32_t format, uint8_t *row);

// The tables of the row being decoded (ctx->rows_decoded) for a scaled row in `format` (RGB565,
// RGB555 or RGB666), column x's at x % 8: a scaled pixel's channel shows the level
// scaled_level (dither_levels.h) gives its box average rounded to the nearest and the eighth of
// the range its place's threshold lies in; a table per eighth holds every average's level.
void dither_columns(const BMP_decoder_ctx *ctx, const BMP_decoder_state &s, uint32_t format,
                    kernel_slots::DitherColumn (&columns)[8]);

} // namespace bmpdec

#endif
