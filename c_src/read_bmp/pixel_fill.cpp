// SPDX-License-Identifier: MIT
#include "pixel_fill.h"

#include <string.h>
#include <type_traits>

namespace bmpdec {
namespace {

// Words of the fill: the host's registers, 64-bit where it has them for the few stores a short
// run needs; 32-bit hosts would build each 64-bit word from two registers.
using FillWord = std::conditional_t<sizeof(void *) == 8, uint64_t, uint32_t>;
constexpr uint32_t kWordBytes = sizeof(FillWord);

void store(uint8_t *dst, FillWord w) { memcpy(dst, &w, sizeof w); }

} // namespace

void fill_pixels(uint8_t *dst, uint32_t n, uint32_t a, uint32_t b, uint32_t bytes) {
    // Three words hold whole pairs of 2- and 3-byte pixels: the run is stored as words of that
    // pattern, then the words and bytes of the rest.
    FillWord w0, w1, w2;
    if (bytes == 2) {
        const uint32_t pair = (a & 0xFFFFu) | b << 16;
        w0 = pair;
        if constexpr (kWordBytes == 8) w0 |= w0 << 32;
        w1 = w2 = w0;
    } else if constexpr (kWordBytes == 8) {
        // Four pairs of six bytes.
        const uint64_t pair = (a & 0xFFFFFFu) | static_cast<uint64_t>(b & 0xFFFFFFu) << 24;
        w0 = pair | pair << 48;
        w1 = pair >> 16 | pair << 32;
        w2 = pair >> 32 | pair << 16;
    } else {
        // Two pairs of six bytes.
        a &= 0xFFFFFFu;
        b &= 0xFFFFFFu;
        w0 = a | b << 24;
        w1 = b >> 8 | a << 16;
        w2 = a >> 16 | b << 8;
    }
    uint32_t left = n * bytes;
    // 24 bytes a turn: the pattern once in 64-bit words, twice in 32-bit ones. Then a last
    // pattern of 32-bit words, since short runs often have one left.
    constexpr uint32_t kTurn = 24, kPatterns = kTurn / (3 * kWordBytes);
    for (; left >= kTurn; left -= kTurn, dst += kTurn) {
        for (uint32_t k = 0; k < kPatterns; ++k) {
            store(dst + 3 * kWordBytes * k, w0);
            store(dst + 3 * kWordBytes * k + kWordBytes, w1);
            store(dst + 3 * kWordBytes * k + 2 * kWordBytes, w2);
        }
    }
    if (kPatterns == 2 && left >= 3 * kWordBytes) {
        store(dst, w0);
        store(dst + kWordBytes, w1);
        store(dst + 2 * kWordBytes, w2);
        left -= 3 * kWordBytes;
        dst += 3 * kWordBytes;
    }
    for (; left >= kWordBytes; left -= kWordBytes, dst += kWordBytes) {
        store(dst, w0);
        const FillWord next = w1;
        w1 = w2;
        w2 = w0;
        w0 = next;
    }
    // Fewer bytes than a word: four, two, then one.
    if (kWordBytes == 8 && left >= 4) {
        const uint32_t low = static_cast<uint32_t>(w0);
        memcpy(dst, &low, sizeof low);
        w0 >>= 16;
        w0 >>= 16;
        dst += 4;
        left -= 4;
    }
    if (left >= 2) {
        const uint16_t low = static_cast<uint16_t>(w0);
        memcpy(dst, &low, sizeof low);
        w0 >>= 16;
        dst += 2;
        left -= 2;
    }
    if (left != 0) *dst = static_cast<uint8_t>(w0);
}

} // namespace bmpdec
