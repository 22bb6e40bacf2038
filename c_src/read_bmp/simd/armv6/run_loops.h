// SPDX-License-Identifier: MIT
// ARMv6 run-length loops: runs of one colour from 8- and 4-bit run-length codes, into a packed
// band's cells or straight into a row of 2-byte pixels, each loop one block of assembly that
// keeps every value in a register across the codes.
// Registers: the band's loop holds 13 values (the scale is read from memory when a cell fills),
// which clang finds only when it optimises (BMPDEC_ASM_HOLDS_13_REGISTERS in build_settings.h);
// the row's loop pins r4-r7 for its four-register stm. Cost: into a band, 15 instructions a run
// inside a cell, 27 for one that fills it, 9 a whole cell after that (7 four a turn); into a row,
// 22 a run and 3 every 16 bytes; 4-bit codes 3 more a run. The list is kernels.h.
// docs/internals.md walks the slots and how to add or replace a kernel.
#ifndef BMPDEC_SIMD_ARMV6_RUN_LOOPS_H
#define BMPDEC_SIMD_ARMV6_RUN_LOOPS_H

#include "../../kernel_slots.h"
#include "../../pixel_fill.h"

#include <stdint.h>

namespace bmpdec::inline armv6 {

// The run-length loops' code steps: take the next code (count, value) from %[p] and its run from
// %[left], leaving "ls" for a code the loop declines (an escape, count 0, or a run longer than
// %[left] was); and at 8, give a declined code back to the caller, ending at 9.
#define BMPDEC_TAKE_CODE                                                                           \
    "ldrb %[v], [%[p], #1]\n\t"                                                                    \
    "ldrb %[count], [%[p]], #2\n\t"                                                                \
    "subs %[left], %[left], %[count]\n\t"                                                          \
    "cmpcs %[count], #0\n\t"
#define BMPDEC_CODE_DECLINED                                                                       \
    "8:\n\t" /* the code declined is left for the caller */                                        \
    "add %[left], %[left], %[count]\n\t"                                                           \
    "sub %[p], %[p], #2\n"                                                                         \
    "9:"

struct Armv6RunLoops {
// The loop of fill_code_runs, with the step that puts a run's pair of pixels in %[w0] from
// its value in %[v] (%[end] free for it).
#define BMPDEC_FILL_RUNS(pair_step)                                                                \
    __asm__("cmp %[p], %[last]\n\t"                                                                \
    "bhs 9f\n"                                                                                     \
    "1:\n\t"                                                                                       \
    BMPDEC_TAKE_CODE                                                                               \
    "bls 8f\n\t" /* too near the row's end, or an escape (count 0) */                              \
    pair_step                                                                                      \
    "str %[w0], [%[d]]\n\t" /* the first pair word where the run starts */                         \
    "add %[end], %[d], %[count], lsl #1\n\t"                                                       \
    "rsb %[w1], %[d], #0\n\t" /* the pair as the next word boundary sees it */                     \
    "lsl %[w1], %[w1], #3\n\t"                                                                     \
    "ror %[w0], %[w0], %[w1]\n\t"                                                                  \
    "add %[d], %[d], #4\n\t"                                                                       \
    "bic %[d], %[d], #3\n\t"                                                                       \
    "cmp %[d], %[end]\n\t"                                                                         \
    "bhs 3f\n\t"                                                                                   \
    "mov %[w1], %[w0]\n\t"                                                                         \
    "mov %[w2], %[w0]\n\t"                                                                         \
    "mov %[w3], %[w0]\n"                                                                           \
    "2:\n\t"                                                                                       \
    "stmia %[d]!, {%[w0], %[w1], %[w2], %[w3]}\n\t"                                                \
    "cmp %[d], %[end]\n\t"                                                                         \
    "blo 2b\n"                                                                                     \
    "3:\n\t"                                                                                       \
    "mov %[d], %[end]\n\t"                                                                         \
    "cmp %[p], %[last]\n\t"                                                                        \
    "blo 1b\n\t"                                                                                   \
    "b 9f\n"                                                                                       \
    BMPDEC_CODE_DECLINED                                                                           \
    : [p] "+r"(p), [left] "+r"(left), [d] "+r"(d), [count] "=&r"(count), [v] "=&r"(v),             \
      [end] "=&r"(end), [w0] "=&r"(w0), [w1] "=&r"(w1), [w2] "=&r"(w2), [w3] "=&r"(w3)             \
    : [last] "r"(last), [colours] "r"(colours)                                                     \
    : "cc", "memory")

    // Runs from run-length codes (count, value) written as 2-byte pixels from dst on, for as long
    // as two bytes are left before `last` and a run is neither an escape (count 0) nor longer
    // than `left` pixels, which keeps 31 bytes of the row after each run: a run is its first
    // pair word where it starts, then 16 bytes a store of four registers from the next word
    // boundary (which such a store needs), the pair rotated to match; later runs overwrite what
    // lies past it. 22 instructions a run and 3 every 16 bytes (8-bit codes; 4-bit ones 3 more).
    // Returns the pixels taken; `code` is left at the first code not taken, dst after the last
    // run.
    template <bool FourBit>
    static inline __attribute__((always_inline)) uint32_t
    fill_code_runs(const uint8_t *&code, const uint8_t *last, uint32_t left,
                   const uint32_t *colours, uint8_t *&dst) {
        const uint8_t *p = code;
        uint8_t *d = dst;
        const uint32_t start = left;
        uint32_t count, v, end;
        // The store's registers, fixed so that its list is in ascending order.
        register uint32_t w0 asm("r4"), w1 asm("r5"), w2 asm("r6"), w3 asm("r7");
        if constexpr (FourBit)
            BMPDEC_FILL_RUNS("lsr %[end], %[v], #4\n\t"
                             "and %[v], %[v], #15\n\t"
                             "ldr %[w0], [%[colours], %[end], lsl #2]\n\t"
                             "ldr %[v], [%[colours], %[v], lsl #2]\n\t"
                             "orr %[w0], %[w0], %[v], lsl #16\n\t");
        else
            BMPDEC_FILL_RUNS("ldr %[w0], [%[colours], %[v], lsl #2]\n\t"
                             "orr %[w0], %[w0], %[w0], lsl #16\n\t");
        code = p;
        dst = d;
        return start - left;
    }

#undef BMPDEC_FILL_RUNS

    // The slot's entry (kernel_slots.h): runs to the row's end less kOverFill pixels, so that the
    // stores' excess stays inside the row.
    template <bool FourBit>
    static inline __attribute__((always_inline)) uint32_t row_runs(const uint8_t *&code,
                                                                   const uint8_t *last,
                                                                   uint32_t left,
                                                                   const uint32_t *colours,
                                                                   uint8_t *&dst) {
        if (left <= kOverFill) return 0;
        return fill_code_runs<FourBit>(code, last, left - kOverFill, colours, dst);
    }

// A whole cell of the run's colour (%[br], %[g]; %[room] holds the scale) added to the cells at
// %[red] and %[green], which move on.
#define BMPDEC_WHOLE_CELL                                                                          \
    "ldr %[v], [%[red]]\n\t"                                                                       \
    "mla %[v], %[br], %[room], %[v]\n\t"                                                           \
    "str %[v], [%[red]], #4\n\t"                                                                   \
    "ldr %[v], [%[green]]\n\t"                                                                     \
    "mla %[v], %[g], %[room], %[v]\n\t"                                                            \
    "str %[v], [%[green]], #4\n\t"

// The loop of sum_code_runs, with the step that finds a run's colour word in %[v] from its
// value there (or declines the run at 8).
#define BMPDEC_CODE_RUNS(colour_step)                                                              \
    __asm__("cmp %[p], %[last]\n\t"                                                                \
    "bhs 9f\n"                                                                                     \
    "1:\n\t"                                                                                       \
    BMPDEC_TAKE_CODE                                                                               \
    "bls 8f\n\t" /* past the row's last whole cell, or an escape (count 0) */                      \
    colour_step                                                                                    \
    "uxtb16 %[br], %[v]\n\t"                                                                       \
    "uxtb16 %[g], %[v], ror #8\n\t"                                                                \
    "cmp %[count], %[room]\n\t"                                                                    \
    "bhs 2f\n\t"                                                                                   \
    "mla %[br_sums], %[br], %[count], %[br_sums]\n\t" /* the run ends inside the cell */           \
    "mla %[g_sums], %[g], %[count], %[g_sums]\n\t"                                                 \
    "sub %[room], %[room], %[count]\n\t"                                                           \
    "cmp %[p], %[last]\n\t"                                                                        \
    "blo 1b\n\t"                                                                                   \
    "b 9f\n"                                                                                       \
    "2:\n\t" /* the cell is full: it takes what was held back and the run's head */                \
    "ldr %[v], [%[red]]\n\t"                                                                       \
    "mla %[br_sums], %[br], %[room], %[br_sums]\n\t"                                               \
    "sub %[count], %[count], %[room]\n\t"                                                          \
    "add %[v], %[v], %[br_sums]\n\t"                                                               \
    "str %[v], [%[red]], #4\n\t"                                                                   \
    "ldr %[v], [%[green]]\n\t"                                                                     \
    "mla %[g_sums], %[g], %[room], %[g_sums]\n\t"                                                  \
    "add %[v], %[v], %[g_sums]\n\t"                                                                \
    "str %[v], [%[green]], #4\n\t"                                                                 \
    "ldr %[room], %[scale]\n\t"                                                                    \
    "cmp %[count], %[room]\n\t"                                                                    \
    "blo 4f\n\t"                                                                                   \
    "cmp %[count], %[room], lsl #2\n\t"                                                            \
    "bhs 3f\n"                                                                                     \
    "5:\n\t" /* whole cells one a turn, fewer than four */                                         \
    BMPDEC_WHOLE_CELL                                                                              \
    "sub %[count], %[count], %[room]\n\t"                                                          \
    "cmp %[count], %[room]\n\t"                                                                    \
    "bhs 5b\n"                                                                                     \
    "4:\n\t" /* the start of the next cell, held back */                                           \
    "mul %[br_sums], %[br], %[count]\n\t"                                                          \
    "mul %[g_sums], %[g], %[count]\n\t"                                                            \
    "sub %[room], %[room], %[count]\n\t"                                                           \
    "cmp %[p], %[last]\n\t"                                                                        \
    "blo 1b\n\t"                                                                                   \
    "b 9f\n"                                                                                       \
    "3:\n\t" /* whole cells four a turn */                                                         \
    BMPDEC_WHOLE_CELL                                                                              \
    BMPDEC_WHOLE_CELL                                                                              \
    BMPDEC_WHOLE_CELL                                                                              \
    BMPDEC_WHOLE_CELL                                                                              \
    "sub %[count], %[count], %[room], lsl #2\n\t"                                                  \
    "cmp %[count], %[room], lsl #2\n\t"                                                            \
    "bhs 3b\n\t"                                                                                   \
    "cmp %[count], %[room]\n\t"                                                                    \
    "bhs 5b\n\t"                                                                                   \
    "b 4b\n"                                                                                       \
    BMPDEC_CODE_DECLINED                                                                           \
    : [p] "+r"(p), [left] "+r"(left), [red] "+r"(red), [green] "+r"(green),                        \
      [room] "+r"(room), [br_sums] "+r"(br_sums), [g_sums] "+r"(g_sums),                           \
      [count] "=&r"(count), [v] "=&r"(v), [br] "=&r"(br), [g] "=&r"(g)                             \
    : [last] "r"(last), [colours] "r"(colours), [scale] "m"(scale)                                 \
    : "cc", "memory")
    // Runs of one colour from run-length codes (count, value) into a packed band, for as long as
    // two bytes are left before `last` and a run is neither an escape (count 0), nor longer than
    // the `left` pixels the band's row still takes, nor (4-bit codes) of two colours. Every value
    // lives in a register across the codes, and a run that ends inside its cell adds to the cell's
    // sums held back in `cells`: 8-bit codes take 15 instructions a run inside a cell, 27 for one
    // that fills it, 9 a whole cell after that (7 four a turn); 4-bit codes 3 more a run. Returns
    // the pixels taken; `code` is left at the first code not taken.
    template <bool FourBit>
    static inline __attribute__((always_inline)) uint32_t
    sum_code_runs(const uint8_t *&code, const uint8_t *last, uint32_t left, const uint32_t *colours,
                  kernel_slots::RunCells &cells) {
        const uint8_t *p = code;
        uint32_t room = cells.scale - cells.in_cell, br_sums = cells.pending_br,
                 g_sums = cells.pending_g;
        int32_t *red = cells.red, *green = cells.green;
        const uint32_t scale = cells.scale, start = left;
        uint32_t count, v, br, g;
        // Every register is taken, so the scale is read from memory when a cell fills.
        if constexpr (FourBit)
            BMPDEC_CODE_RUNS("and %[br], %[v], #15\n\t"
                             "cmp %[br], %[v], lsr #4\n\t"
                             "bne 8f\n\t" // two colours
                             "ldr %[v], [%[colours], %[br], lsl #2]\n\t");
        else
            BMPDEC_CODE_RUNS("ldr %[v], [%[colours], %[v], lsl #2]\n\t");
        code = p;
        cells.red = red;
        cells.green = green;
        cells.in_cell = scale - room;
        cells.pending_br = br_sums;
        cells.pending_g = g_sums;
        return start - left;
    }
#undef BMPDEC_CODE_RUNS
#undef BMPDEC_WHOLE_CELL
};

#undef BMPDEC_TAKE_CODE
#undef BMPDEC_CODE_DECLINED

} // namespace bmpdec::inline armv6

#endif
