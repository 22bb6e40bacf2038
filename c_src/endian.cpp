// SPDX-License-Identifier: MIT
#include "decoder_state.h"
#include "read_bmp/build_settings.h"

BMPDEC_SIZE_FIRST_FILE

namespace {

// Assembles `Bytes` stream bytes, lowest first. One temporary byte serves every position, so a
// byte that never arrives repeats the last one delivered for this value, or is 0.
template <int Bytes> int32_t read_little(BMP_decoder_ctx *ctx, uint32_t &value) {
    static_assert(Bytes == 2 || Bytes == 4);
    uint8_t byte = 0;
    uint32_t assembled = 0;
    for (int i = 0; i < Bytes; ++i) {
        TRY(BMP_read_byte_header(ctx, &byte));
        assembled |= static_cast<uint32_t>(byte) << (8 * i);
    }
    value = assembled;
    return BMP_OK;
}

// The value's bit pattern stored into T; for signed T the top bit becomes the sign.
template <class T> int32_t read_into(BMP_decoder_ctx *ctx, T *dst) {
    uint32_t value = 0;
    TRY(read_little<sizeof(T)>(ctx, value));
    *dst = static_cast<T>(value);
    return BMP_OK;
}

} // namespace

// Every reader goes through the byte reader, which refuses a record without a state or a callback
// before any destination is written.
int32_t iReadINT8little(BMP_decoder_ctx *ctx, int8_t *dst) {
    // Reading a signed char object through an unsigned char lvalue is allowed, and leaves dst as it
    // was when no byte arrives.
    return BMP_read_byte_header(ctx, reinterpret_cast<uint8_t *>(dst));
}

int32_t iReadUINT8little(BMP_decoder_ctx *ctx, uint8_t *dst) {
    return BMP_read_byte_header(ctx, dst);
}

int32_t iReadINT16little(BMP_decoder_ctx *ctx, int16_t *dst) { return read_into(ctx, dst); }
int32_t iReadUINT16little(BMP_decoder_ctx *ctx, uint16_t *dst) { return read_into(ctx, dst); }
int32_t iReadINT32little(BMP_decoder_ctx *ctx, int32_t *dst) { return read_into(ctx, dst); }
int32_t iReadUINT32little(BMP_decoder_ctx *ctx, uint32_t *dst) { return read_into(ctx, dst); }
