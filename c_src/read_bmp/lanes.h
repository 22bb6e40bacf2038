// SPDX-License-Identifier: MIT
// The lane layout of a packed band, in one place. Box words carry blue in bits 0-7, green 8-15,
// red 16-23 (and a 32-bit pixel's fourth byte in 24-31). While a band of scale up to
// Box::kMaxPackedScale is summed, a whole band's sums fit 16-bit lanes: the red plane's cell holds
// blue in its low lane and red in its high lane, and the green plane's cell holds green, where
// each target's LaneSums puts it (green_lanes, green_of). At the band's end the lanes are spread
// into the three planes, or averaged straight into the row.
#ifndef BMPDEC_LANES_H
#define BMPDEC_LANES_H

#include "build_settings.h"

#include <stdint.h>

#if BMPDEC_TARGET == BMPDEC_TARGET_ARMV6
#include <arm_acle.h>
#endif

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

// Sums of a cell's words, two channels to a register in 16-bit lanes: blue and red in `br`, and
// whole words beside them, what they hold beyond blue and red below the fourth bytes' sum being
// green (at most 256 * 255 << 8, under 2^24): the green plane holds green in bits 8-23.
struct PortableLaneSums {
    uint32_t br = 0, all = 0;
    static PortableLaneSums from(uint32_t br_lanes, uint32_t g_lanes) {
        return {br_lanes, br_lanes + g_lanes};
    }
    void add(uint32_t v) {
        br += br_lanes(v);
        all += v;
    }
    uint32_t br_sum() const { return br; }
    uint32_t g_sum() const { return (all - br) & 0x00FFFFFFu; }
    static uint32_t br_lanes(uint32_t v) { return v & 0x00FF00FFu; }
    static uint32_t green_lanes(uint32_t v) { return v & 0x0000FF00u; } // green in bits 8-23
    static uint32_t green_of(uint32_t lanes) { return lanes >> 8; }
};

#if BMPDEC_TARGET == BMPDEC_TARGET_ARMV6
// Sums of a cell's words, two channels to a register in 16-bit lanes: blue and red in `br`,
// green in the low lane of `g` (the fourth bytes go to its high lane).
struct Armv6LaneSums {
    uint32_t br = 0, g = 0;
    static Armv6LaneSums from(uint32_t br_lanes, uint32_t g_lanes) { return {br_lanes, g_lanes}; }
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
#endif

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
