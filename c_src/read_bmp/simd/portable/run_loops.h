// SPDX-License-Identifier: MIT
// Portable run-length loops: the kernels every target's list names where the target has none of
// its own. Runs of one colour from run-length codes, into a packed band's cells (a PackedRuns
// holds the band's position in registers) or written into a row as 2-byte pixels. Always inlined
// where they are the target's kernel, so that a slot costs no call where the portable loop
// serves. The list is kernels.h.
// docs/internals.md walks the slots and how to add or replace a kernel.
#ifndef BMPDEC_SIMD_PORTABLE_RUN_LOOPS_H
#define BMPDEC_SIMD_PORTABLE_RUN_LOOPS_H

#include "../../build_settings.h"
#include "../../kernel_slots.h"
#include "../../lanes.h"
#include "../../pixel_fill.h"

#include <stdint.h>

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

// A packed band's position held in registers while many runs go in: stores to the planes could
// otherwise change a Box's fields, which the compiler would then read again.
// Where adds cannot take a memory operand, what the current cell's pixels since its last store
// add to it (pending_br, pending_g) is held until the cell is full (or flush()): a run inside a
// cell then touches no memory.
struct PackedRuns : kernel_slots::RunCells {

    // `take` pixels (at least 1, no more than the row can still take) of one word, as a Box
    // takes words: the rest of a started cell, whole cells (four a turn), then the start of the
    // last one.
    void add(uint32_t v, uint32_t take) {
        const uint32_t width = scale, br = LaneSums::br_lanes(v), g = LaneSums::green_lanes(v);
        int32_t *r_cell = red, *g_cell = green;
        if constexpr (BMPDEC_ADDS_TO_MEMORY) {
            if (in_cell != 0) {
                const uint32_t head = take < width - in_cell ? take : width - in_cell;
                add_to(r_cell, br * head);
                add_to(g_cell, g * head);
                take -= head;
                in_cell += head;
                if (in_cell != width) return; // the run ended inside the cell
                in_cell = 0;
                ++r_cell;
                ++g_cell;
            }
            whole_cells(r_cell, g_cell, br, g, take);
            if (take != 0) {
                add_to(r_cell, br * take);
                add_to(g_cell, g * take);
                in_cell = take;
            }
        } else {
            const uint32_t room = width - in_cell;
            if (take < room) { // the run ends inside the cell
                pending_br += br * take;
                pending_g += g * take;
                in_cell += take;
                return;
            }
            add_to(r_cell++, pending_br + br * room);
            add_to(g_cell++, pending_g + g * room);
            take -= room;
            whole_cells(r_cell, g_cell, br, g, take);
            pending_br = br * take;
            pending_g = g * take;
            in_cell = take;
        }
        red = r_cell;
        green = g_cell;
    }

    // Stores what the current cell holds back.
    void flush() {
        if (BMPDEC_ADDS_TO_MEMORY || in_cell == 0) return;
        add_to(red, pending_br);
        add_to(green, pending_g);
        pending_br = pending_g = 0;
    }

private:
    // As many whole cells as `take` holds, four a turn, leaving the rest in `take`.
    __attribute__((always_inline)) void whole_cells(int32_t *&r_cell, int32_t *&g_cell, uint32_t br,
                                                    uint32_t g, uint32_t &take) const {
        const uint32_t width = scale, br_cell = br * width, g_cell_sum = g * width;
        for (const uint32_t turn = 4 * width; take >= turn; take -= turn) {
#pragma GCC unroll 4
            for (uint32_t k = 0; k < 4; ++k) {
                add_to(r_cell++, br_cell);
                add_to(g_cell++, g_cell_sum);
            }
        }
        for (; take >= width; take -= width) {
            add_to(r_cell++, br_cell);
            add_to(g_cell++, g_cell_sum);
        }
    }

    static void add_to(int32_t *sum, uint32_t v) {
        *sum = static_cast<int32_t>(static_cast<uint32_t>(*sum) + v);
    }
};

struct PortableRunLoops {
    // Runs of one colour into a packed band (`cells`, a PackedRuns), for as long as two bytes are
    // left before `last` and a run is neither an escape (count 0), nor longer than the `left`
    // pixels the band's row still takes, nor (4-bit codes) of two colours.
    template <bool FourBit>
    static inline __attribute__((always_inline)) uint32_t band_runs(const uint8_t *&code,
                                                                    const uint8_t *last,
                                                                    uint32_t left,
                                                                    const uint32_t *colours,
                                                                    kernel_slots::RunCells &cells) {
        PackedRuns &runs = static_cast<PackedRuns &>(cells);
        const uint32_t start = left;
        const uint8_t *p = code;
        for (; p < last; p += 2) {
            const uint32_t count = p[0], value = p[1];
            if (count == 0 || count > left) break;
            if (FourBit && value >> 4 != (value & 0x0Fu)) break;
            runs.add(colours[FourBit ? value & 0x0Fu : value], count);
            left -= count;
        }
        code = p;
        return start - left;
    }

    // Runs written as 2-byte pixels from dst on, for as long as two bytes are left before `last`
    // and a run is neither an escape (count 0) nor longer than the `left` pixels to the row's
    // end: through the target's fill (Fill) where its excess stays inside the row, else exactly.
    template <bool FourBit, kernel_slots::FillFn Fill>
    static inline __attribute__((always_inline)) uint32_t row_runs(const uint8_t *&code,
                                                                   const uint8_t *last,
                                                                   uint32_t left,
                                                                   const uint32_t *colours,
                                                                   uint8_t *&dst) {
        const uint32_t start = left;
        const uint8_t *p = code;
        uint8_t *d = dst;
        for (; p < last; p += 2) {
            const uint32_t count = p[0], value = p[1];
            if (count == 0 || count > left) break;
            const uint32_t a = colours[FourBit ? value >> 4 : value];
            const uint32_t b = colours[FourBit ? value & 0x0Fu : value];
            if (2 * count + 2 * kOverFill - 1 <= 2 * left) Fill(d, 2 * count, a | b << 16);
            else
                fill_pixels(d, count, a, b, 2);
            d += 2 * count;
            left -= count;
        }
        code = p;
        dst = d;
        return start - left;
    }

    // Runs written as 3-byte pixels from dst on, each by one exact fill, on the same terms (no
    // target has a loop of its own for them).
    template <bool FourBit>
    static inline __attribute__((always_inline)) uint32_t row_runs3(const uint8_t *&code,
                                                                    const uint8_t *last,
                                                                    uint32_t left,
                                                                    const uint32_t *colours,
                                                                    uint8_t *dst) {
        const uint32_t start = left;
        const uint8_t *p = code;
        for (; p < last; p += 2) {
            const uint32_t count = p[0], value = p[1];
            if (count == 0 || count > left) break;
            fill_pixels(dst, count, colours[FourBit ? value >> 4 : value],
                        colours[FourBit ? value & 0x0Fu : value], 3);
            dst += 3 * count;
            left -= count;
        }
        code = p;
        return start - left;
    }
};

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
