// SPDX-License-Identifier: MIT
#include "decode.h"

#include "bmpdec.hpp"

#include <stddef.h>
#include <string.h>

namespace bench {
namespace {

// Stops the build if a field is ever placed ahead of ctx, because the cast in stream_of would then
// yield a wrong address.
static_assert(offsetof(MemStream, ctx) == 0);

MemStream &stream_of(BMP_decoder_ctx *ctx) { return *reinterpret_cast<MemStream *>(ctx); }

// Lends a pointer into the caller's file instead of copying, so the file must outlive the decode.
// With 10000 bytes and a chunk of 4096 the deliveries are 4096, 4096 and 1808 bytes, then empty
// ones that still return 0.
int32_t deliver(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx) {
    MemStream &s = stream_of(ctx);
    // Cannot wrap, because deliver and seek both keep pos at or below size.
    const uint32_t left = s.size - s.pos;
    const uint32_t n = s.chunk == kWholeFile || s.chunk > left ? left : s.chunk;
    *buf = s.data + s.pos;
    *len = n;
    s.pos += n;
    return 0;
}

int32_t seek(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin) {
    MemStream &s = stream_of(ctx);
    if (offset < 0) return 2; // the decoder only seeks forward or to an absolute offset
    // The sum is taken in 64 bits so that a large forward offset cannot wrap before it is clamped
    // to the end of the file.
    const uint64_t target = origin == BMP_SEEK_SET
                                ? static_cast<uint64_t>(offset)
                                : static_cast<uint64_t>(s.pos) + static_cast<uint64_t>(offset);
    s.pos = target > s.size ? s.size : static_cast<uint32_t>(target);
    return 0;
}

constexpr const char *kFormatNames[] = {"rgb888", "rgb565", "rgb555", "rgb666"};

} // namespace

const char *format_name(int32_t format) {
    return format >= 0 && format < 4 ? kFormatNames[format] : "?";
}

bool format_from_name(std::string_view name, int32_t *format) {
    // A trailing "d" asks for the format dithered.
    const bool dither = name.size() > 1 && name.back() == 'd';
    if (dither) name.remove_suffix(1);
    for (int32_t f = 0; f < 4; ++f) {
        if (name == kFormatNames[f]) {
            *format = f | (dither ? BMP_OUT_DITHER : 0);
            return true;
        }
    }
    return false;
}

// Rounds up to 8-byte words and adds a spare one, so 10 bytes take 3 words. The uint64_t storage
// gives the block 8-byte alignment. Blocks never shrink and keep the bytes of earlier decodes.
uint8_t *Decoder::block(int index, int32_t size) {
    std::vector<uint64_t> &b = blocks_[index];
    const size_t words = (static_cast<size_t>(size) + 7) / 8 + 1;
    if (b.size() < words) b.resize(words);
    return reinterpret_cast<uint8_t *>(b.data());
}

DecodeResult Decoder::decode(const uint8_t *file, uint32_t size, const DecodeOptions &opt) {
    DecodeResult res;
    MemStream s;
    memset(&s, 0, sizeof s);
    s.data = file;
    s.size = size;
    s.chunk = opt.chunk;
    BMP_decoder_ctx &ctx = s.ctx;
    ctx.req_data_cb = deliver;
    ctx.seek_cb = seek;
    ctx.output_format = opt.output_format;
    ctx.scale_enable = opt.scale_enable ? 1 : 0;
    ctx.max_width = opt.max_width;
    ctx.max_height = opt.max_height;

    res.code = BMP_query_dec_mem(&ctx);
    if (res.code != BMP_OK) return res;
    // Has to sit between the query, which reports the block sizes, and the init, which needs the
    // base addresses.
    for (int i = 0; i < ctx.num_mem_blocks && i < 4; ++i)
        ctx.mem_blocks[i].base = block(i, ctx.mem_blocks[i].size);
    res.code = BMP_decoder_init(&ctx);
    if (res.code != BMP_OK) return res;

    res.out_width = ctx.out_width;
    res.out_height = ctx.out_height;
    res.row_bytes = static_cast<uint32_t>(bmp::row_bytes(ctx));
    if (row_.size() < res.row_bytes + 4) row_.resize(res.row_bytes + 4);
    uint8_t *row = row_.data();

    uint64_t digest = 1469598103934665603ull;
    for (;;) {
        const int32_t rc = BMP_decode_row_pp(&ctx, row);
        // The code is still BMP_OK from the init here, while a failure replaces it and leaves rows
        // at the number delivered before it.
        if (rc == BMP_ROWS_DONE) break;
        if (rc != BMP_OK) {
            res.code = rc;
            break;
        }
        if (opt.hash_rows) {
            for (uint32_t i = 0; i < res.row_bytes; ++i)
                digest = (digest ^ row[i]) * 1099511628211ull;
        } else if (res.row_bytes >= 4) {
            uint32_t word;
            // The word moves along with the row number: 12-byte rows are sampled at offsets 0, 4,
            // 8, then 0 again.
            memcpy(&word, row + (res.rows % (res.row_bytes / 4)) * 4, 4);
            digest = (digest ^ word) * 1099511628211ull;
        }
        if (sink_) sink_(sink_user_, row, res.row_bytes, res.rows);
        ++res.rows;
    }
    res.digest = digest;
    return res;
}

} // namespace bench
