// SPDX-License-Identifier: MIT
// ARMv6 box cells: whole cells of a packed band summed in the 16-bit lanes of the media
// instructions (uxtab16): 8-bit cells a colour word a pixel, 4-bit cells the lane words of whole
// bytes, 1-bit cells from the count of their set bits, 16-bit cells two pixels a word.
// Registers: a cell's two lane sums (blue-red, green) stay in registers until the cell is
// stored, beside the pointers, the tables and the counts. Cost: an 8-bit pixel is a byte load, a
// word load and two uxtab16; a byte of 4-bit pixels a byte load, two word loads and two adds; a
// 1-bit cell one window of its bits and two table look-ups; a word of 16-bit pixels a shift, a
// mask and an add per channel. The list is kernels.h.
// docs/internals.md walks the slots and how to add or replace a kernel.
#ifndef BMPDEC_SIMD_ARMV6_BOX_CELLS_H
#define BMPDEC_SIMD_ARMV6_BOX_CELLS_H

#include "../../lanes.h"
#include "../../pixel_tables.h"

#include <arm_acle.h>
#include <stdint.h>
#include <string.h>

namespace bmpdec::inline armv6 {

// Set bits of each byte, for cells of 1-bit pixels.
struct BitCounts {
    uint8_t of[256];
    constexpr BitCounts() : of() {
        for (uint32_t b = 0; b < 256; ++b) of[b] = static_cast<uint8_t>(__builtin_popcount(b));
    }
};
inline constexpr BitCounts kBitCounts{};

struct Armv6BoxCells {
    // The slots' entries (kernel_slots.h): each takes what the kernels below take and says how
    // much.
    // 8-bit cells of every width but 4, which the portable loop takes as fast with it known.
    static inline __attribute__((always_inline)) uint32_t cells_pal8(const uint8_t *&src,
                                                                     const uint32_t *lut,
                                                                     int32_t *red, int32_t *green,
                                                                     uint32_t whole, uint32_t scale,
                                                                     uint32_t) {
        if (scale == 4) return 0;
        sum_pal8_cells(src, lut, red, green, whole, scale);
        return whole;
    }
    // 16-bit pixels whose channels are all shifted bit fields (the table says so).
    static inline __attribute__((always_inline)) uint32_t cells_rgb16(
        const uint8_t *&src, const uint32_t *lut, int32_t *red, int32_t *green, uint32_t whole,
        uint32_t scale, uint32_t spare) {
        if (lut[kMaskShifts] == 0) return 0;
        return whole - sum_cells_rgb16(src, red, green, whole, scale, spare, lut + kMaskShifts);
    }
    static inline __attribute__((always_inline)) uint32_t pal1_cells(
        const uint8_t *src, uint32_t bytes, uint32_t pos, uint32_t scale, const uint32_t *lut,
        int32_t *red, int32_t *green, uint32_t whole) {
        sum_pal1_cells(src, bytes, pos, scale, lut[0], lut[1], lut + kUnitTable, red, green, whole);
        return whole;
    }
    static inline __attribute__((always_inline)) uint32_t pal4_cells(const uint8_t *src, uint32_t,
                                                                     uint32_t pos, uint32_t scale,
                                                                     const uint32_t *lut,
                                                                     int32_t *red, int32_t *green,
                                                                     uint32_t whole) {
        sum_pal4_cells(src + pos / 2, pos % 2 != 0, lut, lut + kUnitTable, red, green, whole,
                       scale);
        return whole;
    }

    // `whole` cells of 4-bit pixels scale wide (2 to 16) of a packed band, from byte p (from its low
    // pixel when `low`), onto the cells at red and green. A whole byte adds the pair of lane words
    // `units` holds for it, a lone pixel its colour's word through uxtab16.
    static void sum_pal4_cells(const uint8_t *p, bool low, const uint32_t *colours,
                               const uint32_t *units, int32_t *red, int32_t *green, uint32_t whole,
                               uint32_t scale) {
        const uint32_t h = scale / 2;
        const bool odd = scale % 2 != 0;
        // Even widths from a low pixel, which absolute runs of run-length images give.
        if (!odd && low) return sum_pal4_pairs<0, true>(p, units, red, green, whole, h);
        if (scale == 4) return sum_pal4_pairs<2, false>(p, units, red, green, whole, h);
        if (scale == 2) return sum_pal4_pairs<1, false>(p, units, red, green, whole, h);
        uint32_t br, g;
        if (low && whole != 0) {
            // A cell from a low pixel first, so that the rest start at whole bytes.
            open(red, green, br, g);
            add_pixel(colours[*p++ & 0x0Fu], br, g);
            for (uint32_t k = 0; k < h; ++k) add_byte(*p++, units, br, g);
            close(red++, green++, br, g);
            --whole;
        }
        if (odd && whole >= 2) {
            // Two cells a turn, scale bytes: the middle byte's pixels end one and start the next.
            // Each cell's h whole bytes (1 to 8) are the last h of eight steps, jumped into at an
            // address worked out once.
#define BMPDEC_BYTE_STEPS(l)                                                                       \
    l##8 : add_byte(*p++, units, br, g);                                                           \
    l##7 : add_byte(*p++, units, br, g);                                                           \
    l##6 : add_byte(*p++, units, br, g);                                                           \
    l##5 : add_byte(*p++, units, br, g);                                                           \
    l##4 : add_byte(*p++, units, br, g);                                                           \
    l##3 : add_byte(*p++, units, br, g);                                                           \
    l##2 : add_byte(*p++, units, br, g);                                                           \
    l##1 : add_byte(*p++, units, br, g)
            static constexpr void *kFirst[8] = {&&first1, &&first2, &&first3, &&first4,
                                                &&first5, &&first6, &&first7, &&first8};
            static constexpr void *kSecond[8] = {&&second1, &&second2, &&second3, &&second4,
                                                 &&second5, &&second6, &&second7, &&second8};
            void *const first = kFirst[h - 1], *const second = kSecond[h - 1];
            for (; whole >= 2; whole -= 2, red += 2, green += 2) {
                uint32_t middle; // declared before the jumps, which may not pass an initialisation
                open(red, green, br, g);
                goto *first;
                BMPDEC_BYTE_STEPS(first);
                middle = *p++;
                add_pixel(colours[middle >> 4], br, g);
                close(red, green, br, g);
                open(red + 1, green + 1, br, g);
                add_pixel(colours[middle & 0x0Fu], br, g);
                goto *second;
                BMPDEC_BYTE_STEPS(second);
                close(red + 1, green + 1, br, g);
            }
#undef BMPDEC_BYTE_STEPS
        }
        // Even widths, and the last cell of an odd one (which ends with a high pixel), through
        // one small loop.
        for (; whole != 0; --whole, ++red, ++green) {
            open(red, green, br, g);
            for (uint32_t k = 0; k < h; ++k) add_byte(*p++, units, br, g);
            if (odd) add_pixel(colours[*p >> 4], br, g);
            close(red, green, br, g);
        }
    }

    // `whole` cells of 8-bit pixels scale wide (1 to 16) of a packed band from src, each index's
    // colour word through uxtab16, the cell's pixels unrolled by its width.
    static void sum_pal8_cells(const uint8_t *&src, const uint32_t *colours, int32_t *red,
                               int32_t *green, uint32_t whole, uint32_t scale) {
        const uint8_t *p = src;
        for (uint32_t br, g; whole != 0; --whole, ++red, ++green) {
            open(red, green, br, g);
            switch (scale) {
            case 16: add_pixel(colours[*p++], br, g); [[fallthrough]];
            case 15: add_pixel(colours[*p++], br, g); [[fallthrough]];
            case 14: add_pixel(colours[*p++], br, g); [[fallthrough]];
            case 13: add_pixel(colours[*p++], br, g); [[fallthrough]];
            case 12: add_pixel(colours[*p++], br, g); [[fallthrough]];
            case 11: add_pixel(colours[*p++], br, g); [[fallthrough]];
            case 10: add_pixel(colours[*p++], br, g); [[fallthrough]];
            case 9: add_pixel(colours[*p++], br, g); [[fallthrough]];
            case 8: add_pixel(colours[*p++], br, g); [[fallthrough]];
            case 7: add_pixel(colours[*p++], br, g); [[fallthrough]];
            case 6: add_pixel(colours[*p++], br, g); [[fallthrough]];
            case 5: add_pixel(colours[*p++], br, g); [[fallthrough]];
            case 4: add_pixel(colours[*p++], br, g); [[fallthrough]];
            case 3: add_pixel(colours[*p++], br, g); [[fallthrough]];
            case 2: add_pixel(colours[*p++], br, g); [[fallthrough]];
            default: add_pixel(colours[*p++], br, g); break;
            }
            close(red, green, br, g);
        }
        src = p;
    }

    // `whole` cells of 1-bit pixels scale wide (2 to 16) of a packed band from pixel pos of the
    // `bytes` bytes at src, colours c0 and c1 (box words): a cell of n set bits sums to
    // scale * c0 + n * (c1 - c0), lane by lane, whatever the wrap of the difference, since the sum
    // itself fits. Cells of four from a whole byte go by their nibbles' lane words; any other is
    // a window of its bits, loaded 4 bytes at a time while its first byte has three after it.
    static void sum_pal1_cells(const uint8_t *src, uint32_t bytes, uint32_t pos, uint32_t scale,
                               uint32_t c0, uint32_t c1, const uint32_t *units, int32_t *red,
                               int32_t *green, uint32_t whole) {
        // Boxes four pixels wide from a whole byte: each nibble's lane words from `units`.
        if (pos % 8 == 0 && scale == 4)
            return sum_pal1_nibbles(src + pos / 8, units, red, green, whole);
        const uint32_t br0 = Armv6LaneSums::br_lanes(c0), g0 = Armv6LaneSums::green_lanes(c0);
        const Colours1 k{br0 * scale, g0 * scale, Armv6LaneSums::br_lanes(c1) - br0,
                         Armv6LaneSums::green_lanes(c1) - g0};
        // Cells from pixel wide_end on start in one of the last three bytes.
        const uint32_t wide_end = bytes > 3 ? 8 * (bytes - 3) : 0;
        const uint32_t drop = 32 - scale;
        uint32_t wide = pos < wide_end ? (wide_end - pos + scale - 1) / scale : 0;
        if (wide > whole) wide = whole;
        whole -= wide;
        for (; wide != 0; --wide, pos += scale, ++red, ++green) {
            uint32_t w;
            memcpy(&w, src + pos / 8, sizeof w);
            k.add(red, green, count16(__builtin_bswap32(w) << (pos % 8) >> drop));
        }
        for (; whole != 0; --whole, pos += scale, ++red, ++green) {
            uint32_t window = 0;
            for (uint32_t b = pos / 8, i = 0; b + i <= (pos + scale - 1) / 8; ++i)
                window |= static_cast<uint32_t>(src[b + i]) << (24 - 8 * i);
            k.add(red, green, count16(window << (pos % 8) >> drop));
        }
    }

    // `whole` cells of 16-bit pixels scale wide (2 to 16) of a packed band whose channels are all
    // shifted bit fields (`shifts`: a flag, then blue, green and red each as mask, shift down,
    // shift up), two pixels a word: each channel's field of both is masked into the word's two
    // lanes and summed there, and only the cell's sums are folded and shifted up, since a
    // channel is its field shifted. Odd widths go two cells a turn, the middle word split
    // between them. Returns the cells left: all of them for masks other than 5-5-5 and 5-6-5.
    static uint32_t sum_cells_rgb16(const uint8_t *&src, int32_t *red, int32_t *green,
                                    uint32_t whole, uint32_t scale, uint32_t,
                                    const uint32_t *shifts) {
        // The usual masks (5-5-5, 5-6-5), whose fields are nearly all constants, which keeps
        // every sum in a register; other masks are left to the table.
        const Fields16 f(shifts);
        if (!f.usual()) return whole;
        sum_cells16(src, red, green, whole, scale, FieldsUsual{f.mask[1], f.down[2], f.up[1]});
        return 0;
    }

private:
    // A cell of a packed band in registers, from what the band holds so far, and back.
    static inline __attribute__((always_inline)) void open(const int32_t *red, const int32_t *green,
                                                           uint32_t &br, uint32_t &g) {
        br = static_cast<uint32_t>(*red);
        g = static_cast<uint32_t>(*green);
    }
    static inline __attribute__((always_inline)) void close(int32_t *red, int32_t *green,
                                                            uint32_t br, uint32_t g) {
        *red = static_cast<int32_t>(br);
        *green = static_cast<int32_t>(g);
    }
    static inline __attribute__((always_inline)) void add_pixel(uint32_t word, uint32_t &br,
                                                                uint32_t &g) {
        br = __uxtab16(br, word);
        __asm__("uxtab16 %0, %0, %1, ror #8" : "+r"(g) : "r"(word));
    }
    // The lane words of byte b, from the 256 pairs at units: two loads that scale the index
    // themselves, which the compiler builds as an add and a load for the second word.
    static inline __attribute__((always_inline)) void add_byte(uint32_t b, const uint32_t *units,
                                                               uint32_t &br, uint32_t &g) {
        uint32_t x, y;
        __asm__("ldr %[x], [%[u], %[b], lsl #3]\n\t"
                "ldr %[y], [%[u4], %[b], lsl #3]"
                : [x] "=&r"(x), [y] "=r"(y)
                : [u] "r"(units), [u4] "r"(units + 1), [b] "r"(b),
                  "m"(*reinterpret_cast<const uint32_t(*)[512]>(units)));
        br += x;
        g += y;
    }

    // Cells of four 1-bit pixels, two a byte, from the lane words of their nibbles.
    static void sum_pal1_nibbles(const uint8_t *p, const uint32_t *units, int32_t *red,
                                 int32_t *green, uint32_t whole) {
        uint32_t br, g;
        for (; whole >= 2; whole -= 2, red += 2, green += 2) {
            const uint32_t b = *p++;
            open(red, green, br, g);
            add_byte(b >> 4, units, br, g);
            close(red, green, br, g);
            open(red + 1, green + 1, br, g);
            add_byte(b & 0x0Fu, units, br, g);
            close(red + 1, green + 1, br, g);
        }
        if (whole != 0) {
            open(red, green, br, g);
            add_byte(*p >> 4, units, br, g);
            close(red, green, br, g);
        }
    }

    // Cells of 4-bit pixels of h bytes each (H where it is not 0) from byte p, four cells a turn
    // where H is known. From the low pixel of p when `Low`: each cell then takes the low pixel of
    // a byte, h - 1 bytes and the high pixel of the next byte, and its two lone pixels add the
    // lanes of the byte they make together, which costs no more than a whole byte.
    template <uint32_t H, bool Low>
    static void sum_pal4_pairs(const uint8_t *p, const uint32_t *units, int32_t *red,
                               int32_t *green, uint32_t whole, uint32_t h) {
        const uint32_t bytes = H != 0 ? H : h;
        uint32_t br, g, lo = Low ? *p++ & 0x0Fu : 0;
        auto cell = [&](int32_t *r, int32_t *gr) __attribute__((always_inline)) {
            open(r, gr, br, g);
            if constexpr (Low) {
                for (const uint8_t *const end = p + bytes - 1; p != end;)
                    add_byte(*p++, units, br, g);
                const uint32_t last = *p++;
                add_byte((last & 0xF0u) | lo, units, br, g);
                lo = last & 0x0Fu;
            } else {
#pragma GCC unroll 2
                for (uint32_t i = 0; i < bytes; ++i) add_byte(*p++, units, br, g);
            }
            close(r, gr, br, g);
        };
        if constexpr (H != 0 && !Low) {
            for (; whole >= 4; whole -= 4, red += 4, green += 4) {
#pragma GCC unroll 4
                for (uint32_t k = 0; k < 4; ++k) cell(red + k, green + k);
            }
        }
        for (; whole != 0; --whole, ++red, ++green) cell(red, green);
    }

    template <class F>
    __attribute__((noinline)) static void sum_cells16(const uint8_t *&src, int32_t *red,
                                                      int32_t *green, uint32_t whole,
                                                      uint32_t scale, const F &fields) {
        // Copies, which the stores to the planes cannot change.
        const F f = fields;
        const uint8_t *p = src;
        const uint32_t words = scale / 2;
        if (scale == 4) {
            // Boxes four pixels wide, the common case for photographs, with the width known.
            for (; whole != 0; --whole, ++red, ++green, p += 8) {
                Lanes16<F> l{};
                l.add(f, load_word(p));
                l.add(f, load_word(p + 4));
                l.store(f, red, green);
            }
        } else if (scale % 2 == 0) {
            for (; whole != 0; --whole, ++red, ++green) {
                Lanes16<F> l{};
                for (uint32_t k = 0; k < words; ++k, p += 4) l.add(f, load_word(p));
                l.store(f, red, green);
            }
        } else {
            // Two cells a turn, the middle word's pixels ending one and starting the next; each
            // cell's whole words (1 to 7) are the last of seven steps, jumped into at an address
            // worked out once.
#define BMPDEC_WORD_STEPS(l, lanes)                                                                \
    l##7 : lanes.add(f, load_word(p)), p += 4;                                                     \
    l##6 : lanes.add(f, load_word(p)), p += 4;                                                     \
    l##5 : lanes.add(f, load_word(p)), p += 4;                                                     \
    l##4 : lanes.add(f, load_word(p)), p += 4;                                                     \
    l##3 : lanes.add(f, load_word(p)), p += 4;                                                     \
    l##2 : lanes.add(f, load_word(p)), p += 4;                                                     \
    l##1 : lanes.add(f, load_word(p)), p += 4
            static constexpr void *kFirst[7] = {&&first1, &&first2, &&first3, &&first4,
                                                &&first5, &&first6, &&first7};
            static constexpr void *kSecond[7] = {&&second1, &&second2, &&second3, &&second4,
                                                 &&second5, &&second6, &&second7};
            void *const first = kFirst[words - 1], *const second = kSecond[words - 1];
            for (; whole >= 2; whole -= 2, red += 2, green += 2) {
                // Both set before the jumps, which the compiler takes as reaching either cell's.
                Lanes16<F> l{}, m{};
                uint32_t middle; // declared before the jumps, which may not pass an initialisation
                goto *first;
                BMPDEC_WORD_STEPS(first, l);
                middle = load_word(p);
                p += 4;
                l.add(f, middle & 0xFFFFu);
                l.store(f, red, green);
                m.add(f, middle >> 16);
                goto *second;
                BMPDEC_WORD_STEPS(second, m);
                m.store(f, red + 1, green + 1);
            }
#undef BMPDEC_WORD_STEPS
            if (whole != 0) {
                Lanes16<F> l{};
                for (uint32_t k = 0; k < words; ++k, p += 4) l.add(f, load_word(p));
                uint16_t last;
                memcpy(&last, p, sizeof last);
                p += 2;
                l.add(f, last);
                l.store(f, red, green);
            }
        }
        src = p;
    }

    static uint32_t load_word(const uint8_t *p) {
        uint32_t w;
        memcpy(&w, p, sizeof w);
        return w;
    }
    // A 16-bit image's channels as fields: each one's mask once shifted down, in both lanes.
    struct Fields16 {
        uint32_t mask[3], down[3], up[3]; // blue, green, red
        // 5-bit blue at bit 0 and red above green, whose field starts at bit 5: 5-5-5 or 5-6-5.
        bool usual() const {
            return mask[0] == 0x001F001Fu && down[0] == 0 && up[0] == 3 && mask[2] == 0x001F001Fu &&
                   up[2] == 3 && down[1] == 5 &&
                   ((mask[1] == 0x001F001Fu && up[1] == 3 && down[2] == 10) ||
                    (mask[1] == 0x003F003Fu && up[1] == 2 && down[2] == 11));
        }
        explicit Fields16(const uint32_t *shifts) {
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t *channel = shifts + 1 + 3 * c;
                const uint32_t m = channel[0] >> channel[1];
                mask[c] = m | m << 16;
                down[c] = channel[1];
                up[c] = channel[2];
            }
        }
    };
    // The fields of the usual masks: blue's and red's width and blue's place fixed.
    struct FieldsUsual {
        uint32_t green_mask, red_down, green_up;
        uint32_t mask_of(uint32_t c) const { return c == 1 ? green_mask : 0x001F001Fu; }
        uint32_t down_of(uint32_t c) const { return c == 0 ? 0 : c == 1 ? 5 : red_down; }
        uint32_t up_of(uint32_t c) const { return c == 1 ? green_up : 3; }
    };
    // A cell's fields summed in the two lanes of a word per channel (at most 8 words of fields
    // of at most 8 bits: no lane carries).
    template <class F> struct Lanes16 {
        uint32_t sum[3];
        void add(const F &f, uint32_t w) {
#pragma GCC unroll 3
            for (uint32_t c = 0; c < 3; ++c) sum[c] += w >> f.down_of(c) & f.mask_of(c);
        }
        // Both lanes of each channel folded and shifted up into its lane of the planes.
        void store(const F &f, int32_t *red, int32_t *green) const {
            const uint32_t b = (sum[0] + (sum[0] >> 16)) & 0xFFFFu;
            const uint32_t g = (sum[1] + (sum[1] >> 16)) & 0xFFFFu;
            const uint32_t r = (sum[2] + (sum[2] >> 16)) & 0xFFFFu;
            *red = static_cast<int32_t>(static_cast<uint32_t>(*red) + (b << f.up_of(0)) +
                                        (r << (16 + f.up_of(2))));
            *green = static_cast<int32_t>(static_cast<uint32_t>(*green) + (g << f.up_of(1)));
        }
    };

    // The lanes a cell of 1-bit pixels adds: its scale pixels of colour 0, and per set bit the
    // difference of colour 1's lanes from colour 0's.
    struct Colours1 {
        uint32_t br_base, g_base, br_step, g_step;
        void add(int32_t *red, int32_t *green, uint32_t n) const {
            *red = static_cast<int32_t>(static_cast<uint32_t>(*red) + br_base + n * br_step);
            *green = static_cast<int32_t>(static_cast<uint32_t>(*green) + g_base + n * g_step);
        }
    };
    // Set bits of the low 16 bits of v (no bit above them is set).
    static uint32_t count16(uint32_t v) { return kBitCounts.of[v & 0xFFu] + kBitCounts.of[v >> 8]; }
};

} // namespace bmpdec::inline armv6

#endif
