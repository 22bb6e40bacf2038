// SPDX-License-Identifier: MIT
// The colour table: entries of 3 or 4 bytes in the file, kept as 3 bytes blue, green, red.
#include "decoder_state.h"

namespace {

constexpr int kStoredEntryBytes = 3; // blue, green, red

} // namespace

int32_t iReadRgb(BMP_decoder_ctx *ctx, uint8_t *entry, int32_t entry_size) {
    if (!bmpdec::can_call_back(ctx)) return BMP_ERR_BAD_CALL;
    if (entry_size <= 0) return BMP_OK;
    const int32_t stored = entry_size < kStoredEntryBytes ? entry_size : kStoredEntryBytes;
    for (int32_t i = 0; i < stored; ++i) TRY(iReadUINT8little(ctx, &entry[i]));
    if (entry_size <= kStoredEntryBytes) return BMP_OK;
    return BMP_skip_bytes(ctx, static_cast<uint32_t>(entry_size - kStoredEntryBytes));
}

int32_t iReadColorTable(BMP_decoder_ctx *ctx, uint8_t *table, int32_t count, int32_t entry_size) {
    if (!bmpdec::can_call_back(ctx)) return BMP_ERR_BAD_CALL;
    for (int32_t i = 0; i < count; ++i) {
        TRY(iReadRgb(ctx, table + static_cast<size_t>(i) * kStoredEntryBytes, entry_size));
    }
    return BMP_OK;
}
