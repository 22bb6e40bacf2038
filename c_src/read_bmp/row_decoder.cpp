// SPDX-License-Identifier: MIT
// The row driver: one output row per call, from uncompressed pixels or through the run-length
// decoder, down-scaled by box averaging and converted to the output format.
#include "box_loops.h"
#include "decoder_state.h"
#include "dither.h"
#include "pixel_input.h"
#include "pixel_tables.h"
#include "rle_decoder.h"
#include "row_writer.h"

#include <string.h>

#ifndef BMPDEC_BYTE_PATH_ONLY
#define BMPDEC_BYTE_PATH_ONLY 0
#endif

namespace bmpdec {
namespace {

using WriteFn = void (*)(const uint8_t *src, uint8_t *dst, uint32_t npix, const uint32_t *lut);
using AddFn = void (*)(const uint8_t *src, uint32_t npix, const uint32_t *lut, Box &box);

using FixFn = void (*)(uint8_t *dst, uint32_t npix);
using WordFn = uint32_t (*)(const uint8_t *unit, const uint32_t *lut);

// The box word of a one-pixel unit, for a pixel that straddles host buffers.
template <class D> uint32_t box_word(const uint8_t *unit, const uint32_t *lut) {
    uint32_t v[1];
    D::template unpack<BgrWord, false>(unit, v, lut);
    return v[0];
}

// RGB555 and RGB666 rows of 24- and 32-bit images are written as RGB565 and RGB888 and fixed up
// run by run (rgb565_to_555, rgb888_to_666): two fewer loops per depth for formats that have no
// speed target.

// Everything the row loops need to know about one depth.
struct DepthKernels {
    uint8_t unit_bytes;  // bytes read at a time
    uint8_t group_shift; // log2 of the pixels those bytes hold
    bool uses_table;     // pixels come through the palette or 16-bit lookup table
    AddFn add;
    WriteFn write[kNumFormats];
    FixFn fix[kNumFormats];
    WordFn word; // one-pixel units only
};

template <class D> constexpr WordFn box_word_of() {
    if constexpr (D::kGroup == 1) return box_word<D>;
    else
        return nullptr;
}
template <class D> constexpr WordFn kBoxWord = box_word_of<D>();

// Loop turns for rows that have no speed target on ARMv6 (build_settings.h).
template <class D> constexpr uint32_t kPlainUnroll = BMPDEC_UNROLL_UNTARGETED_ROWS ? D::kUnroll : 1;

template <class D, class Narrow, class Wide, uint32_t WideUnroll,
          uint32_t NarrowUnroll = D::kUnroll>
constexpr DepthKernels lut_depth(uint8_t shift) {
    return {D::kUnitBytes,
            shift,
            true,
            add_pixels<D>,
            {write_pixels<D, Wide, WideUnroll>, write_pixels<D, Narrow, NarrowUnroll>,
             write_pixels<D, Narrow, NarrowUnroll>, write_pixels<D, Wide, WideUnroll>},
            {},
            kBoxWord<D>};
}

template <class D, class Rgb888Writer, uint32_t Rgb666Unroll> constexpr DepthKernels rgb_depth() {
    return {D::kUnitBytes,
            0,
            false,
            add_pixels<D>,
            {write_pixels<D, Rgb888Writer>, write_pixels<D, Rgb565>, write_pixels<D, Rgb565>,
             write_pixels<D, Rgb888, Rgb666Unroll>},
            {nullptr, nullptr, rgb565_to_555, rgb888_to_666},
            kBoxWord<D>};
}

constexpr DepthKernels kPal1 = lut_depth<Pal1, Lut2, Lut3, kPlainUnroll<Pal1>>(3);
constexpr DepthKernels kPal4 =
    lut_depth<Pal4, Lut2, Lut3, kPlainUnroll<Pal4>, kPlainUnroll<Pal4>>(1);
constexpr DepthKernels kPal8 = lut_depth<Pal8, Lut2, Lut3, Pal8::kUnroll>(0);
// RGB565 rows of 5-6-5 and 5-5-5 pixels need no table (row_writer), so on ARMv6 2-byte table rows
// (other masks, RGB555) have no speed target either.
constexpr DepthKernels kRgb16 =
    lut_depth<Masked16, Lut2, Lut3, kPlainUnroll<Masked16>, kPlainUnroll<Masked16>>(0);
constexpr DepthKernels kBgr24 = rgb_depth<Bgr24, Rgb888, Bgr24::kUnroll>();
constexpr DepthKernels kBgrx32 = rgb_depth<Bgrx32, Rgbx8888, kPlainUnroll<Bgrx32>>();

struct DepthEntry {
    int32_t bits_per_pixel;
    const DepthKernels *kernels;
};
constexpr DepthEntry kDepths[] = {{1, &kPal1},   {4, &kPal4},   {8, &kPal8},
                                  {16, &kRgb16}, {24, &kBgr24}, {32, &kBgrx32}};

const DepthKernels *kernels_for(int32_t bits_per_pixel) {
    for (const DepthEntry &d : kDepths)
        if (d.bits_per_pixel == bits_per_pixel) return d.kernels;
    return nullptr; // depth 0: no pixel data at all
}

// A dithered row: its format and decoder, and for palette pixels their index bits and the
// palette's dither words; 24- and 32-bit pixels have red `pixel_step` bytes apart from a unit's
// third byte.
struct DitherRun {
    uint32_t format;
    const BMP_decoder_ctx *ctx;
    const BMP_decoder_state *state;
    uint32_t pixel_step;
    uint32_t index_bits;
    const uint32_t *words;
};

// Where the pixels of one source row go: straight into the output row, dithered into it, or into
// box sums.
struct RowSink {
    WriteFn write;
    const DitherRun *dither;
    FixFn fix;
    uint8_t *dst;
    uint32_t out_bytes;
    AddFn add;
    Box *box;
    const uint32_t *lut;

    // The box word of a unit of zero bytes, which every pixel past the end of the data reads as:
    // palette entry 0, or black.
    uint32_t zero_word() const { return lut != nullptr ? lut[0] : 0; }

    // Out of the row loop, whose registers its arguments would take.
    __attribute__((noinline)) void emit_dithered(const uint8_t *src, uint32_t px,
                                                 uint32_t npix) const {
        uint32_t thresholds[8];
        dither_thresholds(dither->ctx, *dither->state, dither->format, px, thresholds);
        if (dither->words != nullptr)
            dither_indices_in(dither->format, dither->index_bits, src, dst + px * out_bytes, npix,
                              dither->words, thresholds);
        else
            dither_pixels_in(dither->format, src + 2, dither->pixel_step, -1, dst + px * out_bytes,
                             npix, thresholds);
    }

    void emit(const uint8_t *src, uint32_t px, uint32_t npix) const {
        if (__builtin_expect(dither != nullptr, false)) emit_dithered(src, px, npix);
        else if (write != nullptr) {
            write(src, dst + px * out_bytes, npix, lut);
            if (fix != nullptr) fix(dst + px * out_bytes, npix);
        } else
            add(src, npix, lut, *box);
    }
};

// Pixels beyond the end of the data go through the row loops from zero units, this many at a
// time: whole groups of every depth, in units of at most 4 bytes.
constexpr uint32_t kZeroChunk = 48;
constexpr uint8_t kZeroUnits[4 * kZeroChunk] = {};

// The rest of a row of box sums once the data has ended, where every unit reads as 0: one run of
// palette entry 0 or black. Out of the row loop, which it would slow.
__attribute__((noinline)) void end_box_row(const RowSink &sink, uint32_t left) {
    // Black adds nothing, and the row's end needs no cell position.
    if (sink.zero_word() != 0) sink.box->add_run(sink.zero_word(), left);
}

// One source row and its padding. Pixels lying whole in the host's buffer go through the sink
// in one run; a unit that straddles buffers is gathered byte by byte first. `ended` tells
// whether the data ended in the row.
__attribute__((noinline)) int32_t read_source_row(BMP_decoder_ctx *ctx, BMP_decoder_state &s,
                                                  const DepthKernels &k, const RowSink &sink,
                                                  bool &ended) {
    const uint32_t width = s.image_width;
    const uint32_t group = 1u << k.group_shift;
    ended = false;
    uint32_t px = 0;
    while (px < width) {
        const uint32_t left = width - px;
        if (!BMPDEC_BYTE_PATH_ONLY) {
            // A used-up buffer is refilled here, where taking the next byte would refill it, so
            // that a new buffer's pixels go straight to the bulk loop.
            if (!ended && s.in_pos == s.in_len) TRY(refill(ctx, s, ended));
            // Units of 1, 2 and 4 bytes are a shift by half their size.
            const uint32_t available = bytes_available(s);
            uint32_t units = k.unit_bytes == 3 ? available / 3 : available >> (k.unit_bytes >> 1);
            if (units > left >> k.group_shift) units = left >> k.group_shift;
            if (units != 0) {
                const uint32_t npix = units << k.group_shift;
                sink.emit(s.in_buf + s.in_pos, px, npix);
                s.in_pos += units * k.unit_bytes;
                px += npix;
                continue;
            }
        }
        uint8_t unit[4] = {0, 0, 0, 0};
        const uint8_t *src = unit;
        uint32_t npix = left < group ? left : group;
        if (!BMPDEC_BYTE_PATH_ONLY && ended) {
            // Every unit from here on reads as 0: box sums take the rest as one run, and rows are
            // written through the same loops from zero units, a chunk at a time.
            if (sink.box != nullptr) {
                end_box_row(sink, left);
                break;
            }
            src = kZeroUnits;
            npix = left < kZeroChunk ? left : kZeroChunk;
        } else {
            for (uint32_t i = 0; i < k.unit_bytes; ++i) TRY(take_byte(ctx, s, unit[i], ended));
            // A straddling pixel goes into the box sums by itself, without the bulk loop's setup.
            if (k.word != nullptr && sink.box != nullptr) {
                if (sink.box->room() != 0) sink.box->add(k.word(unit, sink.lut));
                ++px;
                continue;
            }
        }
        sink.emit(src, px, npix);
        px += npix;
    }
    if (s.row_padding != 0) TRY(BMP_skip_bytes(ctx, static_cast<uint32_t>(s.row_padding)));
    return BMP_OK;
}

// Bytes of an output pixel: RGB888 rows of 32-bit images at scale 1 keep the fourth byte, as
// the record's bit count and geometry tell a host (so even without pixel data, planes 0).
uint32_t pixel_bytes(const BMP_decoder_state &s, uint32_t format) {
    return s.scale == 1 && format == BMP_OUT_RGB888 && s.info_hdr.bit_count == 32
               ? 4
               : kFormatBytes[format];
}

// RGB888 rows of 5-5-5 or 5-6-5 pixels through the target's kernel for them (Quads), which
// stores whole words, the rest through the table: first the pixels that bring dst to a word
// boundary (k pixels move it 3k bytes, -k mod 4: dst % 4 of them), then what the kernel leaves.
template <class Quads>
void rgb888_in_quads(const uint8_t *src, uint8_t *dst, uint32_t npix, const uint32_t *lut) {
    uint32_t head = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dst) % 4);
    if (head > npix) head = npix;
    if (head != 0) {
        kRgb16.write[BMP_OUT_RGB888](src, dst, head, lut);
        src += 2 * head;
        dst += 3 * head;
        npix -= head;
    }
    npix -= Quads::fn(src, dst, npix);
    if (npix != 0) kRgb16.write[BMP_OUT_RGB888](src, dst, npix, lut);
}

// RGB565 rows of 16-bit pixels with the usual masks need no table, nor do RGB888 rows of them
// where the target has a kernel for them.
WriteFn row_writer(const BMP_decoder_state &s, const DepthKernels &k, uint32_t format) {
    if (s.bits_per_pixel != 16) return k.write[format];
    uint32_t m[3];
    masks_16bit(s, m);
    const bool is555 = m[1] == 0x03E0u && m[0] == 0x7C00u && m[2] == 0x001Fu;
    const bool is565 = m[1] == 0x07E0u && m[0] == 0xF800u && m[2] == 0x001Fu;
    if (format == BMP_OUT_RGB888 && Kernels::kRgb888From16BitRows && is555)
        return rgb888_in_quads<Kernels::rgb888_from555>;
    if (format == BMP_OUT_RGB888 && Kernels::kRgb888From16BitRows && is565)
        return rgb888_in_quads<Kernels::rgb888_from565>;
    if (format == BMP_OUT_RGB565 && is565) return Masked16Rows::copy565;
    if (format == BMP_OUT_RGB565 && is555) return Masked16Rows::from555;
    return k.write[format];
}

int32_t write_source_row(BMP_decoder_ctx *ctx, BMP_decoder_state &s, const DepthKernels &k,
                         uint32_t format, uint8_t *row) {
    RowSink sink{};
    sink.write = row_writer(s, k, format);
    sink.fix = k.fix[format];
    sink.dst = row;
    sink.out_bytes = pixel_bytes(s, format);
    sink.lut = k.uses_table ? pixel_table(s, format) : nullptr;
    bool ended;
    return read_source_row(ctx, s, k, sink, ended);
}

// A dithered row of palette, 24- or 32-bit pixels, straight from their bytes.
int32_t dither_source_row(BMP_decoder_ctx *ctx, BMP_decoder_state &s, const DepthKernels &k,
                          uint32_t format, uint8_t *row) {
    const DitherRun run{format,
                        ctx,
                        &s,
                        k.unit_bytes,
                        static_cast<uint32_t>(s.bits_per_pixel),
                        k.uses_table ? pixel_table(s, kDitherPacking + format) : nullptr};
    RowSink sink{};
    sink.dither = &run;
    sink.dst = row;
    sink.out_bytes = kFormatBytes[format];
    bool ended;
    return read_source_row(ctx, s, k, sink, ended);
}

int32_t add_band(BMP_decoder_ctx *ctx, BMP_decoder_state &s, const DepthKernels &k, Box &box) {
    RowSink sink{};
    sink.add = k.add;
    sink.box = &box;
    sink.lut = k.uses_table ? pixel_table(s, kBoxPacking) : nullptr;
    for (int32_t r = 0; r < s.scale; ++r) {
        box.start_row();
        bool ended;
        TRY(read_source_row(ctx, s, k, sink, ended));
        // The band's other rows read as zero units alone, and ask the host for nothing more: one
        // pass over the cells, however many rows the header claims.
        if (ended) {
            box.add_rows(sink.zero_word(), static_cast<uint32_t>(s.scale - 1 - r));
            break;
        }
    }
    return BMP_OK;
}

// A scaled band's row in one pass where the target has it for the format: the bytes the
// planes and the converter would give.
__attribute__((noinline)) bool write_averaged(const Box &box, uint32_t format, uint8_t *row) {
    if (box.scale == 1) return false;
    if (format == BMP_OUT_RGB565) return box.write_averaged<Rgb565>(row);
    if (format == BMP_OUT_RGB888) return box.write_averaged<Rgb888>(row);
    return false;
}

// A scaled band's dithered row in RGB565, RGB555 or RGB666: where each format keeps its levels.
constexpr PortableRowWriters::LevelPlaces kLevelPlaces[kNumFormats] = {
    {}, PortableRowWriters::places_of<Rgb565>(), PortableRowWriters::places_of<Rgb555>(),
    PortableRowWriters::places_of<Rgb666>()};

BMPDEC_SIZE_FIRST __attribute__((noinline)) void write_dithered(const BMP_decoder_ctx *ctx,
                                              const BMP_decoder_state &s, Box &box,
                                              uint32_t format, uint8_t *row) {
    kernel_slots::DitherColumn columns[8];
    dither_columns(ctx, s, format, columns);
    if (!box.packed()) return box.write_wide_dithered(row, columns, kLevelPlaces[format]);
    const PortableRowWriters::DitherSums sums = box.dither_sums(columns, kLevelPlaces[format]);
    uint32_t done = 0;
    if constexpr (Kernels::kDithersBands) {
        // The target's kernel for the format by direct calls, which the stack report follows.
        const uint32_t n = box.cells;
        if (sums.multiplier == 1 && format == BMP_OUT_RGB565)
            done = Kernels::dither_band<Rgb565>(sums.red, sums.green, n, sums.shift, columns, row);
        else if (sums.multiplier == 1 && format == BMP_OUT_RGB555)
            done = Kernels::dither_band<Rgb555>(sums.red, sums.green, n, sums.shift, columns, row);
        else if (sums.multiplier == 1)
            done = Kernels::dither_band<Rgb666>(sums.red, sums.green, n, sums.shift, columns, row);
    }
    PortableRowWriters::dither_cells(sums, done, box.cells, row);
}

// One output row, once the call's checks have passed.
int32_t decode_row(BMP_decoder_ctx *ctx, BMP_decoder_state &s, uint32_t format, bool dither,
                   uint8_t *row) {
    const uint32_t compression = s.info_hdr.compression;
    const bool rle = is_run_length(compression);
    const DepthKernels *k = rle ? nullptr : kernels_for(s.bits_per_pixel);
    const uint32_t cells = s.out_width;

    // The run-length decoder restarts the count itself.
    if (k != nullptr) ctx->bytes_read = 0;
    if (!rle && k == nullptr) {
        // No pixel data (planes 0): black, which is all zero bytes in every format.
        memset(row, 0, size_t{cells} * pixel_bytes(s, format));
    } else if (s.scale == 1 && __builtin_expect(dither, false) && !rle && s.bits_per_pixel != 16 &&
               (!k->uses_table || format != BMP_OUT_RGB666)) {
        // 24- and 32-bit pixels dither straight from their bytes, palette pixels from their
        // dither words (RGB565 and RGB555).
        TRY(dither_source_row(ctx, s, *k, format, row));
    } else if (s.scale == 1) {
        // Every pixel straight into the row: the same bytes the planes and the converter would
        // give, without their cost. A dithered row (of 16-bit or run-length pixels, or palette
        // pixels in RGB666) is written as RGB888 into the planes' block, which the row does not
        // use otherwise, then dithered (in this frame: a frame of its own would sit under the row
        // loops).
        uint32_t written = format;
        uint8_t *dst = row;
        if (__builtin_expect(dither, false)) {
            written = BMP_OUT_RGB888;
            dst = reinterpret_cast<uint8_t *>(s.accum);
        }
        TRY(rle ? decode_rle_band(ctx, dst, nullptr, written)
                : write_source_row(ctx, s, *k, written, dst));
        if (__builtin_expect(dither, false))
            dither_row(ctx, s, pixel_bytes(s, written), 1, format, row);
    } else {
        Box box = Box::open(s.accum, cells, static_cast<uint32_t>(s.scale));
        TRY(rle ? decode_rle_band(ctx, nullptr, &box, format) : add_band(ctx, s, *k, box));
        if (__builtin_expect(dither, false)) write_dithered(ctx, s, box, format, row);
        else if (!write_averaged(box, format, row)) {
            box.finish_band(true);
            arrayFPOutputformat[format](s.accum, row, static_cast<int32_t>(cells));
        }
    }
    ++ctx->rows_decoded;
    return BMP_OK;
}

} // namespace
} // namespace bmpdec

using namespace bmpdec;

int32_t BMP_decode_row_pp(BMP_decoder_ctx *ctx, uint8_t *row) {
    if (!can_call_back(ctx) || row == nullptr) return BMP_ERR_BAD_CALL;
    // The format code, with or without the dither flag; any other bit is refused.
    const uint32_t code = static_cast<uint32_t>(ctx->output_format);
    const uint32_t format = code & ~uint32_t{BMP_OUT_DITHER};
    if (format >= kNumFormats) return BMP_ERR_BAD_CALL;
    BMP_decoder_state &s = *ctx->state;
    if (static_cast<uint32_t>(ctx->rows_decoded) >= s.out_height) return BMP_ROWS_DONE;

    const bool dither = __builtin_expect(format != code, false) && dither_changes(s, code);
    const Intake start = Intake::of(s);
    const int32_t result = decode_row(ctx, s, format, dither, row);
    return result == BMP_OK ? BMP_OK : end_failed_band(ctx, start, result);
}
