// SPDX-License-Identifier: MIT
// Padding after each stored row: rows fill whole 4-byte words.
#include "decoder_state.h"

namespace {

constexpr int kPaddingWidths = 32; // 32 pixels fill whole 4-byte words at every depth
constexpr int kMaxDepth = 32;
constexpr int kDepths[] = {1, 4, 8, 16, 24, 32};

// Padding bytes by depth and width modulo 32; depths without pixels of their own pad nothing.
struct PaddingTable {
    uint8_t bytes[kMaxDepth + 1][kPaddingWidths];
};

constexpr PaddingTable make_padding_table() {
    PaddingTable table{};
    for (const int depth : kDepths) {
        for (int w = 0; w < kPaddingWidths; ++w) {
            const int row_bytes = (w * depth + 7) / 8;
            table.bytes[depth][w] = static_cast<uint8_t>((4 - row_bytes % 4) % 4);
        }
    }
    return table;
}

constexpr PaddingTable kPadding = make_padding_table();

static_assert(kPadding.bytes[1][1] == 3 && kPadding.bytes[1][9] == 2 && kPadding.bytes[1][25] == 0);
static_assert(kPadding.bytes[4][3] == 2 && kPadding.bytes[4][7] == 0 && kPadding.bytes[8][3] == 1);
static_assert(kPadding.bytes[16][1] == 2 && kPadding.bytes[24][3] == 3 &&
              kPadding.bytes[32][5] == 0);

} // namespace

int32_t iGetNumPaddingBytes(BMP_decoder_ctx *ctx) {
    if (!bmpdec::has_state(ctx)) return BMP_ERR_BAD_CALL; // above every padding count
    const int32_t depth = ctx->state->bits_per_pixel;
    if (depth < 0 || depth > kMaxDepth) return 0;
    return kPadding.bytes[depth][ctx->image_width % kPaddingWidths];
}
