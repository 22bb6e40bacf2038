// SPDX-License-Identifier: MIT
// The four converters from the accumulator planes to output pixels.
#include "bmpdec.h"
#include "pixel_formats.h"

namespace bmpdec {
namespace {

// Only each cell's low eight bits count: nothing is clamped or rounded.
template <class F, class T = Target>
int32_t convert_planes(const int32_t *planes, uint8_t *row, int32_t count) {
    if (count <= 0) return 0;
    const uint32_t n = static_cast<uint32_t>(count);
    const int32_t *red = planes, *green = planes + n, *blue = planes + 2 * n;
    uint32_t i = 0;
    if constexpr (requires { T::template packed16_of_planes8s<F>(red, green, blue, row, n); })
        i = T::template packed16_of_planes8s<F>(red, green, blue, row, n);
    for (; i < n; ++i) {
        const uint32_t v = F::pack(static_cast<uint8_t>(red[i]), static_cast<uint8_t>(green[i]),
                                   static_cast<uint8_t>(blue[i]));
        F::Out::put_exact(row + i * F::Out::kBytes, v);
    }
    return count;
}

} // namespace
} // namespace bmpdec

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
