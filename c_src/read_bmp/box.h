// SPDX-License-Identifier: MIT
// The box sums of one band: the accumulator planes cleared as the band needs them, pixels and
// runs added cell by cell, and the band averaged or left as sums at its end.
#ifndef BMPDEC_BOX_H
#define BMPDEC_BOX_H

#include "kernels.h"
#include "pixel_formats.h"

#include <stdint.h>
#include <string.h>
#include <type_traits>

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

// What a run-length band leaves blank (palette entry 0) and has not added to its sums yet, kept
// with them so that a band that fails part way still adds it (rle_decoder.cpp's BlankTally).
struct BandBlanks {
    uint32_t word;     // palette entry 0, as the box takes it
    uint16_t from, to; // cells of the one stretch noted (a row has at most 65535)
    uint32_t rows; // 0: none; the one stretch noted: `rows` rows of cells [from, to); or counted
};

// Box sums of one band, `scale` source rows of `scale` pixels per cell; pixels past the last whole
// cell of a row are dropped. Words carry blue in bits 0-7, green 8-15, red 16-23. Up to
// kMaxPackedScale a whole band's sums fit 16-bit lanes, so while the band is summed the red plane
// holds blue and red lanes and the green plane green lanes; finish_band() spreads them out into
// the three planes.
struct Box {
    static constexpr uint32_t kMaxPackedScale = bmpdec::kMaxPackedScale;
    static constexpr uint32_t kPlanes = 3;
    int32_t *red, *green, *blue;
    uint32_t cells; // cells of a row
    uint32_t scale;
    BandBlanks blanks;

private:
    uint32_t cell, count; // current cell, pixels already in it (only Box moves them)

public:
    // The band over planes of `cells` cells each at `accum` (red, green, blue), cleared as far as
    // the sums need: a packed band writes the blue plane as it spreads its sums out.
    static Box open(int32_t *accum, uint32_t cells, uint32_t scale) {
        Box box;
        box.red = accum;
        box.green = accum + cells;
        box.blue = accum + 2 * cells;
        box.cells = cells;
        box.scale = scale;
        box.cell = box.count = 0;
        box.blanks = BandBlanks{};
        clear(accum, (box.packed() ? 2u : 3u) * cells);
        return box;
    }

    // Sets `count` 32-bit cells from `at` on to 0.
    static void clear(int32_t *at, uint32_t count) {
        const uint32_t cleared = Kernels::clear::fn(at, count);
        PortableBoxCells::clear(at + cleared, count - cleared);
    }

    bool packed() const { return scale <= kMaxPackedScale; }
    // Sums of cell i of a packed band go on in registers from what the band holds so far, so
    // the cell is read and written once.
    template <class Sums> Sums lanes_of(uint32_t i) const {
        return Sums::from(static_cast<uint32_t>(red[i]), static_cast<uint32_t>(green[i]));
    }
    template <class Sums> void store_lanes(uint32_t i, const Sums &sums) {
        red[i] = static_cast<int32_t>(sums.br_sum());
        green[i] = static_cast<int32_t>(sums.g_sum());
    }
    void start_row() { cell = count = 0; }
    // The band position, which only Box moves: the current cell and the pixels already in it.
    uint32_t current_cell() const { return cell; }
    uint32_t pixels_in_cell() const { return count; }
    // Past `whole` cells that a loop summed from the current one on.
    void pass_cells(uint32_t whole) { cell += whole; }
    // n pixels (n + pixels_in_cell() at most the cell's width) summed into the current cell.
    void took_in_cell(uint32_t n) {
        count += n;
        if (count == scale) {
            count = 0;
            ++cell;
        }
    }
    // Runs of a packed band go through a PackedRuns from here, and back with end_runs().
    PackedRuns packed_runs() const { return {{red + cell, green + cell, scale, count}}; }
    void end_runs(PackedRuns &runs) {
        runs.flush();
        cell = static_cast<uint32_t>(runs.red - red);
        count = runs.in_cell;
    }
    // Pixels this row can still take before it is full.
    uint32_t room() const { return cell >= cells ? 0 : (cells - cell) * scale - count; }

    // One pixel at a time: for cells that straddle host buffers, row ends, sub-byte depths and
    // scales above kMaxPackedScale; out of line, as add_in_cell().
    void add(uint32_t v) { add_in_cell(v, 1); }

    // `rows` whole source rows of one word, as that many rows of add_run() would give, in one pass
    // over the cells; black adds nothing. The row position is left as it was.
    __attribute__((noinline)) void add_rows(uint32_t v, uint32_t rows) {
        uint32_t sums[kPlanes];
        uint32_t planes = plane_sums(v, rows * scale, sums); // at most scale * scale pixels
        if (v == 0) planes = 0;                              // black adds nothing
        for (uint32_t p = 0; p < planes; ++p)
            for (uint32_t i = 0; i < cells; ++i) add_to(red + p * cells, i, sums[p]);
    }

    // What k pixels of word v add to a cell, per plane: red, green and blue apart, or a packed
    // band's blue and red lanes and green lanes. The planes lie one after the other from `red`;
    // returns how many take sums.
    uint32_t plane_sums(uint32_t v, uint32_t k, uint32_t (&sums)[kPlanes]) const {
        sums[0] = (v >> 16 & 0xFFu) * k;
        sums[1] = (v >> 8 & 0xFFu) * k;
        sums[2] = (v & 0xFFu) * k;
        if (!packed()) return kPlanes;
        sums[0] = LaneSums::br_lanes(v) * k;
        sums[1] = LaneSums::green_lanes(v) * k;
        return 2;
    }

    // n pixels of one word, as n calls of add() would give, at the cost of the cells they cover.
    __attribute__((noinline)) void add_run(uint32_t v, uint32_t n) {
        uint32_t take = room();
        if (take > n) take = n;
        // The rest of a started cell, whole cells (a packed band's from copies of the position;
        // wider cells are few enough one by one), then the start of the last one.
        if (take == 0) return;
        if (packed()) return add_packed_run(v, take);
        const uint32_t width = scale;
        if (count != 0) {
            const uint32_t head = take < width - count ? take : width - count;
            add_in_cell(v, head);
            take -= head;
        }
        for (; take >= width; take -= width) add_in_cell(v, width);
        if (take != 0) add_in_cell(v, take);
    }

    // Spreads a packed band out into the three planes and, when asked, divides every cell by
    // n = scale * scale, rounded down (or, Nearest, to the nearest); otherwise the cells keep their
    // sums.
    template <bool Nearest = false> __attribute__((noinline)) void finish_band(bool average) {
        const uint32_t half = Nearest && average ? scale * scale / 2 : 0;
        if (packed()) spread<Nearest>(average, half);
        else if (average)
            average_planes(half);
    }

    // Averages a packed band and writes it as a row of F pixels in one pass, where the target
    // does so (the planes are left as sums then); returns whether it did.
    template <class F> bool write_averaged(uint8_t *row) const {
        if constexpr (Kernels::kAveragesBands) {
            if (!packed()) return false;
            const Divisor d = divisor(true);
            uint32_t done = 0;
            if constexpr (std::is_same_v<F, Rgb565>) {
                if (d.power_of_two) {
                    const uint32_t n = cells; // a copy, which the row's stores cannot change
                    done = Kernels::write_band_rgb565::fn(red, green, n, d.shift, row);
                    if (done == n) return true;
                }
            }
            if (d.power_of_two) write_packed<F, true>(row, done, 1, d.shift);
            else
                write_packed<F, false>(row, done, d.multiplier, d.shift);
            return true;
        } else {
            (void)row;
            return false;
        }
    }

    // How a packed band's sums average for a dithered row (multiplier 1 where n is a power of
    // two, where a target's dither_band kernel may take the row), `columns` the row's tables
    // (kernel_slots.h) and `places` where each pixel keeps its levels.
    PortableRowWriters::DitherSums dither_sums(const kernel_slots::DitherColumn *columns,
                                               const PortableRowWriters::LevelPlaces &places) const {
        const Divisor d = divisor(true);
        return {red, green, d.multiplier, d.shift, scale * scale / 2, columns, places};
    }

    // A band too wide for lanes as a row of dithered pixels, once averaged in the planes.
    BMPDEC_SIZE_FIRST void write_wide_dithered(uint8_t *row, const kernel_slots::DitherColumn *columns,
                                               const PortableRowWriters::LevelPlaces &places) {
        average_planes(scale * scale / 2);
        PortableRowWriters::dither_planes(red, green, blue, cells, columns, places, row);
    }

private:
    static void add_to(int32_t *plane, uint32_t i, uint32_t v) {
        plane[i] = static_cast<int32_t>(static_cast<uint32_t>(plane[i]) + v);
    }

    __attribute__((always_inline)) void add_packed_run(uint32_t v, uint32_t take) {
        PackedRuns runs = packed_runs();
        runs.add(v, take);
        end_runs(runs);
    }

    // k pixels (1 to what the cell lacks) of one word into the current cell.
    void add_in_cell(uint32_t v, uint32_t k) {
        if (packed()) {
            add_to(red, cell, LaneSums::br_lanes(v) * k);
            add_to(green, cell, LaneSums::green_lanes(v) * k);
        } else {
            add_to(red, cell, (v >> 16 & 0xFFu) * k);
            add_to(green, cell, (v >> 8 & 0xFFu) * k);
            add_to(blue, cell, (v & 0xFFu) * k);
        }
        took_in_cell(k);
    }

    // Divided by a shift when n is a power of two, else by the reciprocal 2^24 / n rounded up,
    // which is exact for sums up to 255 * n since 255 * n * n < 2^24.
    struct Divisor {
        uint32_t multiplier, shift;
        bool power_of_two;
    };
    Divisor divisor(bool average) const {
        const uint32_t n = scale * scale;
        const bool power_of_two = !average || (n & (n - 1)) == 0;
        const uint32_t shift = !average       ? 0
                               : power_of_two ? static_cast<uint32_t>(__builtin_ctz(n))
                                              : 24;
        return {power_of_two ? 1 : (1u << 24) / n + 1, shift, power_of_two};
    }

    // The cells of a packed band from cell `first` on averaged as F pixels from row on, from
    // copies of the position.
    template <class F, bool PowerOfTwo>
    void write_packed(uint8_t *row, uint32_t first, uint32_t multiplier, uint32_t shift) const {
        const int32_t *r_cell = red + first, *g_cell = green + first;
        row += first * F::Out::kBytes;
        for (const int32_t *const end = red + cells; r_cell != end; row += F::Out::kBytes) {
            const uint32_t br = static_cast<uint32_t>(*r_cell++);
            const uint32_t sums[3] = {
                br >> 16, LaneSums::green_of(static_cast<uint32_t>(*g_cell++)), br & 0xFFFFu};
            uint32_t rgb[3];
            for (uint32_t c = 0; c < 3; ++c)
                rgb[c] = (PowerOfTwo ? sums[c] : sums[c] * multiplier) >> shift;
            F::Out::put_exact(row, F::pack(rgb[0], rgb[1], rgb[2]));
        }
    }

    // `half` is added to every sum before it is divided (Nearest only).
    template <bool Nearest> void spread(bool average, uint32_t half) {
        if constexpr (!Nearest) half = 0;
        const Divisor d = divisor(average);
        const uint32_t multiplier = d.multiplier, shift = d.shift;
        const bool power_of_two = d.power_of_two;
        int32_t *const r = red, *const g = green, *const b = blue;
        if (power_of_two && !Nearest) {
            const uint32_t i = Kernels::spread_shifted::fn(r, g, b, cells, shift);
            PortableBoxCells::spread_shifted(r + i, g + i, b + i, cells - i, shift);
            return;
        }
        for (uint32_t i = 0; i < cells; ++i) {
            const uint32_t br = static_cast<uint32_t>(r[i]);
            const uint32_t green_sum = LaneSums::green_of(static_cast<uint32_t>(g[i]));
            r[i] = static_cast<int32_t>(((br >> 16) + half) * multiplier >> shift);
            g[i] = static_cast<int32_t>((green_sum + half) * multiplier >> shift);
            b[i] = static_cast<int32_t>(((br & 0xFFFFu) + half) * multiplier >> shift);
        }
    }

    // The planes of a band too wide for lanes, divided by n = scale * scale with one multiply:
    // 2^56 / n rounded up is exact for every sum up to 255 * n while 255 * n * n stays below
    // 2^56, which the scale cap guarantees.
    // One copy for truncated and rounded averages: its long division outweighs the row loop.
    BMPDEC_SIZE_FIRST __attribute__((noinline)) void average_planes(uint32_t half) {
        // 2^56 / n by long division in base 256, so that only 32-bit divisions are needed: n is
        // below 2^24, so every partial remainder shifted by 8 bits still fits.
        const uint32_t n = scale * scale;
        uint64_t quotient = 0;
        uint32_t rest = 1; // the leading digit of 2^56
        for (int digit = 0; digit < 7; ++digit) {
            rest <<= 8;
            quotient = quotient << 8 | rest / n;
            rest %= n;
        }
        const uint64_t reciprocal = quotient + 1;
        for (uint32_t i = 0; i < kPlanes * cells; ++i)
            red[i] = static_cast<int32_t>(
                ((static_cast<uint64_t>(static_cast<uint32_t>(red[i])) + half) * reciprocal) >> 56);
    }
};

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
