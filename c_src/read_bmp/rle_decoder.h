// SPDX-License-Identifier: MIT
// The run-length decoder as the row driver calls it.
#ifndef BMPDEC_RLE_DECODER_H
#define BMPDEC_RLE_DECODER_H

#include "box.h"
#include "decoder_state.h"

namespace bmpdec {

// One band of run-length codes. With a row (scale 1) the pixels are written into it in `format`;
// otherwise they are added into `box`, which the caller opened and finishes.
int32_t decode_rle_band(BMP_decoder_ctx *ctx, uint8_t *row, Box *box, uint32_t format);

} // namespace bmpdec

#endif
