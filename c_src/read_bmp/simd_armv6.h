// SPDX-License-Identifier: MIT
// ARMv6 kernels: the media instructions' 16-bit lanes (uxtab16) for box sums, and halfword
// packing (pkhbt, pkhtb) for pairs of RGB565 pixels. Included only through target.h.
#ifndef BMPDEC_SIMD_ARMV6_H
#define BMPDEC_SIMD_ARMV6_H

#include <arm_acle.h>
#include <stdint.h>

namespace bmpdec::inline armv6 {

struct Armv6Target {
    // Sums of a cell's words, two channels to a register in 16-bit lanes: blue and red in `br`,
    // green in the low lane of `g` (the fourth bytes go to its high lane).
    struct LaneSums {
        uint32_t br = 0, g = 0;
        static LaneSums from(uint32_t br_lanes, uint32_t g_lanes) { return {br_lanes, g_lanes}; }
        void add(uint32_t v) {
            br = __uxtab16(br, v);
            // The rotation folds into the instruction, which the intrinsics cannot express.
            __asm__("uxtab16 %0, %0, %1, ror #8" : "+r"(g) : "r"(v));
        }
        uint32_t br_sum() const { return br; }
        uint32_t g_sum() const { return g; }
        static uint32_t br_lanes(uint32_t v) { return v & 0x00FF00FFu; }
        static uint32_t green_lanes(uint32_t v) { return v >> 8 & 0x00FF00FFu; }
        static uint32_t green_of(uint32_t lanes) { return lanes & 0xFFFFu; }
    };

    // Two 5-5-5 pixels as RGB565: a lane plus its bits 5-15 moves red and green up a bit, the
    // unused top bit's carry falling out of the lane.
    static uint32_t widen555(uint32_t w) { return __uadd16(w, w & 0xFFE0FFE0u); }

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
