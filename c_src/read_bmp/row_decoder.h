// What the row driver and the run-length decoder share.
#ifndef BMPDEC_ROW_DECODER_H
#define BMPDEC_ROW_DECODER_H

#include "decoder_state.h"
#include "row_kernels.h"

namespace bmpdec {

// Box sums over the accumulator planes of the current row.
Box planes_box(const BMP_decoder_state &s);

// One band of run-length codes. With a row (scale 1) the pixels are written into it; without,
// they are added into the accumulator planes, averaged there when `average` is set and the
// scale allows it (Box::finish_band).
int32_t decode_rle_band(BMP_decoder_ctx *ctx, uint8_t *row, bool average);

} // namespace bmpdec

#endif
