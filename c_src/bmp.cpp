// SPDX-License-Identifier: MIT
// The memory query and initialisation: the two calls that read the headers and set up the blocks.
#include "decoder_state.h"
#include "image_rules.h"
#include "read_bmp/build_settings.h"
#include "read_bmp/byte_source.h"

#include <new>
#include <string.h>

BMPDEC_SIZE_FIRST_FILE

namespace {

constexpr int32_t kMinMemBlocks = 2;
constexpr uint32_t kShortFormMax = 40; // info headers up to this size carry no masks
constexpr uint16_t kInfoWord = 3;

// Headers, tests and scale factor, as the query and init both need them.
int32_t read_and_check(BMP_decoder_ctx *ctx, BMP_decoder_state &s, int32_t &scale) {
    TRY(iReadBitmapFileHeader(ctx, &s.file_hdr));
    TRY(bmpdec::check_file_header(s.file_hdr));
    TRY(iReadBitmapHeader(ctx, &s.info_hdr));
    s.bits_per_pixel = bmpdec::effective_depth(s.info_hdr);
    TRY(bmpdec::check_info_header(s.info_hdr, s.top_down));
    return bmpdec::scale_factor(*ctx, s.info_hdr, scale);
}

int32_t query(BMP_decoder_ctx *ctx, BMP_decoder_state &work) {
    int32_t scale = 1;
    TRY(read_and_check(ctx, work, scale));
    const bmpdec::MemoryTable table = bmpdec::memory_table(work.info_hdr, scale);
    ctx->num_mem_blocks = table.count;
    for (int32_t i = 0; i < table.count; ++i) {
        ctx->mem_blocks[i] = BMP_mem_block{table.size[i], 0, 2, nullptr};
    }
    return bmpdec::seek_to(ctx, 0);
}

// The blocks the decoder reads as words: the state with its pointers, and the planes' cells. The
// others hold bytes only.
struct AlignedBlock {
    int32_t entry;
    uintptr_t alignment;
};
constexpr AlignedBlock kAlignedBlocks[] = {{0, alignof(bmpdec::DecoderBlock)},
                                           {1, alignof(int32_t)}};

// The bytes [begin, end) of a listed block, or of the record.
struct Span {
    uintptr_t begin, end;
    bool overlaps(const Span &o) const { return begin < o.end && o.begin < end; }
};
Span span_of(const BMP_mem_block &b) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(b.base);
    return {begin, begin + static_cast<uint32_t>(b.size > 0 ? b.size : 0)};
}

// Whether two listed blocks share a byte, or one shares a byte with the record: the decoder
// would then write one through the other.
bool blocks_overlap(const BMP_decoder_ctx *ctx) {
    const uintptr_t record = reinterpret_cast<uintptr_t>(ctx);
    const Span record_span{record, record + sizeof *ctx};
    for (int32_t i = 0; i < ctx->num_mem_blocks; ++i) {
        const Span a = span_of(ctx->mem_blocks[i]);
        if (a.overlaps(record_span)) return true;
        for (int32_t j = i + 1; j < ctx->num_mem_blocks; ++j) {
            if (a.overlaps(span_of(ctx->mem_blocks[j]))) return true;
        }
    }
    return false;
}

int32_t check_blocks(const BMP_decoder_ctx *ctx) {
    if (ctx->num_mem_blocks < kMinMemBlocks || ctx->num_mem_blocks > bmpdec::kMaxMemBlocks) {
        return BMP_ERR_BAD_CALL;
    }
    for (int32_t i = 0; i < ctx->num_mem_blocks; ++i) {
        if (ctx->mem_blocks[i].base == nullptr) return BMP_ERR_MEM_MISSING;
    }
    // Block 0 is cleared before anything else can tell whether the table still fits the stream.
    if (ctx->mem_blocks[0].size < static_cast<int32_t>(sizeof(bmpdec::DecoderBlock))) {
        return BMP_ERR_BAD_CALL;
    }
    for (const AlignedBlock &b : kAlignedBlocks) {
        if (reinterpret_cast<uintptr_t>(ctx->mem_blocks[b.entry].base) % b.alignment != 0) {
            return BMP_ERR_BAD_CALL;
        }
    }
    return blocks_overlap(ctx) ? BMP_ERR_BAD_CALL : BMP_OK;
}

int32_t read_masks(BMP_decoder_ctx *ctx, BMP_decoder_state &s) {
    const BMP_info_header &h = s.info_hdr;
    if (h.size > kShortFormMax && (h.red_mask != 0 || h.green_mask != 0 || h.blue_mask != 0)) {
        s.mask_r = h.red_mask;
        s.mask_g = h.green_mask;
        s.mask_b = h.blue_mask;
        return BMP_OK;
    }
    TRY(iReadUINT32little(ctx, &s.mask_r));
    TRY(iReadUINT32little(ctx, &s.mask_g));
    return iReadUINT32little(ctx, &s.mask_b);
}

void fix_geometry(BMP_decoder_state &s) {
    const BMP_info_header &h = s.info_hdr;
    // The header tests keep width and the height's magnitude within 16 unsigned bits.
    const uint32_t scale = static_cast<uint32_t>(s.scale);
    s.image_width = static_cast<uint16_t>(h.width);
    s.out_width = static_cast<uint16_t>(static_cast<uint32_t>(h.width) / scale);
    s.out_height = static_cast<uint16_t>(static_cast<uint32_t>(h.height) / scale);
}

void publish_geometry(BMP_decoder_ctx *ctx, const BMP_decoder_state &s) {
    const BMP_info_header &h = s.info_hdr;
    ctx->image_width = s.image_width;
    ctx->image_height = static_cast<int16_t>(s.top_down ? -h.height : h.height);
    ctx->out_width = s.out_width;
    ctx->out_height = s.out_height;
    ctx->bit_count = h.bit_count;
    ctx->compression = static_cast<int32_t>(h.compression);
    ctx->file_size = s.file_hdr.file_size;
    ctx->info_a = kInfoWord;
    ctx->info_b = kInfoWord;
    ctx->rows_decoded = 0;
}

// Init's steps; the exported call adds what every failure leaves behind.
int32_t init(BMP_decoder_ctx *ctx) {
    TRY(bmpdec::check_call(ctx));
    TRY(check_blocks(ctx));

    // Value-initialising clears the whole block: fields this image does not use stay zero, and
    // the row decoder's lookup tables are marked unbuilt.
    auto *block = ::new (ctx->mem_blocks[0].base) bmpdec::DecoderBlock{};
    block->tables.format = bmpdec::kNoFormat;
    BMP_decoder_state &s = block->state;
    ctx->state = &s;
    s.in_len = 0;
    s.in_pos = 0;

    TRY(read_and_check(ctx, s, s.scale));
    const bmpdec::MemoryTable table = bmpdec::memory_table(s.info_hdr, s.scale);
    if (!bmpdec::lists_table(*ctx, table)) return BMP_ERR_BAD_CALL;

    s.accum = static_cast<int32_t *>(ctx->mem_blocks[1].base);
    fix_geometry(s);
    publish_geometry(ctx, s);
    s.row_padding = iGetNumPaddingBytes(ctx);

    const BMP_info_header &h = s.info_hdr;
    int32_t next = 2;
    if (bmpdec::has_block(h, BMP_BLOCK_RLE_ROW))
        s.rle_row = static_cast<uint8_t *>(ctx->mem_blocks[next++].base);
    // The colour table or the bit-field block: cleared, so that entries a short file never
    // delivers are black whatever the host's memory held.
    if (next < table.count)
        memset(ctx->mem_blocks[next].base, 0, static_cast<size_t>(table.size[next]));
    if (bmpdec::has_block(h, BMP_BLOCK_COLOUR_TABLE)) {
        s.palette = static_cast<uint8_t *>(ctx->mem_blocks[next].base);
        const int32_t entry_size = h.size <= bmpdec::kCoreFormMax ? 3 : 4;
        TRY(iReadColorTable(ctx, s.palette, int32_t{1} << s.bits_per_pixel, entry_size));
    } else if (bmpdec::has_block(h, BMP_BLOCK_MASKS)) {
        TRY(read_masks(ctx, s)); // into the state: the block stays unused
    }

    // Emptied first: a failed seek may end the host's buffer, and nothing may read it after that.
    s.rle_pending = 0;
    s.rle_x = 0;
    s.in_len = 0;
    s.in_pos = 0;
    return bmpdec::seek_to(ctx, s.file_hdr.data_offset);
}

} // namespace

int32_t BMP_query_dec_mem(BMP_decoder_ctx *ctx) {
    if (ctx == nullptr || bmpdec::in_callback(ctx)) return BMP_ERR_BAD_CALL;
    // A new query ends whatever image the record was ready for, refused or not.
    ctx->state = nullptr;
    TRY(bmpdec::check_call(ctx));

    BMP_decoder_state work{};
    ctx->state = &work;
    const int32_t result = query(ctx, work);
    ctx->state = nullptr; // the working record dies with this call
    return result;
}

int32_t BMP_decoder_init(BMP_decoder_ctx *ctx) {
    if (ctx == nullptr || bmpdec::in_callback(ctx)) return BMP_ERR_BAD_CALL;
    const int32_t result = init(ctx);
    // Only an init that succeeded leaves a state, so no row call can follow a failed one.
    if (result != BMP_OK) ctx->state = nullptr;
    return result;
}
