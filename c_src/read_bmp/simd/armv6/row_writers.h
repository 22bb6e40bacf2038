// SPDX-License-Identifier: MIT
// ARMv6 row writers: a packed band averaged straight into RGB565 pixels, or dithered into them
// phase by phase of its columns, 5-5-5 pixels widened to RGB565 by a lane add
// (uadd16), 5-5-5 and 5-6-5 pixels to RGB888 four at a time, and pairs of RGB565 pixels packed
// from two box words by halfword packing (pkhbt, pkhtb).
// Registers: rgb888_from555 pins r4-r9 for its six-word stm, with four scratch registers beside
// them, rgb888_from565 r4-r6 with six; the others need a handful. Cost: a band's pixel is two
// loads, five instructions and a halfword store; a dithered one eleven and a store; two 5-5-5 pixels to RGB565 two instructions;
// four to RGB888 seventeen and a share of an stm; a pair of RGB565 pixels eight. The list is
// kernels.h.
// docs/internals.md walks the slots and how to add or replace a kernel.
#ifndef BMPDEC_SIMD_ARMV6_ROW_WRITERS_H
#define BMPDEC_SIMD_ARMV6_ROW_WRITERS_H

#include "../../kernel_slots.h"
#include "../../pixel_formats.h"

#include <arm_acle.h>
#include <stdint.h>
#include <string.h>
#include <type_traits>

namespace bmpdec::inline armv6 {

struct Armv6RowWriters {
    // A packed band's cells (blue and red lanes at red, green lanes at green) as RGB565 pixels,
    // each channel's sum shifted down by `shift` (2 to 8): every field is cut straight from the
    // lanes by one shift, the other lane's bits falling outside it, since each sum is below
    // 256 << shift.
    static void write_rgb565_shifted(const int32_t *red, const int32_t *green, uint32_t cells,
                                     uint32_t shift, uint8_t *row) {
        const uint32_t red_shift = 8 + shift, green_rotate = (shift - 3) & 31u,
                       blue_shift = shift + 3;
        const uint32_t red_field = 0xF800u, green_field = 0x07E0u;
        for (; cells != 0; --cells) {
            uint32_t br = static_cast<uint32_t>(*red++), g = static_cast<uint32_t>(*green++), px;
            __asm__("and %[px], %[rf], %[br], lsr %[rs]\n\t"
                    "and %[g], %[gf], %[g], ror %[gs]\n\t"
                    "uxth %[br], %[br]\n\t"
                    "orr %[px], %[px], %[g]\n\t"
                    "orr %[px], %[px], %[br], lsr %[bs]"
                    : [px] "=&r"(px), [br] "+r"(br), [g] "+r"(g)
                    : [rf] "r"(red_field), [gf] "r"(green_field), [rs] "r"(red_shift),
                      [gs] "r"(green_rotate), [bs] "r"(blue_shift));
            const uint16_t out = static_cast<uint16_t>(px);
            memcpy(row, &out, sizeof out);
            row += 2;
        }
    }
    static inline __attribute__((always_inline)) uint32_t write_band_rgb565(
        const int32_t *red, const int32_t *green, uint32_t cells, uint32_t shift, uint8_t *row) {
        write_rgb565_shifted(red, green, cells, shift, row);
        return cells;
    }

    // A packed band's cells of boxes 2^Shift pixels as dithered RGB565 pixels, column
    // phase by phase: the cells of a phase, eight apart, share their tables (kernel_slots.h), so
    // a cell is two loads, three adds that round its sums to the nearest and part them, three
    // table loads, the pixel's two ors and a store; takes the whole groups of 8.
    template <uint32_t Shift>
    static uint32_t dither_phases(const int32_t *red, const int32_t *green, uint32_t cells,
                                  const kernel_slots::DitherColumn *columns, uint8_t *row) {
        const uint32_t groups = cells / 8, half = 1u << (Shift - 1);
        if (groups == 0) return 0;
        // A phase a turn: unrolled, the loop would outgrow the code budget.
#pragma GCC unroll 1
        for (uint32_t phase = 0; phase < 8; ++phase) {
            const int32_t *r = red + phase, *g = green + phase;
            uint8_t *out = row + 2 * phase;
            const uint8_t *const red_blue = columns[phase].red_blue;
            const uint8_t *const greens = columns[phase].green;
            uint32_t n = groups, br, gr, x;
            // Volatile: the stores are the point, and the pointers it moves are not read after.
            __asm__ volatile("1:\n\t"
                             "ldr %[br], [%[r]], #32\n\t"
                             "ldr %[g], [%[gp]], #32\n\t"
                             "add %[x], %[br], %[h], lsl #16\n\t"
                             "uxtah %[br], %[h], %[br]\n\t"
                             "uxtah %[g], %[h], %[g]\n\t"
                             "ldrb %[x], [%[rb], %[x], lsr %[rs]]\n\t"
                             "ldrb %[br], [%[rb], %[br], lsr %[s]]\n\t"
                             "ldrb %[g], [%[gt], %[g], lsr %[s]]\n\t"
                             "orr %[br], %[br], %[g], lsl #5\n\t"
                             "orr %[br], %[br], %[x], lsl #11\n\t"
                             "strh %[br], [%[out]], #16\n\t"
                             "subs %[n], %[n], #1\n\t"
                             "bne 1b"
                             : [r] "+r"(r), [gp] "+r"(g), [out] "+r"(out), [n] "+r"(n),
                               [br] "=&r"(br), [g] "=&r"(gr), [x] "=&r"(x)
                             : [h] "r"(half), [rb] "r"(red_blue), [gt] "r"(greens),
                               [s] "i"(Shift), [rs] "i"(16 + Shift)
                             : "cc", "memory");
        }
        return 8 * groups;
    }
    // RGB565 bands of boxes 4 pixels wide, the case whose cost bound needs it; other formats and
    // widths are left to the portable loop, as a second copy would outgrow the text limit.
    template <class F>
    static uint32_t dither_band(const int32_t *red, const int32_t *green, uint32_t cells,
                                uint32_t shift, const kernel_slots::DitherColumn *columns,
                                uint8_t *row) {
        if constexpr (std::is_same_v<F, Rgb565>) {
            if (shift == 4) return dither_phases<4>(red, green, cells, columns, row);
        }
        return 0;
    }

// Four 16-bit pixels from %[src] (which moves on 8 bytes) as the RGB888 words w0 w1 w2, with
// %[a], %[b], %[g] and `l` as scratch (l may be w2, which is written last), %[m] 0x00F800F8 and
// `gm` green's mask (0x00F800F8 for 5-5-5, 0x00FC00FC for 5-6-5). Green's field ends `gs` bits
// above its byte's top, red's `rs` bits, `rr` the rotation that brings the second word's red
// fields to its bytes 0 and 2. Bytes of the words at each step are given from the lowest; pixels
// 0 and 1 come from the first source word, 2 and 3 from the second.
#define BMPDEC_RGB888_QUAD(gm, gs, rs, rr, l, w0, w1, w2)                                          \
    "ldr %[a], [%[src]], #8\n\t"                                                                 \
    "and %[g], " gm ", %[a], lsr #" gs "\n\t"  /* g0 . g1 . */                                   \
    "and " l ", %[m], %[a], lsl #3\n\t"        /* b0 . b1 . */                                   \
    "and %[a], %[m], %[a], lsr #" rs "\n\t"    /* r0 . r1 . */                                   \
    "orr " w0 ", %[a], %[g], lsl #8\n\t"       /* r0 g0 r1 g1 */                                 \
    "orr %[a], %[a], " l ", lsl #8\n\t"        /* r0 b0 r1 b1 */                                 \
    "orr %[g], %[g], " l ", lsl #8\n\t"        /* g0 b0 g1 b1 */                                 \
    "pkhbt " w0 ", " w0 ", %[a], lsl #8\n\t"   /* r0 g0 b0 r1 */                                 \
    "ldr %[b], [%[src], #-4]\n\t"                                                                \
    "and %[a], " gm ", %[b], lsr #" gs "\n\t"  /* g2 . g3 . */                                   \
    "and " l ", %[m], %[b], lsl #3\n\t"        /* b2 . b3 . */                                   \
    "and %[b], %[m], %[b], ror #" rr "\n\t"    /* r3 . r2 . */                                   \
    "orr " w1 ", %[b], %[a], ror #8\n\t"       /* r3 g3 r2 g2 */                                 \
    "pkhtb " w1 ", " w1 ", %[g], asr #16\n\t"  /* g1 b1 r2 g2 */                                 \
    "orr %[a], %[a], " l ", lsl #8\n\t"        /* g2 b2 g3 b3 */                                 \
    "orr " w2 ", " l ", %[b], ror #24\n\t"     /* b2 r3 b3 r2 */                                 \
    "pkhbt " w2 ", " w2 ", %[a]\n\t"           /* b2 r3 g3 b3 */
#define BMPDEC_RGB888_QUAD555(l, w0, w1, w2)                                                       \
    BMPDEC_RGB888_QUAD("%[m]", "2", "7", "23", l, w0, w1, w2)
#define BMPDEC_RGB888_QUAD565(l, w0, w1, w2)                                                       \
    BMPDEC_RGB888_QUAD("%[gm]", "3", "8", "24", l, w0, w1, w2)
    // `quads` groups of four 5-5-5 pixels (8 bytes) as RGB888 (12 bytes), to a word-aligned dst,
    // two groups a turn, their six words stored by one stm. Each channel of a word's two pixels
    // is cut into bytes 0 and 2 by one masked shift (red of the second word with the pixels
    // swapped); pairs of those, joined by a shifted orr, hold each output halfword somewhere, and
    // one pkhbt or pkhtb picks two halfwords into each output word.
    static void rgb888_quads(const uint8_t *src, uint8_t *dst, uint32_t quads) {
        // stm stores its registers in their numbers' order, so the outputs are pinned.
        register uint32_t w0 asm("r4"), w1 asm("r5"), w2 asm("r6"), w3 asm("r7"), w4 asm("r8"),
            w5 asm("r9");
        uint32_t a, b, g;
        const uint32_t m = 0x00F800F8u;
        // Volatile: the stores are the point, and the pointers it moves are not read after.
        for (const uint8_t *const end = dst + 24 * (quads / 2); dst != end;)
            __asm__ volatile(BMPDEC_RGB888_QUAD555("%[w5]", "%[w0]", "%[w1]", "%[w2]")
                             BMPDEC_RGB888_QUAD555("%[w5]", "%[w3]", "%[w4]", "%[w5]")
                             "stmia %[dst]!, {%[w0], %[w1], %[w2], %[w3], %[w4], %[w5]}"
                             : [src] "+r"(src), [dst] "+r"(dst), [a] "=&r"(a), [b] "=&r"(b),
                               [g] "=&r"(g), [w0] "=&r"(w0), [w1] "=&r"(w1), [w2] "=&r"(w2),
                               [w3] "=&r"(w3), [w4] "=&r"(w4), [w5] "=&r"(w5)
                             : [m] "r"(m)
                             : "memory");
        if (quads % 2 != 0)
            __asm__ volatile(BMPDEC_RGB888_QUAD555("%[w3]", "%[w0]", "%[w1]", "%[w2]")
                             "stmia %[dst]!, {%[w0], %[w1], %[w2]}"
                             : [src] "+r"(src), [dst] "+r"(dst), [a] "=&r"(a), [b] "=&r"(b),
                               [g] "=&r"(g), [w0] "=&r"(w0), [w1] "=&r"(w1), [w2] "=&r"(w2),
                               [w3] "=&r"(w3)
                             : [m] "r"(m)
                             : "memory");
    }

    // The same for 5-6-5 pixels, whose green takes a mask of its own: one register more, so
    // each group's three words go by an stm of their own, two groups a turn.
    static void rgb888_quads565(const uint8_t *src, uint8_t *dst, uint32_t quads) {
        for (const uint8_t *const end = dst + 24 * (quads / 2); dst != end;) {
            rgb888_quad565(src, dst);
            rgb888_quad565(src, dst);
        }
        if (quads % 2 != 0) rgb888_quad565(src, dst);
    }
    static inline __attribute__((always_inline)) void rgb888_quad565(const uint8_t *&src,
                                                                     uint8_t *&dst) {
        register uint32_t w0 asm("r4"), w1 asm("r5"), w2 asm("r6");
        uint32_t a, b, g, l;
        const uint32_t m = 0x00F800F8u, gm = 0x00FC00FCu;
        __asm__ volatile(BMPDEC_RGB888_QUAD565("%[l]", "%[w0]", "%[w1]", "%[w2]")
                         "stmia %[dst]!, {%[w0], %[w1], %[w2]}"
                         : [src] "+r"(src), [dst] "+r"(dst), [a] "=&r"(a), [b] "=&r"(b),
                           [g] "=&r"(g), [l] "=&r"(l), [w0] "=&r"(w0), [w1] "=&r"(w1),
                           [w2] "=&r"(w2)
                         : [m] "r"(m), [gm] "r"(gm)
                         : "memory");
    }

#undef BMPDEC_RGB888_QUAD555
#undef BMPDEC_RGB888_QUAD565
#undef BMPDEC_RGB888_QUAD

    // The whole groups of four of npix 5-5-5 or 5-6-5 pixels, to a word-aligned dst.
    static inline __attribute__((always_inline)) uint32_t rgb888_from555(const uint8_t *&src,
                                                                         uint8_t *&dst,
                                                                         uint32_t npix) {
        const uint32_t quads = npix / 4;
        rgb888_quads(src, dst, quads);
        src += 8 * quads;
        dst += 12 * quads;
        return 4 * quads;
    }
    static inline __attribute__((always_inline)) uint32_t rgb888_from565(const uint8_t *&src,
                                                                         uint8_t *&dst,
                                                                         uint32_t npix) {
        const uint32_t quads = npix / 4;
        rgb888_quads565(src, dst, quads);
        src += 8 * quads;
        dst += 12 * quads;
        return 4 * quads;
    }

    // Two 5-5-5 pixels as RGB565: a lane plus its bits 5-15 moves red and green up a bit, the
    // unused top bit's carry falling out of the lane.
    static uint32_t widen555(uint32_t w) { return __uadd16(w, w & 0xFFE0FFE0u); }
    // 5-5-5 pixels as RGB565 eight at a time, four words a turn, a word two steps; leaves the
    // rest (fewer than 8).
    static inline __attribute__((always_inline)) uint32_t rgb565_from555(const uint8_t *&src,
                                                                         uint8_t *&dst,
                                                                         uint32_t npix) {
        uint32_t n = npix;
        auto word = [&](uint32_t k) {
            uint32_t w;
            memcpy(&w, src + 4 * k, sizeof w);
            w = widen555(w);
            memcpy(dst + 4 * k, &w, sizeof w);
        };
        for (; n >= 8; n -= 8, src += 16, dst += 16) {
            word(0);
            word(1);
            word(2);
            word(3);
        }
        return npix - n;
    }

    // Two RGB565 pixels from two blue, green, red words, the first in the low half. Blue and red
    // of each are built in the top half of a register (the shifts fold into the operands), pkhtb
    // joins the halves, and both greens are cut from one pkhbt of the two words.
    static uint32_t pack_rgb565_pair(uint32_t a, uint32_t b) {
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
    }
};

} // namespace bmpdec::inline armv6

#endif
