#include "pixel_fill.h"

#include <string.h>

namespace bmpdec {
namespace {

void store_word(uint8_t *dst, uint32_t w) { memcpy(dst, &w, sizeof w); }

} // namespace

void fill_pixels(uint8_t *dst, uint32_t n, uint32_t a, uint32_t b, uint32_t bytes)
{
    // Twelve bytes hold whole pairs of 2- and 3-byte pixels: the run is stored as words of that
    // pattern, two patterns a turn, then the words and bytes of the rest.
    uint32_t w0, w1, w2;
    if (bytes == 2) {
        w0 = w1 = w2 = (a & 0xFFFFu) | b << 16;
    } else {
        a &= 0xFFFFFFu;
        b &= 0xFFFFFFu;
        w0 = a | b << 24;
        w1 = b >> 8 | a << 16;
        w2 = a >> 16 | b << 8;
    }
    uint32_t left = n * bytes;
    for (; left >= 24; left -= 24, dst += 24) {
        store_word(dst, w0);
        store_word(dst + 4, w1);
        store_word(dst + 8, w2);
        store_word(dst + 12, w0);
        store_word(dst + 16, w1);
        store_word(dst + 20, w2);
    }
    for (; left >= 4; left -= 4, dst += 4) {
        store_word(dst, w0);
        const uint32_t next = w1;
        w1 = w2;
        w2 = w0;
        w0 = next;
    }
    for (; left != 0; --left, w0 >>= 8) *dst++ = static_cast<uint8_t>(w0);
}

} // namespace bmpdec
