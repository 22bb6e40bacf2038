// Output pixel formats: how a red, green, blue triple packs into the bytes of one output pixel.
// A packed pixel is a uint32_t whose low bytes, stored little-endian, are the pixel's bytes.
#ifndef BMPDEC_PIXEL_FORMATS_H
#define BMPDEC_PIXEL_FORMATS_H

#include "bmpdec.h"
#include "decoder_limits.h"

#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the packed pixels assume little-endian");

#if defined(__ARM_ARCH_6__) || defined(__ARM_ARCH_6K__) || defined(__ARM_ARCH_6KZ__) ||              \
    defined(__ARM_ARCH_6Z__)
#define BMPDEC_ARMV6 1
#else
#define BMPDEC_ARMV6 0
#endif

namespace bmpdec {

inline uint32_t load_le32(const uint8_t *p)
{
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
    static uint32_t pack(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
    static uint32_t from_bgrx(uint32_t v) { return __builtin_bswap32(v) >> 8; }
};

struct Rgb565 {
    using Out = Bytes2;
    static constexpr bool kPairs = true;
    static uint32_t pack(uint32_t r, uint32_t g, uint32_t b)
    {
        return (r & 0xF8u) << 8 | (g & 0xFCu) << 3 | b >> 3;
    }
    // One multiply moves blue's and red's top five bits into place together (the product's
    // stray copies land outside the low 16 bits).
    static uint32_t from_bgrx(uint32_t v)
    {
        return (((v & 0x00F800F8u) * 33u) >> 8 | (v >> 5 & 0x07E0u)) & 0xFFFFu;
    }
#if defined(__SSE2__)
    // Four words at once, each pixel in the low half of its lane. pmaddwd multiplies blue's and
    // red's top five bits, moved into the 16-bit halves' low bits, into place and adds them.
    static __m128i from_bgrx4(__m128i v)
    {
        const __m128i fives = _mm_and_si128(_mm_srli_epi32(v, 3), _mm_set1_epi32(0x001F001F));
        const __m128i br = _mm_madd_epi16(fives, _mm_set1_epi32(0x08000001)); // red * 2^11 + blue
        return _mm_or_si128(br, _mm_and_si128(_mm_srli_epi32(v, 5), _mm_set1_epi32(0x07E0)));
    }
    // Eight words, stored as eight 16-bit pixels. The saturating pack keeps values of 16 signed
    // bits, so the pixels pass it less 0x8000 and get their top bit back after.
    static void put8(uint8_t *dst, __m128i first, __m128i second)
    {
        const __m128i bias = _mm_set1_epi32(0x8000);
        const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(from_bgrx4(first), bias),
                                               _mm_sub_epi32(from_bgrx4(second), bias));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_xor_si128(packed, _mm_set1_epi16(-0x8000)));
    }
#endif
    // Two pixels from two blue, green, red words, the first in the low half. On ARMv6 blue and
    // red of each are built in the top half of a register (the shifts fold into the operands),
    // pkhtb joins the halves, and both greens are cut from one pkhbt of the two words.
    static uint32_t pack_pair(uint32_t a, uint32_t b)
    {
#if BMPDEC_ARMV6
        uint32_t greens;
        const uint32_t fields = 0xF800F800u, green_fields = 0x07E007E0u;
        __asm__("pkhbt %[g], %[a], %[b], lsl #16\n\t"
                "and %[a], %[m], %[a], lsl #8\n\t"
                "add %[a], %[a], %[a], lsl #5\n\t"
                "and %[b], %[m], %[b], lsl #8\n\t"
                "add %[b], %[b], %[b], lsl #5\n\t"
                "pkhtb %[a], %[b], %[a], asr #16\n\t"
                "and %[g], %[gm], %[g], lsr #5\n\t"
                "orr %[a], %[a], %[g]"
                : [a] "+r"(a), [b] "+r"(b), [g] "=&r"(greens)
                : [m] "r"(fields), [gm] "r"(green_fields));
        return a;
#else
        return from_bgrx(a) | from_bgrx(b) << 16;
#endif
    }
};

struct Rgb555 {
    using Out = Bytes2;
    static uint32_t pack(uint32_t r, uint32_t g, uint32_t b)
    {
        return (r & 0xF8u) << 8 | (g & 0xF8u) << 3 | (b & 0xF8u) >> 2;
    }
};

struct Rgb666 {
    using Out = Bytes3;
    static uint32_t pack(uint32_t r, uint32_t g, uint32_t b)
    {
        return (r & 0xFCu) | (g & 0xFCu) << 8 | (b & 0xFCu) << 16;
    }
};

// RGB888 from a 32-bit image at scale 1: red, green, blue, then the pixel's fourth byte.
struct Rgbx8888 {
    using Out = Bytes4;
    static uint32_t from_bgrx(uint32_t v) { return rotr32(__builtin_bswap32(v), 8); }
#if defined(__SSE2__)
    // Four pixels at once: blue and red trade places, green and the fourth byte stay.
    static void put4(uint8_t *dst, __m128i v)
    {
        const __m128i kept = _mm_and_si128(v, _mm_set1_epi32(static_cast<int>(0xFF00FF00u)));
        const __m128i red = _mm_and_si128(_mm_srli_epi32(v, 16), _mm_set1_epi32(0xFF));
        const __m128i blue = _mm_and_si128(_mm_slli_epi32(v, 16), _mm_set1_epi32(0x00FF0000));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_or_si128(kept, _mm_or_si128(red, blue)));
    }
    static void put8(uint8_t *dst, __m128i first, __m128i second)
    {
        put4(dst, first);
        put4(dst + 16, second);
    }
#endif
};

// Bytes per output pixel by format code (a 32-bit image's RGB888 rows at scale 1 take 4).
constexpr uint32_t kFormatBytes[kNumFormats] = {Rgb888::Out::kBytes, Rgb565::Out::kBytes,
                                                Rgb555::Out::kBytes, Rgb666::Out::kBytes};
static_assert(BMP_OUT_RGB888 == 0 && BMP_OUT_RGB565 == 1 && BMP_OUT_RGB555 == 2 && BMP_OUT_RGB666 == 3);

// Formats whose pixels come ready-made from a lookup table only need to know their size.
struct Lut2 {
    using Out = Bytes2;
};
struct Lut3 {
    using Out = Bytes3;
};

} // namespace bmpdec

#endif
