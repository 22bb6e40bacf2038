// SPDX-License-Identifier: MIT
// The level a channel of a scaled dithered pixel shows, defined once: dither.cpp's tables, which
// the portable and ARMv6 loops look up, hold it, and the SSE2 loop computes it.
#ifndef BMPDEC_DITHER_LEVELS_H
#define BMPDEC_DITHER_LEVELS_H

#include <stdint.h>

namespace bmpdec {

// A channel of 5 or 6 bits places its average v (0 to 255) between two levels in eighths of a
// level, (v * slope + offset) >> shift (8 * v * (2^bits - 1) / 255 to within half an eighth,
// in a 16-bit product), and shows level (place + e) / 8, e its threshold's eighth (0 to 7); but a
// value that stands for its nearest level q, the bit copy q << (8 - bits) | q >> (2 * bits - 8)
// or the rounded value q * 255 / (2^bits - 1) (((q * rounded_slope + rounded_offset) >> 6), shows
// q on every pixel.
struct Eighths {
    uint32_t slope, offset, shift, rounded_slope, rounded_offset;
};
constexpr Eighths eighths_of(uint32_t bits) {
    return bits == 5 ? Eighths{249, 126, 8, 527, 23} : Eighths{253, 63, 7, 259, 33};
}

constexpr uint32_t scaled_place(uint32_t v, uint32_t bits) {
    const Eighths k = eighths_of(bits);
    return (v * k.slope + k.offset) >> k.shift;
}

// The level q nearest v when v stands for it, else a value above every level.
constexpr uint32_t exact_level(uint32_t v, uint32_t bits) {
    const uint32_t q = (scaled_place(v, bits) + 4) >> 3;
    const uint32_t copy = q << (8 - bits) | q >> (2 * bits - 8);
    const uint32_t rounded = (q * eighths_of(bits).rounded_slope + eighths_of(bits).rounded_offset) >> 6;
    return v == copy || v == rounded ? q : 0xFFu;
}

constexpr uint32_t scaled_level(uint32_t v, uint32_t eighth, uint32_t bits) {
    const uint32_t exact = exact_level(v, bits);
    return exact != 0xFFu ? exact : (scaled_place(v, bits) + eighth) >> 3;
}

// The 5-bit values that stand for a level but are placed an eighth below it (`above` false) or
// above it: moved onto the level, the plain (place + e) / 8 of every value is scaled_level.
struct OffPlace {
    uint32_t value;
    bool above;
};
struct OffPlaces {
    OffPlace of[4];
    uint32_t count; // every one an eighth off when `count` is 4 and `far` 0
    uint32_t far;
};
constexpr OffPlaces off_places5() {
    OffPlaces o{};
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t q = exact_level(v, 5), place = scaled_place(v, 5);
        if (q == 0xFFu || place == 8 * q) continue;
        if (place + 1 != 8 * q && place != 8 * q + 1) ++o.far;
        if (o.count < 4) o.of[o.count] = {v, place > 8 * q};
        ++o.count;
    }
    return o;
}
inline constexpr OffPlaces kOffPlaces5 = off_places5();
static_assert(kOffPlaces5.count == 4 && kOffPlaces5.far == 0);

} // namespace bmpdec

#endif
