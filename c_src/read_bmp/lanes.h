// SPDX-License-Identifier: MIT
// The lane layout of a packed band, in one place. Box words carry blue in bits 0-7, green 8-15,
// red 16-23 (and a 32-bit pixel's fourth byte in 24-31). While a band of scale up to
// Box::kMaxPackedScale is summed, a whole band's sums fit 16-bit lanes: the red plane's cell holds
// blue in its low lane and red in its high lane, and the green plane's cell holds green, where
// each target's LaneSums puts it (green_lanes, green_of). At the band's end the lanes are spread
// into the three planes, or averaged straight into the row. docs/internals.md draws the lanes.
#ifndef BMPDEC_LANES_H
#define BMPDEC_LANES_H

#include "build_settings.h"

#include <stdint.h>
#include <string.h>

#if BMPDEC_TARGET == BMPDEC_TARGET_ARMV6
#include <arm_acle.h>
#endif

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

// The masks of a box word's lanes: blue and red in the low bytes of the two 16-bit lanes, and
// green's byte; and green as a sum of whole words holds it, in bits 8-23.
// The widest cell a packed band holds: 16 * 16 * 255 fits a 16-bit lane.
inline constexpr uint32_t kMaxPackedScale = 16;

inline constexpr uint32_t kBlueRedLanes = 0x00FF00FFu;
inline constexpr uint32_t kGreenByte = 0x0000FF00u;
inline constexpr uint32_t kGreenOfWordSums = 0x00FFFF00u;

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
    static uint32_t br_lanes(uint32_t v) { return v & kBlueRedLanes; }
    static uint32_t green_lanes(uint32_t v) { return v & kGreenByte; } // green in bits 8-23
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
    static uint32_t br_lanes(uint32_t v) { return v & kBlueRedLanes; }
    static uint32_t green_lanes(uint32_t v) { return v >> 8 & kBlueRedLanes; }
    static uint32_t green_of(uint32_t lanes) { return lanes & 0xFFFFu; }
};
using LaneSums = Armv6LaneSums;
#else
using LaneSums = PortableLaneSums;
#endif

// Sums of lanes read from a table as pairs of words (blue and red, green): one 64-bit add per
// pair where the host has 64-bit adds.
struct UnitSums {
    uint64_t lanes = 0; // blue and red lanes low, green lanes high
    static UnitSums from(uint32_t br_lanes, uint32_t g_lanes) {
        return {br_lanes | static_cast<uint64_t>(g_lanes) << 32};
    }
    void add(const uint32_t *pair) {
        uint64_t v;
        memcpy(&v, pair, sizeof v);
        lanes += v;
    }
    uint32_t br_sum() const { return static_cast<uint32_t>(lanes); }
    uint32_t g_sum() const { return static_cast<uint32_t>(lanes >> 32); }
};

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
