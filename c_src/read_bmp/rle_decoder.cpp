// SPDX-License-Identifier: MIT
// Run-length decoding of 8-bit and 4-bit codes. Codes may finish a row early, skip rows or end
// the image, so the position is carried across rows and calls in rle_pending and rle_x.
#include "rle_decoder.h"
#include "box_loops.h"
#include "decoder_state.h"
#include "pixel_fill.h"
#include "pixel_input.h"
#include "pixel_tables.h"
#include "row_writer.h"

#include <string.h>
#include <type_traits>

namespace bmpdec {
namespace {

// Pending rows after end of bitmap: more than any image has.
constexpr int32_t kRestOfImage = 0x7FFFFFFF;

enum Escape : uint8_t { kEndOfLine = 0, kEndOfBitmap = 1, kDelta = 2 };

// The run-length row buffer's first bytes are scratch for the indices of one run (255 at most),
// from the run's column modulo 16, so that the loops reading them meet the alignment they would at
// the run's own column; the rest may hold a band's BlankTally.
constexpr uint32_t kScratchPhase = 16;
constexpr uint32_t kRunScratchBytes = kScratchPhase + 256;
inline uint8_t *run_scratch(uint8_t *rle_row, uint32_t x) { return rle_row + x % kScratchPhase; }

// Long stretches of blank columns (palette entry 0: what end of line, end of bitmap and deltas
// leave) and blank rows, added into the band in at most one pass over its cells, however many
// there are: a row of few codes then costs its codes, not a pass of its own. The band's first such
// stretch is only noted, and goes in at the band's end as it would have at once; from the second
// on, all are counted per cell and go in together in one pass. The counts are of source rows (at
// most the scale), kept as differences between neighbouring cells modulo 2^16, cells + 1 of them:
// a packed band keeps them in its blue plane, free until the band ends, a wider one in the
// run-length row buffer past the run scratch where it has room. Black adds nothing, so it is never
// noted. The state lives in the box (Box::blanks); nothing is set up for a band that has none.
struct BlankTally {
    static constexpr uint32_t kMinCells = 16;         // shorter stretches go straight into the box
    static constexpr uint32_t kCounted = 0xFFFFFFFFu; // BandBlanks::rows: the counts hold them
    Box &box;
    BandBlanks &b;
    uint8_t *const counts; // rows per cell as differences, or null: stretches go straight in
    // For a band over the run-length row buffer `rle_row`.
    BlankTally(Box &of, uint8_t *rle_row)
        : box(of), b(of.blanks), counts(counts_room(of, rle_row)) {}

    // n blank pixels from the box's position on, or with `rows` set that many whole blank rows;
    // entry 0 is `word` as the box takes it.
    void add(uint32_t n, uint32_t rows, uint32_t word) {
        uint32_t first = 0, end = box.cells, tail = 0;
        if (rows == 0) {
            const uint32_t scale = box.scale;
            uint32_t take = box.room();
            if (take > n) take = n;
            // Black needs no counts: its stretches only move the box's position.
            if (take < kMinCells * scale || (word != 0 && counts == nullptr))
                return box.add_run(word, take);
            if (box.pixels_in_cell() != 0) {
                const uint32_t head = scale - box.pixels_in_cell();
                box.add_run(word, head);
                take -= head;
            }
            first = box.current_cell();
            end = first + take / scale;
            box.pass_cells(end - first);
            tail = take % scale;
            rows = 1;
        } else if (counts == nullptr) {
            return box.add_rows(word, rows);
        }
        if (word != 0) note(first, end, rows, word);
        if (tail != 0) box.add_run(word, tail);
    }

    // Adds what was noted or counted into the band's cells, and forgets it.
    void finish() {
        const uint32_t v = b.word;
        if (b.rows == kCounted) {
            add_counted();
        } else if (b.rows != 0) {
            if (b.from == 0 && b.to == box.cells) {
                box.add_rows(v, b.rows);
            } else { // part of one row
                box.start_row();
                box.pass_cells(b.from);
                box.add_run(v, (b.to - b.from) * box.scale);
            }
        }
        b.rows = 0;
    }

private:
    // Where the counts can go, or null. A wide band's cells take at most its row buffer's bytes.
    static uint8_t *counts_room(const Box &box, uint8_t *rle_row) {
        const uint32_t cells = box.cells;
        if (cells == 0) return nullptr;
        if (box.packed()) return reinterpret_cast<uint8_t *>(box.blue);
        if (cells * box.scale >= kRunScratchBytes + 2 * (cells + 1))
            return rle_row + kRunScratchBytes;
        return nullptr;
    }

    void note(uint32_t first, uint32_t end, uint32_t n, uint32_t word) {
        if (b.rows == 0) {
            b.word = word;
            b.from = static_cast<uint16_t>(first);
            b.to = static_cast<uint16_t>(end);
            b.rows = n;
            return;
        }
        if (b.rows != kCounted) {
            if (box.packed()) Box::clear(reinterpret_cast<int32_t *>(counts), box.cells / 2 + 1);
            else
                memset(counts, 0, 2 * (size_t{box.cells} + 1));
            count(b.from, b.to, b.rows);
            b.rows = kCounted;
        }
        count(first, end, n);
    }

    // One pass over the cells: each takes, per plane, what one blank row adds to it times the
    // rows that cover it, which change only where a count is not 0.
    void add_counted() const {
        uint32_t per_row[Box::kPlanes];
        const bool blue_apart = box.plane_sums(b.word, box.scale, per_row) == Box::kPlanes;
        int32_t *const red = box.red, *const green = box.green, *const blue = box.blue;
        uint32_t covering = 0, add_red = 0, add_green = 0, add_blue = 0;
        for (uint32_t i = 0, cells = box.cells; i < cells; ++i) {
            const uint32_t change = count_at(i);
            if (change != 0) {
                covering = (covering + change) & 0xFFFFu;
                add_red = per_row[0] * covering;
                add_green = per_row[1] * covering;
                add_blue = per_row[2] * covering;
            }
            red[i] = static_cast<int32_t>(static_cast<uint32_t>(red[i]) + add_red);
            green[i] = static_cast<int32_t>(static_cast<uint32_t>(green[i]) + add_green);
            if (blue_apart)
                blue[i] = static_cast<int32_t>(static_cast<uint32_t>(blue[i]) + add_blue);
        }
    }
    uint32_t count_at(uint32_t i) const {
        uint16_t c;
        memcpy(&c, counts + 2 * i, sizeof c);
        return c;
    }
    void add_count(uint32_t i, uint32_t n) {
        const uint16_t c = static_cast<uint16_t>(count_at(i) + n);
        memcpy(counts + 2 * i, &c, sizeof c);
    }
    // Cells [first, end) take `n` more blank rows.
    void count(uint32_t first, uint32_t end, uint32_t n) {
        add_count(first, n);
        add_count(end, 0x10000u - n);
    }
};

// Once a band, out of line: what its blank stretches left to add.
__attribute__((noinline)) void finish_blanks(Box &box, uint8_t *rle_row) {
    BlankTally(box, rle_row).finish();
}

// Where decoded pixels go: at scale 1 straight into the output row, a run as one fill;
// otherwise into the band's box sums, a run of one colour as that colour times the pixels each
// cell takes. Pixels arrive in column order, every column once, so the box needs no column.
struct RunSink {
    uint8_t *row;         // the output row at scale 1, else null
    Box *box;             // the band's sums at larger scales
    const uint32_t *lut;  // palette entries packed for the row's format or for box sums
    uint32_t pixel_bytes; // of an output pixel
    uint8_t *indices_row; // the run-length row buffer, its first kRunScratchBytes for one run

    // n pixels alternating indices a and b, a first (a == b: one colour); n may be 0. Rows
    // are filled without a call of their own.
    void run(uint32_t x, uint32_t n, uint32_t a, uint32_t b) const {
        if (row != nullptr) fill_pixels(row + x * pixel_bytes, n, lut[a], lut[b], pixel_bytes);
        else
            put_run(x, n, a, b);
    }
    __attribute__((noinline)) void put_run(uint32_t x, uint32_t n, uint32_t a, uint32_t b) const {
        if (row != nullptr) {
            fill_pixels(row + x * pixel_bytes, n, lut[a], lut[b], pixel_bytes);
        } else if (a == b) {
            box->add_run(lut[a], n);
        } else if constexpr (kRle4Units) {
            // Two colours, as 4-bit codes give: as the bytes of an absolute run.
            memset(indices_row, static_cast<int>(a << 4 | b), (n + 1) / 2);
            add_pixels<Pal4>(indices_row, n, lut, *box);
        } else {
            uint8_t *const scratch = run_scratch(indices_row, x);
            for (uint32_t k = 0; k < n; ++k)
                scratch[k] = static_cast<uint8_t>((k & 1u) != 0 ? b : a);
            add_pixels<Pal8>(scratch, n, lut, *box);
        }
    }

    // n columns of index 0 from x on, which codes leave, or with `rows` set that many whole rows
    // of a band; out of line, as codes rarely do.
    __attribute__((noinline)) void blank(uint32_t x, uint32_t n, uint32_t rows = 0) const {
        if (row != nullptr) fill_pixels(row + x * pixel_bytes, n, lut[0], lut[0], pixel_bytes);
        else if (rows == 0 && n < BlankTally::kMinCells * box->scale)
            box->add_run(lut[0], n); // short: as a run of entry 0
        else
            BlankTally(*box, indices_row).add(n, rows, lut[0]);
    }

    // n pixels (at least 1) of two 4-bit indices a byte from src, high nibble first, into the
    // row a byte at a time.
    __attribute__((noinline)) void nibbles(uint32_t x, const uint8_t *src, uint32_t n) const {
        if (pixel_bytes == 3) write_pixels<Pal4, Lut3>(src, row + x * pixel_bytes, n, lut);
        else
            write_pixels<Pal4, Lut2>(src, row + x * pixel_bytes, n, lut);
    }

    // n pixels (at least 1) of one index a byte from src.
    __attribute__((noinline)) void indices(uint32_t x, const uint8_t *src, uint32_t n) const {
        if (row == nullptr) add_pixels<Pal8>(src, n, lut, *box);
        else if (pixel_bytes == 3)
            write_pixels<Pal8, Lut3>(src, row + x * pixel_bytes, n, lut);
        else
            write_pixels<Pal8, Lut2>(src, row + x * pixel_bytes, n, lut);
    }
};

struct RleRow {
    BMP_decoder_ctx *ctx;
    BMP_decoder_state &s;
    bool four_bit;
    const RunSink &sink;
    uint32_t width; // image_width
    bool ended = false;
    uint32_t written = 0; // columns before this one have gone to the sink

    // Codes are a few per run of pixels, so their bytes go through the out-of-line path of
    // take_byte(), which also takes a byte that is in the buffer.
    __attribute__((noinline)) int32_t take(uint8_t &b) { return refill_and_take(ctx, s, b, ended); }
    // A code's own two bytes inline, since short runs make them many.
    int32_t take_code(uint8_t &b) { return take_byte(ctx, s, b, ended); }

    // Columns that no code writes hold index 0. Codes move only rightwards (x is never below
    // `written`), so the gaps are filled as they are passed.
    void clear_to(uint32_t x) {
        if (x > written) sink.blank(written, x - written);
        written = x;
    }

    // An encoded run: 4-bit codes alternate the value's high and low nibble.
    void fill(uint32_t x, uint32_t count, uint8_t value) {
        clear_to(x);
        written = x + count;
        sink.run(x, count, four_bit ? value >> 4 : value, four_bit ? value & 0x0Fu : value);
    }

    // 4-bit indices one to a byte in the run scratch.
    const uint8_t *unpack_nibbles(uint32_t x, const uint8_t *src, uint32_t npix) {
        uint8_t *const out = run_scratch(s.rle_row, x);
        const uint32_t pairs = npix / 2;
        const uint32_t i = Kernels::unpack_nibbles::fn(src, out, pairs);
        PortableRowWriters::unpack_nibbles(src + i, out + 2 * i, pairs - i);
        if ((npix & 1u) != 0) out[npix - 1] = src[pairs] >> 4;
        return out;
    }

    // An absolute run of n indices, then a pad byte that keeps the run's data an even length.
    // Indices lying whole in the host's buffer go to the sink in one piece; a byte that starts a
    // new buffer is taken on its own.
    int32_t absolute(uint32_t x, uint32_t n) {
        const uint32_t shift = four_bit ? 1 : 0; // log2 of the indices a byte holds
        const uint32_t data_bytes = (n + shift) >> shift;
        clear_to(x);
        uint32_t k = 0;
        while (k < n && !ended) {
            const uint32_t bytes_left = (n - k + shift) >> shift;
            const uint32_t run = bytes_available(s) < bytes_left ? bytes_available(s) : bytes_left;
            const uint8_t *src = s.in_buf + s.in_pos;
            uint8_t b = 0;
            if (run != 0) {
                s.in_pos += run;
            } else {
                TRY(take(b));
                if (ended) break;
                src = &b;
            }
            uint32_t npix = (run != 0 ? run : 1) << shift;
            if (npix > n - k) npix = n - k;
            if (four_bit && sink.row != nullptr) {
                sink.nibbles(x + k, src, npix);
            } else if (four_bit && kRle4Units) {
                add_pixels<Pal4>(src, npix, sink.lut, *sink.box);
            } else {
                if (four_bit) src = unpack_nibbles(x + k, src, npix);
                sink.indices(x + k, src, npix);
            }
            k += npix;
            written = x + k;
        }
        if ((data_bytes & 1u) != 0 && !ended) {
            uint8_t pad;
            TRY(take(pad));
        }
        return BMP_OK;
    }

    // Encoded runs while the host's buffer holds whole codes, the common case, through the
    // target's loops for them: as 2-byte pixels written into the row, 3-byte ones each by one
    // fill, or runs of one colour straight into the box sums. Stops at any other code, a run the
    // loop declines or one that would end past the row (or the band's last whole cell), which
    // the general loop takes; returns the column reached.
    uint32_t encoded_runs(uint32_t x) {
        return four_bit ? encoded_runs<true>(x) : encoded_runs<false>(x);
    }
    template <bool FourBit> uint32_t encoded_runs(uint32_t x) {
        using RowRuns = std::conditional_t<FourBit, Kernels::row_runs4, Kernels::row_runs8>;
        using BandRuns = std::conditional_t<FourBit, Kernels::band_runs4, Kernels::band_runs8>;
        const uint32_t *const colours = sink.lut;
        if (sink.row != nullptr) {
            if (sink.pixel_bytes == 3)
                return through(x, width,
                               [&](const uint8_t *&code, const uint8_t *last, uint32_t left) {
                                   return PortableRunLoops::row_runs3<FourBit>(
                                       code, last, left, colours, sink.row + 3 * x);
                               });
            if (sink.pixel_bytes != 2) return x;
            return through(x, width, [&](const uint8_t *&code, const uint8_t *last, uint32_t left) {
                uint8_t *dst = sink.row + 2 * x;
                return RowRuns::fn(code, last, left, colours, dst);
            });
        }
        Box &box = *sink.box;
        if (!box.packed()) return x;
        // The box has taken every column before x; runs past its last whole cell are clipped in
        // the general loop.
        PackedRuns cells = box.packed_runs();
        x = through(x, box.cells * box.scale,
                    [&](const uint8_t *&code, const uint8_t *last, uint32_t left) {
                        return BandRuns::fn(code, last, left, colours, cells);
                    });
        box.end_runs(cells);
        return x;
    }
    // Runs from the host's buffer up to column `limit` through `runs`, with the buffer position
    // in a register.
    template <class Runs> uint32_t through(uint32_t x, uint32_t limit, Runs runs) {
        if (x != written || s.in_pos >= s.in_len || x >= limit) return x;
        const uint8_t *code = s.in_buf + s.in_pos;
        x += runs(code, s.in_buf + s.in_len - 1, limit - x);
        s.in_pos = static_cast<uint32_t>(code - s.in_buf);
        written = x;
        return x;
    }

    // Decodes one row into the sink, columns no code reaches at index 0.
    int32_t decode_row(int32_t &pending, int32_t &resume) {
        ended = false;
        written = 0;
        TRY(decode(pending, resume));
        clear_to(width);
        return BMP_OK;
    }

    // Decodes codes until one finishes the row; returns the rows that follow before decoding
    // resumes (1 after end of line) in `pending`, and the column to resume at in `resume`.
    int32_t decode(int32_t &pending, int32_t &resume) {
        uint32_t x = 0;
        for (;;) {
            if (resume != 0) {
                x = static_cast<uint32_t>(resume);
                resume = 0;
            }
            x = encoded_runs(x);
            uint8_t first = 0, second = 0;
            TRY(take_code(first));
            TRY(take_code(second));
            if (ended) break;
            if (first != 0) {
                uint32_t count = first;
                if (x + count > width) {
                    if ((width & 1u) != 0)
                        --count; // odd widths: the run's last pixel may hang over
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
                TRY(take(dx));
                TRY(take(dy));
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

int32_t decode_rle_band(BMP_decoder_ctx *ctx, uint8_t *row, Box *box, uint32_t row_format) {
    BMP_decoder_state &s = *ctx->state;
    ctx->bytes_read = 0;
    int32_t pending = s.rle_pending;
    int32_t resume = s.rle_x;
    const uint32_t width = s.image_width;
    const uint32_t format = row != nullptr ? row_format : kBoxPacking;
    const uint32_t *const lut = pixel_table(s, format);
    const RunSink sink{row, box, lut, row != nullptr ? kFormatBytes[format] : 0, s.rle_row};
    RleRow codes{ctx, s, s.info_hdr.compression == kRle4, sink, width};

    for (int32_t r = 0; r < s.scale;) {
        int32_t rows = 1;
        if (pending == 0) {
            if (box != nullptr) box->start_row();
            // A failure leaves what is noted in the box, whose finish adds it.
            TRY(codes.decode_row(pending, resume));
        } else if (box != nullptr) {
            // Blank rows, as many as the band has left, at once: after the codes or the data end,
            // the rest of the image costs no more than its output.
            const int32_t left = s.scale - r;
            rows = pending < left ? pending : left;
            sink.blank(0, 0, static_cast<uint32_t>(rows));
        } else {
            sink.run(0, width, 0, 0); // a blank row
        }
        pending -= rows;
        r += rows;
    }
    if (box != nullptr && box->blanks.rows != 0) finish_blanks(*box, s.rle_row);
    s.rle_pending = pending;
    s.rle_x = resume;
    return BMP_OK;
}

} // namespace bmpdec

int32_t BMP_decode_compressed(BMP_decoder_ctx *ctx) {
    if (!bmpdec::can_call_back(ctx)) return BMP_ERR_BAD_CALL;
    const uint32_t compression = ctx->state->info_hdr.compression;
    if (!bmpdec::is_run_length(compression)) return BMP_ERR_BAD_CALL;
    BMP_decoder_state &s = *ctx->state;
    const bmpdec::Intake start = bmpdec::Intake::of(s);
    bmpdec::Box box = bmpdec::Box::open(s.accum, s.out_width, static_cast<uint32_t>(s.scale));
    const int32_t result = bmpdec::decode_rle_band(ctx, nullptr, &box, bmpdec::kBoxPacking);
    // The sums of the pixels decoded so far, also after a failure, blank ones included.
    if (result != BMP_OK) bmpdec::finish_blanks(box, s.rle_row);
    box.finish_band(false);
    return result == BMP_OK ? BMP_OK : bmpdec::end_failed_band(ctx, start, result);
}
