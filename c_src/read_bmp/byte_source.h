// SPDX-License-Identifier: MIT
// The byte source's own helpers: refilling the host's buffer, and seeks that take unsigned 32-bit
// distances, which the host's signed 32-bit seek offset cannot always carry in one call.
#ifndef BMPDEC_BYTE_SOURCE_H
#define BMPDEC_BYTE_SOURCE_H

#include "decoder_state.h"

#include <stdint.h>

namespace bmpdec {

// BMP_req_data() for a call that has checked the record: asks the host for the next buffer.
int32_t request_data(BMP_decoder_ctx *ctx, BMP_decoder_state &s);

// Asks the host for more data when the buffer is used up, unless the data has ended; an answer
// of no bytes sets `ended`.
int32_t refill(BMP_decoder_ctx *ctx, BMP_decoder_state &s, bool &ended);

// refill(), then takes the first byte: take_byte()'s slow path, out of line so that every caller
// inlines only the test for a byte already in the buffer.
int32_t refill_and_take(BMP_decoder_ctx *ctx, BMP_decoder_state &s, uint8_t &out, bool &ended);

// Where a row call (or a band call) found the input: the buffer position, and how many answers
// the data callback had given. A failed callback leaves the buffer state as it was, so a call
// whose first request of the host fails has changed neither.
struct Intake {
    uint32_t pos, deliveries;
    static Intake of(const BMP_decoder_state &s) { return {s.in_pos, s.deliveries}; }
};

// A row or band call's failure `result`: one that came before the call took any byte or had any
// answer leaves the record ready for the same call again; otherwise the image ends, leaving
// `state` NULL. Returns `result`.
int32_t end_failed_band(BMP_decoder_ctx *ctx, const Intake &start, int32_t result);

// The host's seek_cb, with the record marked as inside a callback while it runs.
int32_t call_seek(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin);

// Moves the host's stream forward by `count` bytes in steps the seek offset can hold.
int32_t seek_forward(BMP_decoder_ctx *ctx, uint32_t count);

// Puts the host's stream at an absolute `offset`.
int32_t seek_to(BMP_decoder_ctx *ctx, uint32_t offset);

} // namespace bmpdec

#endif
