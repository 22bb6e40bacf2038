// SPDX-License-Identifier: MIT
// Ordered dithering. A channel's 8-bit value v becomes its place between the format's levels in
// 64ths, code(v) = 64 * v * (2^bits - 1) / 255 rounded; the pixel shows level
// (code(v) + threshold) / 64, the threshold (0 to 63) taken from an 8x8 matrix by the pixel's
// place on screen. Over any 8x8 block each threshold comes once, so a flat value shows its exact
// mean. The 8-bit values that stand for a level (its bit copy and its rounded value) are given
// code 64 * level, which every threshold leaves on that level.
#include "dither.h"
#include "pixel_formats.h"
#include "pixel_tables.h"

namespace bmpdec {
namespace {

// The thresholds, 0 to 63: neighbours far apart, and each row and each column one from each
// eighth of the range, so that ramps along a row or a column average out as flat areas do.
constexpr uint8_t kThresholds[8][8] = {
    {0, 35, 20, 55, 10, 41, 30, 61}, {60, 31, 40, 11, 54, 21, 34, 1},
    {50, 17, 38, 5, 56, 27, 44, 15}, {14, 45, 26, 57, 4, 39, 16, 51},
    {25, 58, 13, 46, 19, 48, 7, 36}, {37, 6, 49, 18, 47, 12, 59, 24},
    {43, 8, 63, 28, 33, 2, 53, 22},  {23, 52, 3, 32, 29, 62, 9, 42}};

// Each threshold row twice over, so that a run of pixels starting at any column finds its eight
// from its column's place on.
struct DoubledRows {
    uint8_t row[8][16];
};
constexpr DoubledRows make_doubled() {
    DoubledRows d{};
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x) d.row[y][x] = kThresholds[y][x % 8];
    return d;
}
constexpr DoubledRows kDoubled = make_doubled();

// Words, not halves: a word's load takes the value's scaled index on ARM, a half's does not.
struct Codes {
    uint32_t of5[256], of6[256];
};

constexpr void fill_codes(uint32_t *code, uint32_t bits) {
    const uint32_t top = (1u << bits) - 1;
    for (uint32_t v = 0; v < 256; ++v) code[v] = (128 * v * top + 255) / 510;
    for (uint32_t q = 0; q <= top; ++q) {
        const uint32_t copy = q << (8 - bits) | q >> (2 * bits - 8);
        const uint32_t rounded = (510 * q + top) / (2 * top);
        code[copy] = code[rounded] = 64 * q;
    }
}

constexpr Codes make_codes() {
    Codes c{};
    fill_codes(c.of5, 5);
    fill_codes(c.of6, 6);
    return c;
}
constexpr Codes kCodes = make_codes();

// The levels of scaled pixels (dither_columns): for each eighth e of the thresholds, the level
// (code8(v) + e) / 8 of every average v, code8 in eighths of a level.
struct ScaledLevels {
    uint8_t of5[8][256], of6[8][256];
};

constexpr void fill_levels(uint8_t (*levels)[256], uint32_t bits) {
    const uint32_t top = (1u << bits) - 1;
    uint32_t code8[256] = {};
    for (uint32_t v = 0; v < 256; ++v) code8[v] = (16 * v * top + 255) / 510;
    for (uint32_t q = 0; q <= top; ++q) {
        const uint32_t copy = q << (8 - bits) | q >> (2 * bits - 8);
        const uint32_t rounded = (510 * q + top) / (2 * top);
        code8[copy] = code8[rounded] = 8 * q;
    }
    for (uint32_t e = 0; e < 8; ++e)
        for (uint32_t v = 0; v < 256; ++v) levels[e][v] = static_cast<uint8_t>((code8[v] + e) >> 3);
}

constexpr ScaledLevels make_scaled_levels() {
    ScaledLevels l{};
    fill_levels(l.of5, 5);
    fill_levels(l.of6, 6);
    return l;
}
constexpr ScaledLevels kScaledLevels = make_scaled_levels();

const uint8_t (*levels_of(uint32_t bits))[256] {
    return bits == 5 ? kScaledLevels.of5 : kScaledLevels.of6;
}

// The bits each format drops, red, green and blue bytes in a word.
constexpr uint32_t kDropped[kNumFormats] = {0, 0x070307, 0x070707, 0x030303};

// The codes of a channel of `Bits` bits, each table's address in a register of its own (the
// compiler would otherwise reach the second through the first, an add a pixel).
template <uint32_t Bits> const uint32_t *codes_of() {
    const uint32_t *code = Bits == 5 ? kCodes.of5 : kCodes.of6;
    __asm__("" : "+r"(code));
    return code;
}

// The shown level of a channel of `Bits` bits, as an 8-bit value whose bits below the level are
// the format's to drop.
template <uint32_t Bits> uint32_t shown(const uint32_t *code, uint32_t v, uint32_t threshold) {
    return (code[v] + threshold) >> (Bits - 2);
}

// Eight pixels at a time, one for each threshold of the row, so that a pixel's threshold is a
// fixed place in the row's thresholds rather than one found from its column.
template <class F, uint32_t R, uint32_t G, uint32_t B>
void dither_pixels(const uint8_t *src, uint32_t pixel_step, int32_t channel_step, uint8_t *row,
                   uint32_t count, const uint8_t *thresholds) {
    const int32_t blue = 2 * channel_step;
    const uint32_t *const red_codes = codes_of<R>(), *const green_codes = codes_of<G>(),
                          *const blue_codes = R == B ? red_codes : codes_of<B>();
    const auto pixel = [&](uint32_t t) {
        F::Out::put_exact(row, F::pack(shown<R>(red_codes, src[0], t),
                                       shown<G>(green_codes, src[channel_step], t),
                                       shown<B>(blue_codes, src[blue], t)));
        // One pointer stepped, which the compiler would otherwise split into one per place.
        src += pixel_step;
        __asm__("" : "+r"(src));
        row += F::Out::kBytes;
    };
    // A pixel a turn: unrolled, the loop would outgrow the code budget of a decode.
    for (uint32_t n = count / 8; n != 0; --n)
#pragma GCC unroll 1
        for (const uint8_t *t = thresholds; t != thresholds + 8; ++t) pixel(*t);
    for (uint32_t j = 0; j < count % 8; ++j) pixel(thresholds[j]);
}

constexpr DitherFn kDitherFns[kNumFormats] = {nullptr, dither_pixels<Rgb565, 5, 6, 5>,
                                              dither_pixels<Rgb555, 5, 5, 5>,
                                              dither_pixels<Rgb666, 6, 6, 6>};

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

void dither_pixels_in(uint32_t format, const uint8_t *src, uint32_t pixel_step,
                      int32_t channel_step, uint8_t *row, uint32_t count,
                      const uint8_t *thresholds) {
    kDitherFns[format](src, pixel_step, channel_step, row, count, thresholds);
}

const uint8_t *dither_thresholds(const BMP_decoder_ctx *ctx, const BMP_decoder_state &s) {
    // The threshold row follows the displayed row, counted from the top.
    const uint32_t done = static_cast<uint32_t>(ctx->rows_decoded);
    const uint32_t screen_row = s.top_down != 0 ? done : s.out_height - 1u - done;
    return kDoubled.row[screen_row % 8];
}

void dither_columns(const BMP_decoder_ctx *ctx, const BMP_decoder_state &s, uint32_t format,
                    kernel_slots::DitherColumn (&columns)[8]) {
    // Red's and blue's width, green's.
    constexpr uint8_t kBits[kNumFormats][2] = {{0, 0},
                                               {Rgb565::kRedBits, Rgb565::kGreenBits},
                                               {Rgb555::kRedBits, Rgb555::kGreenBits},
                                               {Rgb666::kRedBits, Rgb666::kGreenBits}};
    const uint8_t(*const red_blue)[256] = levels_of(kBits[format][0]);
    const uint8_t(*const green)[256] = levels_of(kBits[format][1]);
    const uint8_t *const thresholds = dither_thresholds(ctx, s);
    for (uint32_t x = 0; x < 8; ++x)
        columns[x] = {red_blue[thresholds[x] >> 3], green[thresholds[x] >> 3]};
}

__attribute__((noinline)) void dither_row(const BMP_decoder_ctx *ctx, const BMP_decoder_state &s,
                                          uint32_t pixel_step, int32_t channel_step,
                                          uint32_t format, uint8_t *row) {
    kDitherFns[format](reinterpret_cast<const uint8_t *>(s.accum), pixel_step, channel_step, row,
                       s.out_width, dither_thresholds(ctx, s));
}

} // namespace bmpdec
