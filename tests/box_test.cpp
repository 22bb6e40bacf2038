// SPDX-License-Identifier: MIT
// The band's box sums: runs of one colour added at once must give the sums of their pixels.
#include "read_bmp/box.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using bmpdec::Box;

struct Planes {
    std::vector<int32_t> cells;
    Box box;
    Planes(uint32_t n, uint32_t scale)
        : cells(3 * n, 0x5A5A5A5A), box(Box::open(cells.data(), n, scale)) {}
};

// A small generator, so every run of the test sees the same runs.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

TEST(Box, RunsGiveTheSumsOfTheirPixelsAtEveryScale) {
    // Packed bands (up to 16) and unpacked ones, rows of one to many cells, runs that start
    // and end inside cells, cover whole cells (four and more at once), and run past the row's
    // last whole cell.
    for (uint32_t scale : {1u, 2u, 3u, 4u, 5u, 7u, 13u, 16u, 17u, 20u}) {
        for (uint32_t cells : {1u, 3u, 8u, 13u}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", cells " + std::to_string(cells));
            Planes runs(cells, scale), pixels(cells, scale);
            Lcg rng{scale * 977u + cells};
            for (uint32_t row = 0; row < scale; ++row) {
                runs.box.start_row();
                pixels.box.start_row();
                // A row a little longer than the cells take, so the last runs are dropped.
                for (uint32_t x = 0; x < cells * scale + 2 * scale;) {
                    // Any word: the top byte (a 32-bit pixel's fourth byte) must not count.
                    const uint32_t word = rng.next() | rng.next() << 24;
                    // Mostly runs of up to three cells; one in four up to nine, long enough for
                    // the loops that add several whole cells a turn.
                    const uint32_t longest = rng.next() % 4 == 0 ? 9 * scale : 3 * scale;
                    const uint32_t n = rng.next() % (longest + 2);
                    runs.box.add_run(word, n);
                    // add() takes only pixels the row has room for, as its callers do.
                    for (uint32_t k = 0; k < n && pixels.box.room() != 0; ++k) pixels.box.add(word);
                    x += n;
                    ASSERT_EQ(runs.box.current_cell(), pixels.box.current_cell());
                    ASSERT_EQ(runs.box.pixels_in_cell(), pixels.box.pixels_in_cell());
                }
            }
            runs.box.finish_band(false);
            pixels.box.finish_band(false);
            EXPECT_EQ(runs.cells, pixels.cells);
        }
    }
}

TEST(Box, FinishedBandsHoldSumsOrFlooredAverages) {
    // Scale 3 (packed, divided by a reciprocal) and 17 (unpacked): every pixel (200, 100, 7) but
    // one of (201, 101, 8) in the first cell, and nothing past the second cell.
    for (uint32_t scale : {3u, 17u}) {
        SCOPED_TRACE(scale);
        const uint32_t n = scale * scale;
        for (bool average : {false, true}) {
            Planes p(2, scale);
            for (uint32_t row = 0; row < scale; ++row) {
                p.box.start_row();
                p.box.add_run(0x00C86407u, row == 0 ? 1 : 0);
                p.box.add_run(0x00C96508u, row == 0 ? 1 : 0);
                p.box.add_run(0x00C86407u, 2 * scale - (row == 0 ? 2 : 0));
                p.box.add_run(0x00FFFFFFu, 5); // past the row's last cell
            }
            const std::vector<int32_t> sums = {
                static_cast<int32_t>(200 * n + 1), static_cast<int32_t>(200 * n),
                static_cast<int32_t>(100 * n + 1), static_cast<int32_t>(100 * n),
                static_cast<int32_t>(7 * n + 1),   static_cast<int32_t>(7 * n)};
            p.box.finish_band(average);
            if (average) EXPECT_EQ(p.cells, (std::vector<int32_t>{200, 200, 100, 100, 7, 7}));
            else
                EXPECT_EQ(p.cells, sums);
        }
    }
}

} // namespace
