// SPDX-License-Identifier: MIT
#include "decoder_state.h"

#include <type_traits>

namespace {

int32_t read_le(BMP_decoder_ctx *ctx, uint16_t &dst) { return iReadUINT16little(ctx, &dst); }
int32_t read_le(BMP_decoder_ctx *ctx, uint32_t &dst) { return iReadUINT32little(ctx, &dst); }

// One field of the info header after width and height, in file order, with its width in bytes.
struct TailField {
    int32_t (*read)(BMP_decoder_ctx *, BMP_info_header &);
    uint32_t bytes;
};

template <auto Member> constexpr TailField field() {
    using Type = std::remove_reference_t<decltype(std::declval<BMP_info_header &>().*Member)>;
    return {[](BMP_decoder_ctx *ctx, BMP_info_header &hdr) { return read_le(ctx, hdr.*Member); },
            sizeof(Type)};
}

constexpr TailField kTail[] = {
    field<&BMP_info_header::planes>(),           field<&BMP_info_header::bit_count>(),
    field<&BMP_info_header::compression>(),      field<&BMP_info_header::image_size>(),
    field<&BMP_info_header::x_pels_per_meter>(), field<&BMP_info_header::y_pels_per_meter>(),
    field<&BMP_info_header::colors_used>(),      field<&BMP_info_header::colors_important>(),
    field<&BMP_info_header::red_mask>(),         field<&BMP_info_header::green_mask>(),
    field<&BMP_info_header::blue_mask>(),        field<&BMP_info_header::alpha_mask>(),
    field<&BMP_info_header::ext16_0>(),          field<&BMP_info_header::ext16_1>(),
    field<&BMP_info_header::ext16_2>(),          field<&BMP_info_header::ext16_3>(),
    field<&BMP_info_header::ext32_0>(),          field<&BMP_info_header::ext32_1>(),
    field<&BMP_info_header::ext32_2>(),          field<&BMP_info_header::ext32_3>(),
};

constexpr uint32_t kLongFormBytes = 80; // what the record holds; a longer header's rest is skipped

constexpr uint32_t tail_bytes() {
    uint32_t total = 0;
    for (const TailField &f : kTail) total += f.bytes;
    return total;
}
static_assert(4 + 4 + 4 + tail_bytes() == kLongFormBytes);

// Width or height: 16 bits sign-extended in the core form, 32 bits in the long form.
int32_t read_dimension(BMP_decoder_ctx *ctx, bool core, int32_t &dst, uint32_t &count) {
    if (core) {
        int16_t narrow = 0;
        TRY(iReadINT16little(ctx, &narrow));
        dst = narrow;
        count += 2;
    } else {
        TRY(iReadINT32little(ctx, &dst));
        count += 4;
    }
    return BMP_OK;
}

} // namespace

int32_t iReadBitmapFileHeader(BMP_decoder_ctx *ctx, BMP_file_header *hdr) {
    // Without a state or a callback the first read refuses, before anything is written.
    TRY(iReadUINT16little(ctx, &hdr->type));
    TRY(iReadUINT32little(ctx, &hdr->file_size));
    TRY(iReadINT16little(ctx, &hdr->reserved1));
    TRY(iReadINT16little(ctx, &hdr->reserved2));
    TRY(iReadUINT32little(ctx, &hdr->data_offset));
    return BMP_OK;
}

int32_t iReadBitmapHeader(BMP_decoder_ctx *ctx, BMP_info_header *hdr) {
    if (!bmpdec::can_call_back(ctx)) return BMP_ERR_BAD_CALL; // before the record is cleared
    *hdr = BMP_info_header{};
    TRY(iReadUINT32little(ctx, &hdr->size));
    const uint32_t size = hdr->size;
    const bool core = size <= bmpdec::kCoreFormMax;
    uint32_t count = 4;

    // Each field is read whole before the declared size is compared, even when it ends inside it.
    TRY(read_dimension(ctx, core, hdr->width, count));
    if (size <= count) return BMP_OK;
    TRY(read_dimension(ctx, core, hdr->height, count));
    if (size <= count) return BMP_OK;
    for (const TailField &f : kTail) {
        TRY(f.read(ctx, *hdr));
        count += f.bytes;
        if (size <= count) return BMP_OK;
    }
    return BMP_skip_bytes(ctx, size - kLongFormBytes);
}
