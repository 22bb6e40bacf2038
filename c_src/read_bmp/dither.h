// SPDX-License-Identifier: MIT
// Ordered dithering: rows of 8-bit red, green and blue values written as RGB565, RGB555 or
// RGB666 pixels that the eye averages back to those values, where truncation would band.
#ifndef BMPDEC_DITHER_H
#define BMPDEC_DITHER_H

#include "decoder_state.h"

#include <stdint.h>

namespace bmpdec {

// Whether a row for the output format code `code` is dithered: asked for (BMP_OUT_DITHER, with a
// valid format), and not in RGB888, which holds every value, nor from 16-bit fields the format
// holds, which are exact already.
bool dither_changes(const BMP_decoder_state &s, uint32_t code);

// The row being decoded (ctx->rows_decoded) in `format` into `row`, from red, green and blue bytes
// in the planes' block: output pixel i's channel c at byte i * pixel_step + c * channel_step (an
// RGB888 row written there, or the low bytes of the averaged planes' cells).
void dither_row(const BMP_decoder_ctx *ctx, const BMP_decoder_state &s, uint32_t pixel_step,
                uint32_t channel_step, uint32_t format, uint8_t *row);

} // namespace bmpdec

#endif
