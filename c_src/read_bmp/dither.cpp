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

struct Codes {
    uint16_t of5[256], of6[256];
};

constexpr void fill_codes(uint16_t *code, uint32_t bits) {
    const uint32_t top = (1u << bits) - 1;
    for (uint32_t v = 0; v < 256; ++v) code[v] = static_cast<uint16_t>((128 * v * top + 255) / 510);
    for (uint32_t q = 0; q <= top; ++q) {
        const uint32_t copy = q << (8 - bits) | q >> (2 * bits - 8);
        const uint32_t rounded = (510 * q + top) / (2 * top);
        code[copy] = code[rounded] = static_cast<uint16_t>(64 * q);
    }
}

constexpr Codes make_codes() {
    Codes c{};
    fill_codes(c.of5, 5);
    fill_codes(c.of6, 6);
    return c;
}
constexpr Codes kCodes = make_codes();

// The shown level of a channel of `Bits` bits, as an 8-bit value whose bits below the level are
// the format's to drop.
template <uint32_t Bits> uint32_t shown(uint32_t v, uint32_t threshold) {
    const uint16_t *code = Bits == 5 ? kCodes.of5 : kCodes.of6;
    return (code[v] + threshold) >> (Bits - 2);
}

template <class F, uint32_t R, uint32_t G, uint32_t B, class Pixel>
void dither_row(Pixel pixel, uint8_t *row, uint32_t count, const uint8_t *thresholds) {
    for (uint32_t i = 0; i < count; ++i, row += F::Out::kBytes) {
        uint32_t rgb[3];
        pixel(i, rgb);
        const uint32_t t = thresholds[i & 7];
        F::Out::put_exact(row,
                          F::pack(shown<R>(rgb[0], t), shown<G>(rgb[1], t), shown<B>(rgb[2], t)));
    }
}

template <class Pixel>
void dither_format(Pixel pixel, uint8_t *row, uint32_t count, uint32_t format,
                   const uint8_t *thresholds) {
    switch (format) {
    case BMP_OUT_RGB565: return dither_row<Rgb565, 5, 6, 5>(pixel, row, count, thresholds);
    case BMP_OUT_RGB555: return dither_row<Rgb555, 5, 5, 5>(pixel, row, count, thresholds);
    case BMP_OUT_RGB666: return dither_row<Rgb666, 6, 6, 6>(pixel, row, count, thresholds);
    default: return;
    }
}

// Bits a channel keeps in each format, red, green, blue; 8 for RGB888.
constexpr uint8_t kChannelBits[kNumFormats][3] = {{8, 8, 8}, {5, 6, 5}, {5, 5, 5}, {6, 6, 6}};

} // namespace

bool dither_changes(const BMP_decoder_state &s, uint32_t format) {
    if (format == BMP_OUT_RGB888) return false;
    if (s.bits_per_pixel != 16 || is_run_length(s.info_hdr.compression)) return true;
    // A mask of n bits gives its field shifted up by 8 - n (none at all above 8 bits).
    uint32_t masks[3];
    masks_16bit(s, masks);
    for (uint32_t c = 0; c < 3; ++c) {
        const int bits = __builtin_popcount(masks[c]);
        if (bits <= 8 && bits > kChannelBits[format][c]) return true;
    }
    return false;
}

const uint8_t *dither_thresholds(uint32_t screen_row) { return kThresholds[screen_row % 8]; }

void dither_bytes(const uint8_t *src, uint32_t stride, uint8_t *row, uint32_t count,
                  uint32_t format, const uint8_t *thresholds) {
    auto pixel = [src, stride](uint32_t i, uint32_t rgb[3]) {
        const uint8_t *p = src + i * stride;
        rgb[0] = p[0];
        rgb[1] = p[1];
        rgb[2] = p[2];
    };
    dither_format(pixel, row, count, format, thresholds);
}

void dither_planes(const int32_t *planes, uint8_t *row, uint32_t count, uint32_t format,
                   const uint8_t *thresholds) {
    auto pixel = [planes, count](uint32_t i, uint32_t rgb[3]) {
        for (uint32_t c = 0; c < 3; ++c) rgb[c] = static_cast<uint8_t>(planes[c * count + i]);
    };
    dither_format(pixel, row, count, format, thresholds);
}

} // namespace bmpdec
