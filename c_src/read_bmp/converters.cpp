// SPDX-License-Identifier: MIT
// The four converters from the accumulator planes to output pixels.
#include "bmpdec.h"
#include "kernels.h"
#include "pixel_formats.h"

#include <string.h>

namespace bmpdec {
namespace {

// Only each cell's low eight bits count: nothing is clamped or rounded.
template <class F> int32_t convert_planes(const int32_t *planes, uint8_t *row, int32_t count) {
    if (count <= 0) return 0;
    const uint32_t n = static_cast<uint32_t>(count);
    const int32_t *red = planes, *green = planes + n, *blue = planes + 2 * n;
    uint32_t i = 0;
    if constexpr (F::Out::kBytes == 2)
        i = Kernels::template packed16_of_planes<F>(red, green, blue, row, n);
    PortableRowWriters::pixels_of_planes<F>(red + i, green + i, blue + i, row + i * F::Out::kBytes,
                                            n - i);
    return count;
}

} // namespace
} // namespace bmpdec

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

// Out of line: the row loops take them from their tables too.
__attribute__((noinline)) void rgb565_to_555(uint8_t *dst, uint32_t npix) {
    for (uint32_t i = 0; i < npix; ++i, dst += 2) {
        uint16_t w;
        memcpy(&w, dst, sizeof w);
        // Red and green's upper five bits stay in bits 6-15, green's lowest bit is dropped and
        // blue moves up one, leaving bit 0 clear: 0xFFFF becomes 0xFFFE, and 0x0021 becomes
        // 0x0002.
        w = static_cast<uint16_t>((w & 0xFFC0u) | (w & 0x001Fu) << 1);
        memcpy(dst, &w, sizeof w);
    }
}

__attribute__((noinline)) void rgb888_to_666(uint8_t *dst, uint32_t npix) {
    uint32_t bytes = 3 * npix;
    // Every byte takes the same mask, so words may straddle pixels and byte order does not matter:
    // 5 pixels are three words and 3 single bytes.
    for (; bytes >= 4; bytes -= 4, dst += 4) {
        uint32_t w;
        memcpy(&w, dst, sizeof w);
        w &= 0xFCFCFCFCu;
        memcpy(dst, &w, sizeof w);
    }
    for (; bytes != 0; --bytes, ++dst) *dst &= 0xFCu;
}

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

int32_t BMP_Convert_RGB888(const int32_t *planes, uint8_t *row, int32_t count) {
    return bmpdec::convert_planes<bmpdec::Rgb888>(planes, row, count);
}

int32_t BMP_Convert_RGB565(const int32_t *planes, uint8_t *row, int32_t count) {
    return bmpdec::convert_planes<bmpdec::Rgb565>(planes, row, count);
}

int32_t BMP_Convert_RGB555(const int32_t *planes, uint8_t *row, int32_t count) {
    return bmpdec::convert_planes<bmpdec::Rgb555>(planes, row, count);
}

int32_t BMP_Convert_RGB666(const int32_t *planes, uint8_t *row, int32_t count) {
    return bmpdec::convert_planes<bmpdec::Rgb666>(planes, row, count);
}
