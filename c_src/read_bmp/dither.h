// SPDX-License-Identifier: MIT
// Ordered dithering: rows of 8-bit red, green and blue values written as RGB565, RGB555 or
// RGB666 pixels that the eye averages back to those values, where truncation would band.
#ifndef BMPDEC_DITHER_H
#define BMPDEC_DITHER_H

#include "decoder_state.h"

#include <stdint.h>

namespace bmpdec {

// Whether dithering changes rows in `format` (a format code without the flag): not in RGB888,
// which holds every value, nor from 16-bit fields the format holds, which are exact already.
bool dither_changes(const BMP_decoder_state &s, uint32_t format);

// The threshold row of a displayed row (counted from the top).
const uint8_t *dither_thresholds(uint32_t screen_row);

// count pixels in `format` into `row`, from red, green and blue bytes `stride` bytes a pixel
// apart, or from the three planes of count cells each.
void dither_bytes(const uint8_t *src, uint32_t stride, uint8_t *row, uint32_t count,
                  uint32_t format, const uint8_t *thresholds);
void dither_planes(const int32_t *planes, uint8_t *row, uint32_t count, uint32_t format,
                   const uint8_t *thresholds);

} // namespace bmpdec

#endif
