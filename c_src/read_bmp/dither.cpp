// SPDX-License-Identifier: MIT
// Ordered dithering. Each pixel has a threshold from an 8x8 matrix by its place on screen; over
// any 8x8 block each threshold comes equally often, so a flat value shows its exact mean. The
// 8-bit values that stand for a level (its bit copy and its rounded value) are given the level's
// own code, which every threshold leaves on that level.
//
// RGB565 and RGB555, and every scaled row: a channel of `bits` bits has 2^bits - 1 steps between
// its levels, and an 8-bit value v becomes its code, its place on that scale in eighths of a
// step, code(v) = 8 * v * (2^bits - 1) / 255 rounded. The pixel shows level (code(v) + e) / 8, e
// the threshold's eighth (0 to 7). At scale 1 the three codes sit in one dither word and the
// three eighths in one threshold word, so that a pixel is one add, a mask and a fold: a palette's
// colours are dither words once per image. Scaled rows look each rounded box average up in a
// table of levels for its eighth (dither_columns).
//
// RGB666 at scale 1 keeps the matrix's 64 thresholds: code(v) is v's place in 64ths of a step,
// and the pixel shows level (code(v) + threshold) / 64.
#include "dither.h"
#include "dither_levels.h"
#include "kernels.h"
#include "pixel_formats.h"
#include "pixel_tables.h"

#include <string.h>

namespace bmpdec {
namespace {

// The thresholds, 0 to 63: neighbours far apart, and each row and each column one from each
// eighth of the range, so that ramps along a row or a column average out as flat areas do.
constexpr uint8_t kThresholds[8][8] = {
    {0, 35, 20, 55, 10, 41, 30, 61}, {60, 31, 40, 11, 54, 21, 34, 1},
    {50, 17, 38, 5, 56, 27, 44, 15}, {14, 45, 26, 57, 4, 39, 16, 51},
    {25, 58, 13, 46, 19, 48, 7, 36}, {37, 6, 49, 18, 47, 12, 59, 24},
    {43, 8, 63, 28, 33, 2, 53, 22},  {23, 52, 3, 32, 29, 62, 9, 42}};

// A dither word of RGB565 and RGB555: the red, green and blue codes (8 bits for 5-bit channels,
// 9 for 6-bit ones) each at `shift`, far enough apart that a threshold word added never carries
// from one into the next; the sum, masked to `levels` and folded (or'ed with itself shifted down
// by 16), is the pixel.
// RGB666's dither word is the colour's bytes, red in the low byte.
struct DitherLayout {
    uint8_t bits[3], shift[3]; // red, green, blue
    uint32_t levels;
};
constexpr DitherLayout kLayouts[kNumFormats] = {
    {}, {{5, 6, 5}, {24, 2, 13}, 0xF81F07E0u}, {{5, 5, 5}, {24, 3, 14}, 0xF83E07C0u}, {}};

// The threshold words of each format by matrix place: the threshold's eighth at each channel's
// place, RGB666's the whole threshold.
struct ThresholdWords {
    uint32_t word[kNumFormats][8][8];
};
constexpr ThresholdWords make_threshold_words() {
    ThresholdWords w{};
    for (uint32_t f = 1; f < kNumFormats; ++f)
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                const uint32_t t = kThresholds[y][x];
                uint32_t &word = w.word[f][y][x];
                word = f == BMP_OUT_RGB666 ? t : 0;
                if (f != BMP_OUT_RGB666)
                    for (uint32_t c = 0; c < 3; ++c) word |= t >> 3 << kLayouts[f].shift[c];
            }
    return w;
}
constexpr ThresholdWords kThresholdWords = make_threshold_words();

// Codes in eighths of a step (5 and 6 bits), and RGB666's in 64ths. Words, not halves or bytes:
// a word's load takes the value's scaled index on ARM, a half's does not.
struct Codes {
    uint32_t of5[256], of6[256], fine6[256];
};

constexpr void fill_codes(uint32_t *code, uint32_t bits, uint32_t unit) {
    const uint32_t top = (1u << bits) - 1;
    for (uint32_t v = 0; v < 256; ++v) code[v] = (2 * v * top * unit + 255) / 510;
    for (uint32_t q = 0; q <= top; ++q) {
        const uint32_t copy = q << (8 - bits) | q >> (2 * bits - 8);
        const uint32_t rounded = (510 * q + top) / (2 * top);
        code[copy] = code[rounded] = unit * q;
    }
}

constexpr Codes make_codes() {
    Codes c{};
    fill_codes(c.of5, 5, 8);
    fill_codes(c.of6, 6, 8);
    fill_codes(c.fine6, 6, 64);
    return c;
}
constexpr Codes kCodes = make_codes();

// The levels of scaled pixels (dither_columns): for each eighth e of the thresholds, the level
// of every average v (dither_levels.h).
struct ScaledLevels {
    uint8_t of5[8][256], of6[8][256];
};

constexpr void fill_levels(uint8_t (*levels)[256], uint32_t bits) {
    for (uint32_t e = 0; e < 8; ++e)
        for (uint32_t v = 0; v < 256; ++v)
            levels[e][v] = static_cast<uint8_t>(scaled_level(v, e, bits));
}

constexpr ScaledLevels make_scaled_levels() {
    ScaledLevels l{};
    fill_levels(l.of5, 5);
    fill_levels(l.of6, 6);
    return l;
}
constexpr ScaledLevels kScaledLevels = make_scaled_levels();

constexpr const uint8_t (*levels_of(uint32_t bits))[256] {
    return bits == 5 ? kScaledLevels.of5 : kScaledLevels.of6;
}

// The codes of a channel of `bits` bits, each table's address in a register of its own (the
// compiler would otherwise reach the second through the first, an add a pixel).
const uint32_t *codes_of(uint32_t bits) {
    const uint32_t *code = bits == 5 ? kCodes.of5 : kCodes.of6;
    __asm__("" : "+r"(code));
    return code;
}

// The bits each format drops, red, green and blue bytes in a word.
constexpr uint32_t kDropped[kNumFormats] = {0, 0x070307, 0x070707, 0x030303};

inline __attribute__((always_inline)) uint32_t word_of(const DitherLayout &l, uint32_t r,
                                                       uint32_t g, uint32_t b) {
    // Adds, not ors (the fields do not meet), so that a threshold word added after folds in.
    return (codes_of(l.bits[0])[r] << l.shift[0]) + (codes_of(l.bits[1])[g] << l.shift[1]) +
           (codes_of(l.bits[2])[b] << l.shift[2]);
}

// The shown RGB666 pixel of a colour at threshold `t`.
inline __attribute__((always_inline)) uint32_t dithered666(uint32_t r, uint32_t g, uint32_t b,
                                                           uint32_t t) {
    const uint32_t *code = kCodes.fine6;
    __asm__("" : "+r"(code));
    return Rgb666::pack((code[r] + t) >> 4, (code[g] + t) >> 4, (code[b] + t) >> 4);
}

// Eight pixels at a time, one for each threshold of the row, so that a pixel's threshold is a
// fixed place in the row's thresholds rather than one found from its column.
template <uint32_t Format>
void dither_pixels(const uint8_t *src, uint32_t pixel_step, int32_t channel_step, uint8_t *row,
                   uint32_t count, const uint32_t *thresholds) {
    const int32_t blue = 2 * channel_step;
    const auto pixel = [&](uint32_t t) {
        uint32_t shown;
        if constexpr (Format == BMP_OUT_RGB666) {
            shown = dithered666(src[0], src[channel_step], src[blue], t);
        } else {
            constexpr DitherLayout L = kLayouts[Format];
            shown = PortableRowWriters::dithered16(word_of(L, src[0], src[channel_step], src[blue]),
                                                   t, L.levels);
        }
        memcpy(row, &shown, kFormatBytes[Format]);
        // The pointers stepped, which the compiler would otherwise split into one per place.
        src += pixel_step;
        row += kFormatBytes[Format];
        __asm__("" : "+r"(src), "+r"(row));
    };
    // A pixel a turn, and one copy of it for the last eight as for the others: unrolled or
    // copied, the loop would outgrow the code budget of a decode.
    for (uint32_t left = count; left != 0;) {
        const uint32_t n = left < 8 ? left : 8;
        left -= n;
#pragma GCC unroll 1
        for (const uint32_t *t = thresholds; t != thresholds + n; ++t) pixel(*t);
    }
}

constexpr DitherFn kDitherFns[kNumFormats] = {nullptr, dither_pixels<BMP_OUT_RGB565>,
                                              dither_pixels<BMP_OUT_RGB555>,
                                              dither_pixels<BMP_OUT_RGB666>};

// Palette pixels in a 2-byte format: each index's dither word from the table at its column's
// threshold word; rows of 8-bit indices eight at a time through the target's kernel.
void dither_indices(uint32_t bits, const uint8_t *src, uint8_t *row, uint32_t count,
                    const uint32_t *words, const uint32_t *thresholds, uint32_t levels) {
    if (bits == 8) count -= Kernels::dither_pal8::fn(src, row, count, words, thresholds, levels);
    // Pixels in a byte: 1, 2 or 8, as a shift.
    const uint32_t per_byte = bits == 8 ? 0 : bits == 4 ? 1 : 3, index = (1u << bits) - 1;
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t place = (j & ((1u << per_byte) - 1)) + 1;
        const uint32_t i = src[j >> per_byte] >> (8 - bits * place) & index;
        const uint32_t shown = PortableRowWriters::dithered16(words[i], thresholds[j % 8], levels);
        memcpy(row + 2 * j, &shown, 2);
    }
}

// The matrix row of the row being decoded: it follows the displayed row, counted from the top.
uint32_t matrix_row(const BMP_decoder_ctx *ctx, const BMP_decoder_state &s) {
    const uint32_t done = static_cast<uint32_t>(ctx->rows_decoded);
    return (s.top_down != 0 ? done : s.out_height - 1u - done) % 8;
}
// The threshold words of the row being decoded.
const uint32_t *threshold_row(const BMP_decoder_ctx *ctx, const BMP_decoder_state &s,
                              uint32_t format) {
    return kThresholdWords.word[format][matrix_row(ctx, s)];
}

} // namespace

bool dither_changes(const BMP_decoder_state &s, uint32_t code) {
    if ((code & BMP_OUT_DITHER) == 0) return false;
    const uint32_t dropped = kDropped[code & ~uint32_t{BMP_OUT_DITHER}];
    if (s.bits_per_pixel != 16 || is_run_length(s.info_hdr.compression)) return dropped != 0;
    // 16-bit fields at the top of their bytes: the format holds them unless they reach its
    // dropped bits.
    uint32_t masks[3];
    masks_16bit(s, masks);
    uint32_t fields = 0;
    for (uint32_t c = 0; c < 3; ++c) fields = fields << 8 | masked_channel(masks[c], masks[c]);
    return (fields & dropped) != 0;
}

uint32_t dither_word(uint32_t format, uint32_t r, uint32_t g, uint32_t b) {
    return word_of(kLayouts[format], r, g, b);
}

void dither_thresholds(const BMP_decoder_ctx *ctx, const BMP_decoder_state &s, uint32_t format,
                       uint32_t x, uint32_t words[8]) {
    const uint32_t *const row = threshold_row(ctx, s, format);
    for (uint32_t j = 0; j < 8; ++j) words[j] = row[(x + j) % 8];
}

void dither_pixels_in(uint32_t format, const uint8_t *src, uint32_t pixel_step,
                      int32_t channel_step, uint8_t *row, uint32_t count,
                      const uint32_t *thresholds) {
    kDitherFns[format](src, pixel_step, channel_step, row, count, thresholds);
}

void dither_indices_in(uint32_t format, uint32_t bits, const uint8_t *src, uint8_t *row,
                       uint32_t count, const uint32_t *words, const uint32_t *thresholds) {
    dither_indices(bits, src, row, count, words, thresholds, kLayouts[format].levels);
}

BMPDEC_SIZE_FIRST void dither_columns(const BMP_decoder_ctx *ctx, const BMP_decoder_state &s,
                                      uint32_t format, kernel_slots::DitherColumn (&columns)[8]) {
    // Red's and blue's tables, green's.
    static constexpr const uint8_t (*kTables[kNumFormats][2])[256] = {
        {nullptr, nullptr},
        {levels_of(Rgb565::kRedBits), levels_of(Rgb565::kGreenBits)},
        {levels_of(Rgb555::kRedBits), levels_of(Rgb555::kGreenBits)},
        {levels_of(Rgb666::kRedBits), levels_of(Rgb666::kGreenBits)}};
    const uint8_t(*const red_blue)[256] = kTables[format][0];
    const uint8_t(*const green)[256] = kTables[format][1];
    const uint8_t *const thresholds = kThresholds[matrix_row(ctx, s)];
    for (uint32_t x = 0; x < 8; ++x) {
        const uint32_t eighth = thresholds[x] >> 3u;
        columns[x] = {red_blue[eighth], green[eighth], eighth};
    }
}

__attribute__((noinline)) void dither_row(const BMP_decoder_ctx *ctx, const BMP_decoder_state &s,
                                          uint32_t pixel_step, int32_t channel_step,
                                          uint32_t format, uint8_t *row) {
    kDitherFns[format](reinterpret_cast<const uint8_t *>(s.accum), pixel_step, channel_step, row,
                       s.out_width, threshold_row(ctx, s, format));
}

} // namespace bmpdec
