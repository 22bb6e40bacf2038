// SPDX-License-Identifier: MIT
#include "read_bmp/byte_source.h"

namespace {

constexpr uint32_t kMaxSeekStep = 0x7FFFFFFFu; // the largest offset seek_cb can take

} // namespace

namespace bmpdec {

int32_t call_seek(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin) {
    BMP_decoder_state *const state = ctx->state;
    ctx->state = callback_mark(ctx);
    const int32_t result = ctx->seek_cb(ctx, offset, origin);
    ctx->state = state;
    return result;
}

bool can_call_back(const BMP_decoder_ctx *ctx) {
    return has_state(ctx) && ctx->req_data_cb != nullptr && ctx->seek_cb != nullptr;
}

int32_t seek_forward(BMP_decoder_ctx *ctx, uint32_t count) {
    while (count > kMaxSeekStep) {
        TRY(call_seek(ctx, static_cast<int32_t>(kMaxSeekStep), BMP_SEEK_CUR));
        count -= kMaxSeekStep;
    }
    if (count == 0) return BMP_OK;
    return call_seek(ctx, static_cast<int32_t>(count), BMP_SEEK_CUR);
}

int32_t refill(BMP_decoder_ctx *ctx, BMP_decoder_state &s, bool &ended) {
    if (ended || s.in_pos != s.in_len) return BMP_OK;
    TRY(request_data(ctx, s));
    if (s.in_pos >= s.in_len) ended = true;
    return BMP_OK;
}

int32_t refill_and_take(BMP_decoder_ctx *ctx, BMP_decoder_state &s, uint8_t &out, bool &ended) {
    TRY(refill(ctx, s, ended));
    if (s.in_pos < s.in_len) {
        out = s.in_buf[s.in_pos++];
        return BMP_OK;
    }
    out = 0;
    ended = true;
    return BMP_OK;
}

int32_t request_data(BMP_decoder_ctx *ctx, BMP_decoder_state &s) {
    // A callback may have cleared it, inside an exported call that found it set.
    if (ctx->req_data_cb == nullptr) return BMP_ERR_BAD_CALL;
    // The answer is kept only once the callback has succeeded, so a failure leaves the buffer
    // state as it was.
    const uint8_t *buf = s.in_buf;
    uint32_t len = s.in_len;
    ctx->state = callback_mark(ctx);
    const int32_t result = ctx->req_data_cb(&buf, &len, ctx);
    ctx->state = &s;
    TRY(result);
    if (buf == nullptr && len > 0) return BMP_ERR_BAD_CALL; // bytes the host never gave
    s.in_buf = buf;
    s.in_len = len;
    // An answer of no bytes keeps the position reached, which marks the end of the data.
    if (len > 0) s.in_pos = 0;
    ++s.deliveries;
    return BMP_OK;
}

int32_t end_failed_band(BMP_decoder_ctx *ctx, const Intake &start, int32_t result) {
    const BMP_decoder_state &s = *ctx->state;
    // Part of the band is gone, so no later call could start a row where one begins: the record
    // is no longer ready for rows, as after a failed init.
    if (s.deliveries != start.deliveries || s.in_pos != start.pos) ctx->state = nullptr;
    return result;
}

int32_t seek_to(BMP_decoder_ctx *ctx, uint32_t offset) {
    const uint32_t first = offset > kMaxSeekStep ? kMaxSeekStep : offset;
    TRY(call_seek(ctx, static_cast<int32_t>(first), BMP_SEEK_SET));
    return seek_forward(ctx, offset - first);
}

} // namespace bmpdec

int32_t BMP_req_data(BMP_decoder_ctx *ctx) {
    if (!bmpdec::can_call_back(ctx)) return BMP_ERR_BAD_CALL;
    return bmpdec::request_data(ctx, *ctx->state);
}

int32_t BMP_skip_bytes(BMP_decoder_ctx *ctx, uint32_t count) {
    if (!bmpdec::can_call_back(ctx)) return BMP_ERR_BAD_CALL;
    BMP_decoder_state &s = *ctx->state;
    // Wraps once the data has ended (in_len 0), so a skip there only moves the position.
    const uint32_t available = s.in_len - s.in_pos;
    if (available >= count) {
        s.in_pos += count; // wraps to 0 only for a skip of exactly the wrapped amount
        return BMP_OK;
    }
    s.in_len = 0;
    s.in_pos = 0;
    return bmpdec::seek_forward(ctx, count - available);
}

int32_t BMP_read_byte_header(BMP_decoder_ctx *ctx, uint8_t *dst) {
    if (!bmpdec::can_call_back(ctx)) return BMP_ERR_BAD_CALL;
    BMP_decoder_state &s = *ctx->state;
    if (s.in_pos == s.in_len) TRY(bmpdec::request_data(ctx, s));
    if (s.in_pos < s.in_len) {
        *dst = s.in_buf[s.in_pos];
        ++s.in_pos;
    }
    ctx->bytes_read = static_cast<int32_t>(static_cast<uint32_t>(ctx->bytes_read) + 1u); // wraps
    return BMP_OK;
}
