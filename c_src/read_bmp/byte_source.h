// Seeks of the byte source that take unsigned 32-bit distances, which the host's signed 32-bit
// seek offset cannot always carry in one call.
#ifndef BMPDEC_BYTE_SOURCE_H
#define BMPDEC_BYTE_SOURCE_H

#include "decoder_state.h"

#include <stdint.h>

namespace bmpdec {

// Moves the host's stream forward by `count` bytes in steps the seek offset can hold.
int32_t seek_forward(BMP_decoder_ctx *ctx, uint32_t count);

// Puts the host's stream at an absolute `offset`.
int32_t seek_to(BMP_decoder_ctx *ctx, uint32_t offset);

} // namespace bmpdec

#endif
