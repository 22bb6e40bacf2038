// SPDX-License-Identifier: MIT
// Taking pixel and code bytes straight from the host's buffer, refilling it when used up.
#ifndef BMPDEC_PIXEL_INPUT_H
#define BMPDEC_PIXEL_INPUT_H

#include "decoder_state.h"
#include "read_bmp/byte_source.h"

namespace bmpdec {

inline uint32_t bytes_available(const BMP_decoder_state &s) {
    return s.in_pos < s.in_len ? s.in_len - s.in_pos : 0;
}

// Takes the next byte into `out`. When the host has no more data, `out` becomes 0 and `ended` is
// set; once set, the host is not asked again.
inline int32_t take_byte(BMP_decoder_ctx *ctx, BMP_decoder_state &s, uint8_t &out, bool &ended) {
    if (s.in_pos < s.in_len) {
        out = s.in_buf[s.in_pos++];
        return BMP_OK;
    }
    return refill_and_take(ctx, s, out, ended);
}

} // namespace bmpdec

#endif
