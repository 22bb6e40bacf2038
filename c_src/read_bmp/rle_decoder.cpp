// Run-length decoding of 8-bit and 4-bit codes. Codes may finish a row early, skip rows or end
// the image, so the position is carried across rows and calls in rle_pending and rle_x.
#include "decoder_state.h"
#include "pixel_input.h"
#include "pixel_tables.h"
#include "rle_decoder.h"
#include "row_kernels.h"

#include <string.h>

namespace bmpdec {
namespace {

// Pending rows after end of bitmap: more than any image has.
constexpr int32_t kRestOfImage = 0x7FFFFFFF;

enum Escape : uint8_t { kEndOfLine = 0, kEndOfBitmap = 1, kDelta = 2 };

struct RleRow {
    BMP_decoder_ctx *ctx;
    BMP_decoder_state &s;
    bool four_bit;
    uint8_t *out;   // one palette index per column
    uint32_t width; // image_width
    bool ended = false;
    uint32_t written = 0; // columns before this one hold their index for the row

    // Code bytes and 4-bit absolute runs are taken inline; the rarer bytes go through one call.
    int32_t take(uint8_t &b) { return take_byte(ctx, s, b, ended); }
    __attribute__((noinline)) int32_t take_rare(uint8_t &b) { return take_byte(ctx, s, b, ended); }

    // Columns that no code writes hold index 0. Codes move only rightwards, so the gaps are
    // cleared as they are passed instead of clearing the whole row first.
    void clear_to(uint32_t x)
    {
        if (x > written) memset(out + written, 0, x - written);
        written = x > written ? x : written;
    }

    // An encoded run: 4-bit codes alternate the value's high and low nibble.
    void fill(uint32_t x, uint32_t count, uint8_t value)
    {
        clear_to(x);
        written = x + count;
        if (!four_bit || (value >> 4) == (value & 0x0Fu)) {
            memset(out + x, four_bit ? value & 0x0Fu : value, count);
            return;
        }
        const uint8_t pair[2] = {static_cast<uint8_t>(value >> 4), static_cast<uint8_t>(value & 0x0Fu)};
        for (uint32_t k = 0; k < count; ++k) out[x + k] = pair[k & 1u];
    }

    // An absolute run of n indices, then a pad byte that keeps the run's data an even length.
    int32_t absolute(uint32_t x, uint32_t n)
    {
        uint32_t data_bytes = n;
        clear_to(x);
        if (four_bit) {
            data_bytes = (n + 1) / 2;
            for (uint32_t k = 0; k < n; k += 2) {
                uint8_t b;
                TRY(take(b));
                if (ended) break;
                out[x + k] = b >> 4;
                if (k + 1 < n) out[x + k + 1] = b & 0x0Fu;
                written = x + (k + 2 < n ? k + 2 : n);
            }
        } else {
            uint32_t k = 0;
            while (k < n && !ended) {
                const uint32_t run = bytes_available(s) < n - k ? bytes_available(s) : n - k;
                if (run != 0) {
                    memcpy(out + x + k, s.in_buf + s.in_pos, run);
                    s.in_pos += run;
                    k += run;
                    written = x + k;
                    continue;
                }
                uint8_t b;
                TRY(take_rare(b));
                if (!ended) {
                    out[x + k++] = b;
                    written = x + k;
                }
            }
        }
        if ((data_bytes & 1u) != 0 && !ended) {
            uint8_t pad;
            TRY(take_rare(pad));
        }
        return BMP_OK;
    }

    // Decodes one row into `out`, columns no code reaches at index 0, also when decoding fails.
    int32_t decode_row(int32_t &pending, int32_t &resume)
    {
        ended = false;
        written = 0;
        const int32_t result = decode(pending, resume);
        clear_to(width);
        return result;
    }

    // Decodes codes until one finishes the row; returns the rows that follow before decoding
    // resumes (1 after end of line) in `pending`, and the column to resume at in `resume`.
    int32_t decode(int32_t &pending, int32_t &resume)
    {
        uint32_t x = 0;
        for (;;) {
            if (resume != 0) {
                x = static_cast<uint32_t>(resume);
                resume = 0;
            }
            uint8_t first = 0, second = 0;
            TRY(take(first));
            TRY(take(second));
            if (ended) break;
            if (first != 0) {
                uint32_t count = first;
                if (x + count > width) {
                    if ((width & 1u) != 0) --count; // odd widths: the run's last pixel may hang over
                    if (x + count > width) return BMP_ERR_RLE_OVERRUN;
                }
                fill(x, count, second);
                x += count;
                continue;
            }
            switch (second) {
            case kEndOfLine: pending = 1; return BMP_OK;
            case kEndOfBitmap: pending = kRestOfImage; return BMP_OK;
            case kDelta: {
                uint8_t dx = 0, dy = 0;
                TRY(take_rare(dx));
                TRY(take_rare(dy));
                if (ended) break;
                x += dx;
                if (x > width) return BMP_ERR_RLE_OVERRUN;
                if (dy == 0) continue;
                resume = static_cast<int32_t>(x);
                pending = dy;
                return BMP_OK;
            }
            default:
                if (x + second > width) return BMP_ERR_RLE_OVERRUN;
                TRY(absolute(x, second));
                x += second;
                continue;
            }
            break;
        }
        // The data ended inside the codes: the image ends here, as at end of bitmap.
        pending = kRestOfImage;
        return BMP_OK;
    }
};

} // namespace

int32_t decode_rle_band(BMP_decoder_ctx *ctx, uint8_t *row, Box *box)
{
    BMP_decoder_state &s = *ctx->state;
    ctx->bytes_read = 0;
    int32_t pending = s.rle_pending;
    int32_t resume = s.rle_x;
    const uint32_t width = s.image_width;
    const uint32_t format = row != nullptr ? static_cast<uint32_t>(ctx->output_format) : kBoxPacking;
    const uint32_t *lut = pixel_table(s, format);
    RleRow codes{ctx, s, s.info_hdr.compression == kRle4, s.rle_row, width};

    for (int32_t r = 0; r < s.scale; ++r) {
        if (pending == 0)
            TRY(codes.decode_row(pending, resume));
        else
            memset(s.rle_row, 0, width); // a blank row
        if (row == nullptr) {
            box->start_row();
            add_pixels<Pal8>(s.rle_row, width, lut, *box);
        } else if (format == BMP_OUT_RGB888 || format == BMP_OUT_RGB666) {
            write_pixels<Pal8, Lut3>(s.rle_row, row, width, lut);
        } else {
            write_pixels<Pal8, Lut2>(s.rle_row, row, width, lut);
        }
        --pending;
    }
    s.rle_pending = pending;
    s.rle_x = resume;
    return BMP_OK;
}

} // namespace bmpdec

int32_t BMP_decode_compressed(BMP_decoder_ctx *ctx)
{
    if (ctx == nullptr || ctx->state == nullptr) return BMP_ERR_BAD_CALL;
    const uint32_t compression = ctx->state->info_hdr.compression;
    if (!bmpdec::is_run_length(compression)) return BMP_ERR_BAD_CALL;
    BMP_decoder_state &s = *ctx->state;
    bmpdec::Box box = bmpdec::Box::open(s.accum, s.out_width, static_cast<uint32_t>(s.scale));
    TRY(bmpdec::decode_rle_band(ctx, nullptr, &box));
    box.finish_band(false);
    return BMP_OK;
}
