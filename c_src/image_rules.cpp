// SPDX-License-Identifier: MIT
#include "image_rules.h"

namespace bmpdec {

int32_t check_call(const BMP_decoder_ctx *ctx) {
    if (ctx == nullptr) return BMP_ERR_BAD_CALL;
    if (ctx->req_data_cb == nullptr || ctx->seek_cb == nullptr) return BMP_ERR_BAD_CALL;
    if (ctx->max_width == 0 || ctx->max_height == 0) return BMP_ERR_BAD_CALL;
    return BMP_OK;
}

int32_t check_file_header(const BMP_file_header &hdr) {
    return hdr.type == kSignature ? BMP_OK : BMP_ERR_NOT_BMP;
}

int32_t effective_depth(const BMP_info_header &hdr) {
    // The product of two 16-bit values fits 32 unsigned bits; reading it as signed is the point,
    // so that huge plane counts give a negative depth.
    return static_cast<int32_t>(static_cast<uint32_t>(hdr.planes) * hdr.bit_count);
}

namespace {

constexpr uint16_t kBitCounts[] = {1, 4, 8, 16, 24, 32};

bool is_known_bit_count(uint16_t bits) {
    for (const uint16_t known : kBitCounts) {
        if (bits == known) return true;
    }
    return false;
}

// Run-length codes index the colour table, so only depths that have a table of 256 (or, for
// 4-bit codes, 16) entries may carry them.
bool is_valid_run_length_depth(uint32_t compression, int32_t depth) {
    if (compression == kRle8) return depth == 8;
    if (compression == kRle4) return depth == 4 || depth == 8;
    return true;
}

} // namespace

int32_t check_info_header(BMP_info_header &hdr, uint8_t &top_down) {
    const int32_t depth = effective_depth(hdr);
    if (depth > 32) return BMP_ERR_DEPTH_TOO_LARGE;
    if (hdr.compression > kBitFields) return BMP_ERR_COMPRESSION;
    if (hdr.ext16_2 != 0) return BMP_ERR_EXT_WORD;
    if (hdr.ext32_2 != 0) return BMP_ERR_EXT_LONG;
    if (hdr.width < 1 || hdr.width > kMaxWidth) return BMP_ERR_WIDTH;
    if (hdr.height == 0 || hdr.height < kMinHeight || hdr.height > kMaxHeight)
        return BMP_ERR_HEIGHT;
    top_down = 0;
    if (hdr.height < 0) {
        hdr.height = -hdr.height;
        top_down = 1;
    }
    if (hdr.planes > 1) return BMP_ERR_BAD_DEPTH;
    if (!is_known_bit_count(hdr.bit_count)) return BMP_ERR_BAD_DEPTH;
    if (!is_valid_run_length_depth(hdr.compression, depth)) return BMP_ERR_COMPRESSION;
    return BMP_OK;
}

int32_t scale_factor(const BMP_decoder_ctx &ctx, const BMP_info_header &hdr, int32_t &scale) {
    // The header tests keep the width within 16 unsigned bits and the height (a magnitude by
    // then) within 32768.
    const uint16_t width = static_cast<uint16_t>(hdr.width);
    const uint16_t height = static_cast<uint16_t>(hdr.height);
    // Factors of 16-bit sizes fit 16 bits.
    const auto factor = [&ctx, width](uint16_t h) {
        return static_cast<int32_t>(BMP_scale_factor(&ctx, width, h));
    };
    const int32_t s = factor(height);
    // The width's own factor is that of the image as if it were one row high.
    if (s > kMaxScale) return factor(1) > kMaxScale ? BMP_ERR_WIDTH : BMP_ERR_HEIGHT;
    scale = s;
    return BMP_OK;
}

// The header's build-time bounds must hold every block listed here, on every target.
constexpr uint32_t kLargestColourTable = 3u << 8;
constexpr uint32_t kMaskBlockBytes = 16;
static_assert(sizeof(DecoderBlock) <= BMPDEC_STATE_BYTES,
              "the decoder state outgrew BMPDEC_STATE_BYTES, which hosts size static blocks by");
static_assert(kLargestColourTable <= BMPDEC_COLOUR_TABLE_BYTES);
static_assert(kMaskBlockBytes <= BMPDEC_MASKS_BYTES);
static_assert(BMPDEC_MASKS_BYTES <= BMPDEC_BLOCK2_BYTES(1) && BMPDEC_RLE_ROW_BYTES(1) == 1);

namespace {

// The bytes of the block in `role` for an image that passed the header tests.
uint32_t block_bytes(int32_t role, uint32_t width, int32_t depth, int32_t scale) {
    switch (role) {
    case BMP_BLOCK_STATE: return sizeof(DecoderBlock);
    case BMP_BLOCK_PLANES: return 12u * (width / static_cast<uint32_t>(scale));
    case BMP_BLOCK_RLE_ROW: return width;
    case BMP_BLOCK_COLOUR_TABLE: return 3u << depth;
    default: return kMaskBlockBytes;
    }
}

} // namespace

MemoryTable memory_table(const BMP_info_header &hdr, int32_t scale) {
    static_assert(sizeof(DecoderBlock) <= 0x7FFFFFFF);
    // Width at most 65535 and the depth at most 8 where a colour table is listed: every size
    // below fits easily in 32 signed bits.
    const uint32_t width = static_cast<uint32_t>(hdr.width);
    const int32_t depth = effective_depth(hdr);
    MemoryTable table{};
    // At most four blocks, as a colour table and the masks exclude each other. Unrolled, each
    // role's test and size fold to what that role needs.
#pragma GCC unroll 5
    for (int32_t role = BMP_BLOCK_STATE; role <= BMP_BLOCK_MASKS; ++role) {
        if (has_block(hdr, role))
            table.size[table.count++] =
                static_cast<int32_t>(block_bytes(role, width, depth, scale));
    }
    return table;
}

bool lists_table(const BMP_decoder_ctx &ctx, const MemoryTable &table) {
    if (ctx.num_mem_blocks != table.count) return false;
    for (int32_t i = 0; i < table.count; ++i) {
        if (ctx.mem_blocks[i].size < table.size[i]) return false;
    }
    return true;
}

} // namespace bmpdec
