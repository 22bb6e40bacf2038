// SPDX-License-Identifier: MIT
// Output pixel formats: how a red, green, blue triple packs into the bytes of one output pixel.
// A packed pixel is a uint32_t whose low bytes, stored little-endian, are the pixel's bytes.
#ifndef BMPDEC_PIXEL_FORMATS_H
#define BMPDEC_PIXEL_FORMATS_H

#include "bmpdec.h"
#include "decoder_limits.h"
#include "build_settings.h"

#include <stdint.h>
#include <string.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the packed pixels assume little-endian");

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

inline uint32_t load_le32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t rotr32(uint32_t v, unsigned n) { return (v >> n) | (v << (32u - n)); }

// Stores of one packed pixel. `wide` may write past the pixel, into the next one's bytes: only
// for a pixel that another pixel of the same run follows.
template <unsigned N> struct PixelBytes {
    static constexpr uint32_t kBytes = N;
    static void put_wide(uint8_t *dst, uint32_t v) { memcpy(dst, &v, N == 3 ? 4 : N); }
    static void put_exact(uint8_t *dst, uint32_t v) { memcpy(dst, &v, N); }
};
using Bytes2 = PixelBytes<2>;
using Bytes3 = PixelBytes<3>;
using Bytes4 = PixelBytes<4>;

// Each format packs a triple; RGB888 and RGB565 also convert a little-endian word of blue,
// green, red (and a fourth byte) as read from a 24- or 32-bit pixel.
struct Rgb888 {
    using Out = Bytes3;
    static constexpr uint32_t kRedBits = 8, kGreenBits = 8, kBlueBits = 8;
    static constexpr uint32_t pack(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
    static uint32_t from_bgrx(uint32_t v) { return __builtin_bswap32(v) >> 8; }
};

// The 2-byte formats keep red's top five bits at bit 11 and green's top bits (those of
// GreenMask) from bit 5; blue's top five bits end BlueShift bits lower than its byte.
template <uint32_t GreenMask, uint32_t BlueShift> struct Packed16 {
    using Out = Bytes2;
    static constexpr uint32_t kGreenMask = GreenMask, kBlueShift = BlueShift;
    static constexpr uint32_t kRedBits = 5, kGreenBits = GreenMask == 0xFCu ? 6 : 5, kBlueBits = 5;
    static constexpr uint32_t pack(uint32_t r, uint32_t g, uint32_t b) {
        return (r & 0xF8u) << 8 | (g & GreenMask) << 3 | (b >> 3) << (3 - BlueShift);
    }
};

struct Rgb565 : Packed16<0xFCu, 3> {
    static constexpr bool kPairs = true;
    // One multiply moves blue's and red's top five bits into place together (the product's
    // stray copies land outside the low 16 bits).
    static uint32_t from_bgrx(uint32_t v) {
        return (((v & 0x00F800F8u) * 33u) >> 8 | (v >> 5 & 0x07E0u)) & 0xFFFFu;
    }
};

struct Rgb555 : Packed16<0xF8u, 2> {};

struct Rgb666 {
    using Out = Bytes3;
    static constexpr uint32_t kRedBits = 6, kGreenBits = 6, kBlueBits = 6;
    static constexpr uint32_t pack(uint32_t r, uint32_t g, uint32_t b) {
        return (r & 0xFCu) | (g & 0xFCu) << 8 | (b & 0xFCu) << 16;
    }
};

// RGB888 from a 32-bit image at scale 1: red, green, blue, then the pixel's fourth byte.
struct Rgbx8888 {
    using Out = Bytes4;
    static uint32_t from_bgrx(uint32_t v) { return rotr32(__builtin_bswap32(v), 8); }
};

// Bytes per output pixel by format code (a 32-bit image's RGB888 rows at scale 1 take 4).
constexpr uint32_t kFormatBytes[kNumFormats] = {Rgb888::Out::kBytes, Rgb565::Out::kBytes,
                                                Rgb555::Out::kBytes, Rgb666::Out::kBytes};
static_assert(BMP_OUT_RGB888 == 0 && BMP_OUT_RGB565 == 1 && BMP_OUT_RGB555 == 2 &&
              BMP_OUT_RGB666 == 3);

// RGB565 and RGB888 pixels made RGB555 and RGB666 in place, for formats without loops of their
// own.
void rgb565_to_555(uint8_t *dst, uint32_t npix);
void rgb888_to_666(uint8_t *dst, uint32_t npix);

// Formats whose pixels come ready-made from a lookup table only need to know their size.
struct Lut2 {
    using Out = Bytes2;
};
struct Lut3 {
    using Out = Bytes3;
};

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
