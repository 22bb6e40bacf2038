// SPDX-License-Identifier: MIT
// Every slot's kernel in this build's list held to its portable twin: the kernel takes what it
// can, the portable kernel does the rest, and the result must be the portable kernel's own for
// the whole input, with the pointers moved as far. Inputs are random, at every width, scale (to
// the largest packed scale), start phase, alignment and length the slot meets, in buffers of
// exactly their size (the sanitizer build sees any read or write past them). On a build whose
// list is the portable one the two sides are the same kernel, and the test shows only that the
// portable kernels keep their contract.
#include "read_bmp/dither_levels.h"
#include "read_bmp/kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace bmpdec;

// A small generator, so every run of the test sees the same inputs.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8 | state << 24;
    }
    uint32_t below(uint32_t n) { return next() % n; }
    uint8_t byte() { return static_cast<uint8_t>(next() >> 5); }
    // A box word: blue, green, red, and a top byte of 0 as the tables give.
    uint32_t word() { return next() & 0x00FFFFFFu; }
};

// `size` bytes from `offset` bytes into a block of exactly offset + size bytes.
struct Bytes {
    std::vector<uint8_t> block;
    uint32_t offset;
    Bytes(uint32_t size, uint32_t off, Lcg &rng) : block(off + size), offset(off) {
        for (uint8_t &b : block) b = rng.byte();
    }
    uint8_t *data() { return block.data() + offset; }
    std::vector<uint8_t> bytes() const { return {block.begin() + offset, block.end()}; }
};

std::string where(uint32_t scale, uint32_t whole, uint32_t phase) {
    return "scale " + std::to_string(scale) + ", length " + std::to_string(whole) + ", phase " +
           std::to_string(phase);
}

// The lanes of a cell that has taken n box words, as the planes of a packed band hold them.
struct CellLanesOf {
    uint32_t br, g;
};
CellLanesOf lanes_of_words(Lcg &rng, uint32_t n) {
    LaneSums sums{};
    for (uint32_t k = 0; k < n; ++k) sums.add(rng.word());
    return {sums.br_sum(), sums.g_sum()};
}

// Planes of a packed band, `cells` cells each, holding what earlier rows of the band added (up
// to `rows` rows of `scale` pixels a cell), so that a row's sums still fit the lanes.
struct Band {
    std::vector<int32_t> red, green;
    Band(uint32_t cells, uint32_t scale, uint32_t rows, Lcg &rng) : red(cells), green(cells) {
        for (uint32_t i = 0; i < cells; ++i) {
            const CellLanesOf l = lanes_of_words(rng, rows * scale);
            red[i] = static_cast<int32_t>(l.br);
            green[i] = static_cast<int32_t>(l.g);
        }
    }
    bool operator==(const Band &o) const { return red == o.red && green == o.green; }
};

// ---- Box cells -------------------------------------------------------------------------------

// The tables box sums read: colour words, their lanes (kLaneTable, hosts with 64-bit adds), the
// lanes of the groups of 1- and 4-bit pixels (kUnitTable, and whole bytes of 1-bit pixels at
// kBitGroupTable), a 16-bit image's words by byte and its mask shifts.
struct Table {
    uint32_t entry[PixelTables::kEntries] = {};
    uint32_t *data() { return entry; }
    // Palette colours and the lanes of each colour.
    static Table palette(Lcg &rng, uint32_t colours) {
        Table t;
        for (uint32_t i = 0; i < colours; ++i) t.entry[i] = rng.word();
        if constexpr (PixelTables::kPaletteLanes) {
            for (uint32_t i = 0; i < 256; ++i) {
                t.entry[kLaneTable + 2 * i] = LaneSums::br_lanes(t.entry[i]);
                t.entry[kLaneTable + 2 * i + 1] = LaneSums::green_lanes(t.entry[i]);
            }
        }
        return t;
    }
    // The lanes of every group of `per_group` pixels of `bits` bits, at `at`.
    void groups(uint32_t bits, uint32_t per_group, uint32_t at) {
        for (uint32_t group = 0; group < 1u << (bits * per_group); ++group) {
            uint32_t br = 0, g = 0;
            for (uint32_t k = 0; k < per_group; ++k) {
                const uint32_t w = entry[group >> (bits * k) & ((1u << bits) - 1)];
                br += LaneSums::br_lanes(w);
                g += LaneSums::green_lanes(w);
            }
            entry[at + 2 * group] = br;
            entry[at + 2 * group + 1] = g;
        }
    }
    static Table pal1(Lcg &rng) {
        Table t;
        t.entry[0] = rng.word();
        t.entry[1] = rng.word();
        t.groups(1, 4, kUnitTable);
        if constexpr (kBitGroupTable != kUnitTable) t.groups(1, 8, kBitGroupTable);
        return t;
    }
    static Table pal4(Lcg &rng) {
        Table t;
        for (uint32_t i = 0; i < 16; ++i) t.entry[i] = rng.word();
        t.groups(4, 2, kUnitTable);
        return t;
    }
    // 16-bit pixels of masks red, green, blue: the box word of each byte of a pixel, and where
    // every channel is one run of bits, the shifts that take it to 8 bits.
    static Table rgb16(const uint32_t (&masks)[3]) {
        Table t;
        auto channel = [](uint32_t v, uint32_t mask) {
            if (mask == 0) return 0u;
            const uint32_t low = static_cast<uint32_t>(__builtin_ctz(mask)),
                           bits = static_cast<uint32_t>(__builtin_popcount(mask));
            return ((v & mask) >> low) << (8 - bits);
        };
        for (uint32_t b = 0; b < 256; ++b) {
            for (uint32_t half = 0; half < 2; ++half) {
                const uint32_t v = b << (8 * half);
                t.entry[half * PixelTables::kHighByte + b] =
                    channel(v, masks[2]) | channel(v, masks[1]) << 8 | channel(v, masks[0]) << 16;
            }
        }
        uint32_t *shifts = t.entry + kMaskShifts;
        shifts[0] = 1;
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t mask = masks[2 - c], low = static_cast<uint32_t>(__builtin_ctz(mask));
            shifts[1 + 3 * c] = mask;
            shifts[2 + 3 * c] = low;
            shifts[3 + 3 * c] = 8 - static_cast<uint32_t>(__builtin_popcount(mask));
        }
        return t;
    }
};

// The masks of the 16-bit images the cells are summed for: 5-6-5, 5-5-5 and one of other
// widths (4-4-4), all shifted bit fields.
constexpr uint32_t kMasks16[][3] = {
    {0xF800u, 0x07E0u, 0x001Fu}, {0x7C00u, 0x03E0u, 0x001Fu}, {0x0F00u, 0x00F0u, 0x000Fu}};

// Whole cells of a depth of whole-byte pixels, `unit` bytes each, through Slot against the
// portable kernel for the depth D, with the tables `lut`.
template <class Slot, class D>
void check_whole_cells(uint32_t unit, const uint32_t *lut, Lcg &rng) {
    // Scale 1 rows go straight to the row, never into a band.
    for (uint32_t scale = 2; scale <= kMaxPackedScale; ++scale) {
        for (uint32_t whole : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 13u, 17u}) {
            for (uint32_t phase = 0; phase < 4; ++phase) {
                SCOPED_TRACE(where(scale, whole, phase));
                // The spare bytes a caller allows: at least the byte a wide read takes.
                const uint32_t spare = 1 + rng.below(3 * unit * scale);
                Bytes src(whole * scale * unit + spare, phase, rng);
                const Band start(whole + 1, scale, rng.below(scale), rng);
                Band got = start, want = start;
                const uint8_t *p = src.data(), *q = src.data();
                const uint32_t done =
                    Slot::fn(p, lut, got.red.data(), got.green.data(), whole, scale, spare);
                ASSERT_LE(done, whole);
                ASSERT_EQ(p, src.data() + done * scale * unit);
                PortableBoxCells::cells<D>(p, lut, got.red.data() + done, got.green.data() + done,
                                           whole - done, scale, spare);
                PortableBoxCells::cells<D>(q, lut, want.red.data(), want.green.data(), whole, scale,
                                           spare);
                EXPECT_EQ(p, q);
                ASSERT_TRUE(got == want);
            }
        }
    }
}

TEST(Slots, CellsOf24BitPixels) {
    Lcg rng{24};
    Table t;
    check_whole_cells<Kernels::cells_bgr24, Bgr24>(3, t.data(), rng);
}

TEST(Slots, CellsOf32BitPixels) {
    Lcg rng{32};
    Table t;
    check_whole_cells<Kernels::cells_bgrx32, Bgrx32>(4, t.data(), rng);
}

TEST(Slots, CellsOf16BitPixels) {
    Lcg rng{16};
    for (const auto &masks : kMasks16) {
        SCOPED_TRACE(masks[1]);
        Table t = Table::rgb16(masks);
        check_whole_cells<Kernels::cells_rgb16, Masked16>(2, t.data(), rng);
    }
}

TEST(Slots, CellsOf8BitPixels) {
    Lcg rng{8};
    Table t = Table::palette(rng, 256);
    check_whole_cells<Kernels::cells_pal8, Pal8>(1, t.data(), rng);
}

TEST(Slots, PartsOfCellsOf32BitPixels) {
    Lcg rng{33};
    for (uint32_t n = 0; n <= 2 * kMaxPackedScale; ++n) {
        for (uint32_t phase = 0; phase < 4; ++phase) {
            SCOPED_TRACE(where(0, n, phase));
            Bytes src(4 * n, phase, rng);
            const CellLanesOf l = lanes_of_words(rng, rng.below(200));
            LaneSums got = LaneSums::from(l.br, l.g), want = got;
            const uint8_t *p = src.data(), *q = src.data();
            const uint32_t done = Kernels::bgrx32_steps::fn(p, n, got);
            ASSERT_LE(done, n);
            ASSERT_EQ(p, src.data() + 4 * done);
            PortableBoxCells::bgrx32_steps(p, n - done, got);
            PortableBoxCells::bgrx32_steps(q, n, want);
            EXPECT_EQ(p, q);
            EXPECT_EQ(got.br_sum(), want.br_sum());
            EXPECT_EQ(got.g_sum(), want.g_sum());
        }
    }
}

// The lanes of `n` pixels of a 1- or 4-bit row from pixel pos into one cell, pixel by pixel,
// for the cells the portable kernel leaves to its caller.
void add_pixels_one_by_one(const uint8_t *src, uint32_t bits, uint32_t pos, uint32_t n,
                           const uint32_t *lut, int32_t *red, int32_t *green) {
    uint32_t br = static_cast<uint32_t>(*red), g = static_cast<uint32_t>(*green);
    for (uint32_t k = pos; k < pos + n; ++k) {
        const uint32_t per_byte = 8 / bits;
        const uint32_t index =
            src[k / per_byte] >> (8 - bits * (k % per_byte + 1)) & ((1u << bits) - 1);
        br += LaneSums::br_lanes(lut[index]);
        g += LaneSums::green_lanes(lut[index]);
    }
    *red = static_cast<int32_t>(br);
    *green = static_cast<int32_t>(g);
}

// Whole cells of 1- or 4-bit pixels from every start phase within a byte through Slot against
// the portable kernel (and, for the cells it leaves, pixel by pixel).
template <class Slot> void check_grouped_cells(uint32_t bits, const uint32_t *lut, Lcg &rng) {
    const uint32_t per_byte = 8 / bits;
    for (uint32_t scale = 2; scale <= kMaxPackedScale; ++scale) {
        for (uint32_t whole : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 13u}) {
            for (uint32_t pos = 0; pos < per_byte; ++pos) {
                SCOPED_TRACE(where(scale, whole, pos));
                const uint32_t bytes = (pos + whole * scale + per_byte - 1) / per_byte;
                Bytes src(bytes, 0, rng);
                const Band start(whole + 1, scale, rng.below(scale), rng);
                Band got = start, want = start;
                const uint32_t done = Slot::fn(src.data(), bytes, pos, scale, lut, got.red.data(),
                                               got.green.data(), whole);
                ASSERT_LE(done, whole);
                auto rest = [&](Band &b, uint32_t from) {
                    const uint32_t at = pos + from * scale;
                    const uint32_t more =
                        bits == 1
                            ? PortableBoxCells::pal1_cells(src.data(), bytes, at, scale, lut,
                                                           b.red.data() + from,
                                                           b.green.data() + from, whole - from)
                            : PortableBoxCells::pal4_cells(src.data(), bytes, at, scale, lut,
                                                           b.red.data() + from,
                                                           b.green.data() + from, whole - from);
                    for (uint32_t c = from + more; c < whole; ++c)
                        add_pixels_one_by_one(src.data(), bits, pos + c * scale, scale, lut,
                                              &b.red[c], &b.green[c]);
                };
                rest(got, done);
                rest(want, 0);
                ASSERT_TRUE(got == want);
            }
        }
    }
}

TEST(Slots, CellsOf1BitPixels) {
    Lcg rng{1};
    for (int tables = 0; tables < 4; ++tables) {
        Table t = Table::pal1(rng);
        check_grouped_cells<Kernels::pal1_cells>(1, t.data(), rng);
    }
}

TEST(Slots, CellsOf4BitPixels) {
    Lcg rng{4};
    Table t = Table::pal4(rng);
    check_grouped_cells<Kernels::pal4_cells>(4, t.data(), rng);
}

// Cells of a finished packed band of `scale` (a power of two) and the shift that averages them.
struct FinishedBand {
    Band band;
    uint32_t shift;
    FinishedBand(uint32_t cells, uint32_t scale, Lcg &rng)
        : band(cells, scale, scale, rng),
          shift(static_cast<uint32_t>(__builtin_ctz(scale * scale))) {}
};

TEST(Slots, BandsClearedAndSpread) {
    Lcg rng{2};
    for (uint32_t cells = 0; cells <= 21; ++cells) {
        SCOPED_TRACE(cells);
        // A band always has a cell, where the planes start.
        std::vector<int32_t> got(cells + 1), want(cells + 1);
        for (int32_t &c : got) c = static_cast<int32_t>(rng.next());
        want[cells] = got[cells];
        const uint32_t done = Kernels::clear::fn(got.data(), cells);
        ASSERT_LE(done, cells);
        PortableBoxCells::clear(got.data() + done, cells - done);
        EXPECT_EQ(got, want);
        for (uint32_t scale : {2u, 4u, 8u, 16u}) {
            FinishedBand f(cells, scale, rng);
            Band got_rg = f.band, want_rg = f.band;
            std::vector<int32_t> got_b(cells, 7), want_b(cells, 7);
            const uint32_t spread = Kernels::spread_shifted::fn(
                got_rg.red.data(), got_rg.green.data(), got_b.data(), cells, f.shift);
            ASSERT_LE(spread, cells);
            PortableBoxCells::spread_shifted(got_rg.red.data() + spread,
                                             got_rg.green.data() + spread, got_b.data() + spread,
                                             cells - spread, f.shift);
            PortableBoxCells::spread_shifted(want_rg.red.data(), want_rg.green.data(),
                                             want_b.data(), cells, f.shift);
            EXPECT_TRUE(got_rg == want_rg) << "scale " << scale;
            EXPECT_EQ(got_b, want_b) << "scale " << scale;
        }
    }
}

// ---- Row writers -----------------------------------------------------------------------------

TEST(Slots, BandsAveragedIntoRgb565Rows) {
    Lcg rng{565};
    for (uint32_t cells = 0; cells <= 21; ++cells) {
        for (uint32_t scale : {2u, 4u, 8u, 16u}) {
            SCOPED_TRACE(where(scale, cells, 0));
            FinishedBand f(cells, scale, rng);
            Bytes got(2 * cells, 0, rng);
            Bytes want = got;
            const uint32_t done = Kernels::write_band_rgb565::fn(
                f.band.red.data(), f.band.green.data(), cells, f.shift, got.data());
            ASSERT_LE(done, cells);
            PortableRowWriters::write_band_rgb565(f.band.red.data() + done,
                                                  f.band.green.data() + done, cells - done, f.shift,
                                                  got.data() + 2 * done);
            PortableRowWriters::write_band_rgb565(f.band.red.data(), f.band.green.data(), cells,
                                                  f.shift, want.data());
            EXPECT_EQ(got.bytes(), want.bytes());
        }
    }
}

// Bands of every power-of-two box as dithered rows of F, against the portable loop, through
// the tables of levels (which a kernel may compute instead) of a random eighth for each of the
// eight columns.
template <class F> void check_dither_band(Lcg &rng) {
    std::vector<uint8_t> tables(16 * 256);
    kernel_slots::DitherColumn columns[8];
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t eighth = rng.below(8);
        for (uint32_t v = 0; v < 256; ++v) {
            tables[256 * k + v] = static_cast<uint8_t>(scaled_level(v, eighth, F::kRedBits));
            tables[256 * (8 + k) + v] = static_cast<uint8_t>(scaled_level(v, eighth, F::kGreenBits));
        }
        columns[k] = {&tables[256 * k], &tables[256 * (8 + k)], eighth};
    }
    constexpr uint32_t kBytes = F::Out::kBytes;
    constexpr PortableRowWriters::LevelPlaces places = PortableRowWriters::places_of<F>();
    for (uint32_t cells = 0; cells <= 41; ++cells) {
        for (uint32_t scale : {2u, 4u, 8u, 16u}) {
            SCOPED_TRACE(where(scale, cells, 0));
            FinishedBand f(cells, scale, rng);
            const int32_t *red = f.band.red.data(), *green = f.band.green.data();
            Bytes got(kBytes * cells, 0, rng);
            Bytes want = got;
            const uint32_t done = Kernels::template dither_band<F>(red, green, cells, f.shift,
                                                                   columns, got.data());
            ASSERT_LE(done, cells);
            PortableRowWriters::dither_cells(
                {red, green, 1, f.shift, (1u << f.shift) >> 1, columns, places}, done, cells,
                got.data());
            PortableRowWriters::dither_band<F>(red, green, cells, f.shift, columns, want.data());
            EXPECT_EQ(got.bytes(), want.bytes());
        }
    }
}

TEST(Slots, BandsDitheredIntoRows) {
    Lcg rng{8};
    check_dither_band<Rgb565>(rng);
    check_dither_band<Rgb555>(rng);
    check_dither_band<Rgb666>(rng);
}

// Rows of 5-5-5 pixels through a slot, from every alignment of the source and of the row (the
// row only word-aligned where `aligned`), against the portable kernel.
template <class Slot>
void check_from555(uint32_t out_bytes, bool aligned,
                   uint32_t (*portable)(const uint8_t *&, uint8_t *&, uint32_t), Lcg &rng) {
    for (uint32_t npix = 0; npix <= 41; ++npix) {
        for (uint32_t phase = 0; phase < 4; ++phase) {
            SCOPED_TRACE(where(0, npix, phase));
            Bytes src(2 * npix, phase, rng);
            Bytes got(out_bytes * npix, aligned ? 0 : 3 - phase, rng);
            Bytes want = got;
            const uint8_t *p = src.data(), *q = src.data();
            uint8_t *d = got.data(), *e = want.data();
            const uint32_t done = Slot::fn(p, d, npix);
            ASSERT_LE(done, npix);
            ASSERT_EQ(p, src.data() + 2 * done);
            ASSERT_EQ(d, got.data() + out_bytes * done);
            portable(p, d, npix - done);
            portable(q, e, npix);
            EXPECT_EQ(p, q);
            EXPECT_EQ(d - got.data(), e - want.data());
            EXPECT_EQ(got.bytes(), want.bytes());
        }
    }
}

TEST(Slots, Rgb565RowsOf555Pixels) {
    Lcg rng{555};
    check_from555<Kernels::rgb565_from555>(2, false, PortableRowWriters::rgb565_from555, rng);
}

TEST(Slots, Rgb888RowsOf555And565Pixels) {
    Lcg rng{888};
    // The caller brings the row to a word boundary first.
    check_from555<Kernels::rgb888_from555>(3, true, PortableRowWriters::rgb888_from555, rng);
    check_from555<Kernels::rgb888_from565>(3, true, PortableRowWriters::rgb888_from565, rng);
}

TEST(Slots, PairsOfRgb565Pixels) {
    Lcg rng{2565};
    for (int k = 0; k < 20000; ++k) {
        const uint32_t a = rng.word(), b = rng.word();
        ASSERT_EQ(Kernels::pack_rgb565_pair::fn(a, b), PortableRowWriters::pack_rgb565_pair(a, b))
            << std::hex << a << " " << b;
    }
}

TEST(Slots, FillsOfPairs) {
    Lcg rng{16};
    for (uint32_t bytes = 1; bytes <= 130; ++bytes) {
        for (uint32_t phase = 0; phase < 16; ++phase) {
            SCOPED_TRACE(where(0, bytes, phase));
            const uint32_t pair = rng.next();
            // What a fill may write past `bytes`, and bytes after that it must leave.
            const uint32_t over = 2 * kOverFill - 1, after = 8;
            Bytes got(bytes + over + after, phase, rng);
            Bytes want = got;
            Kernels::fill_over::fn(got.data(), bytes, pair);
            PortableRowWriters::fill_over(want.data(), bytes, pair);
            const std::vector<uint8_t> g = got.bytes(), w = want.bytes();
            EXPECT_EQ(std::vector<uint8_t>(g.begin(), g.begin() + bytes),
                      std::vector<uint8_t>(w.begin(), w.begin() + bytes));
            EXPECT_EQ(std::vector<uint8_t>(g.end() - after, g.end()),
                      std::vector<uint8_t>(w.end() - after, w.end()));
        }
    }
}

TEST(Slots, NibblesUnpacked) {
    Lcg rng{44};
    for (uint32_t bytes = 0; bytes <= 70; ++bytes) {
        for (uint32_t phase = 0; phase < 4; ++phase) {
            SCOPED_TRACE(where(0, bytes, phase));
            Bytes src(bytes, phase, rng);
            Bytes got(2 * bytes, 3 - phase, rng);
            Bytes want = got;
            const uint32_t done = Kernels::unpack_nibbles::fn(src.data(), got.data(), bytes);
            ASSERT_LE(done, bytes);
            PortableRowWriters::unpack_nibbles(src.data() + done, got.data() + 2 * done,
                                               bytes - done);
            PortableRowWriters::unpack_nibbles(src.data(), want.data(), bytes);
            EXPECT_EQ(got.bytes(), want.bytes());
        }
    }
}

TEST(Slots, DitheredRowsOf8BitIndices) {
    Lcg rng{1565};
    uint32_t words[256], thresholds[8];
    for (uint32_t &w : words) w = rng.next();
    for (uint32_t npix = 0; npix <= 41; ++npix) {
        for (uint32_t phase = 0; phase < 4; ++phase) {
            SCOPED_TRACE(where(0, npix, phase));
            for (uint32_t &t : thresholds) t = rng.next();
            const uint32_t levels = phase % 2 != 0 ? 0xF81F07E0u : rng.next();
            Bytes src(npix, phase, rng);
            Bytes got(2 * npix, 3 - phase, rng);
            Bytes want = got;
            const uint8_t *p = src.data(), *q = src.data();
            uint8_t *d = got.data(), *e = want.data();
            const uint32_t done = Kernels::dither_pal8::fn(p, d, npix, words, thresholds, levels);
            ASSERT_LE(done, npix);
            ASSERT_EQ(p, src.data() + done);
            ASSERT_EQ(d, got.data() + 2 * done);
            // The portable kernel goes on at the same place among the eight thresholds.
            const uint32_t more =
                PortableRowWriters::dither_pal8(p, d, npix - done, words, thresholds, levels);
            const uint32_t all =
                PortableRowWriters::dither_pal8(q, e, npix, words, thresholds, levels);
            EXPECT_EQ(done + more, all);
            EXPECT_EQ(p, q);
            EXPECT_EQ(got.bytes(), want.bytes());
        }
    }
}

// Rows of U-byte pixels to B-byte ones eight at a time, and the pixels both leave.
template <uint32_t U, uint32_t B> void check_write8s(Lcg &rng) {
    for (uint32_t npix = 1; npix <= 42; ++npix) {
        for (uint32_t phase = 0; phase < 4; ++phase) {
            SCOPED_TRACE(where(U * 10 + B, npix, phase));
            Bytes src(U * npix, phase, rng);
            Bytes got(B * npix, 3 - phase, rng);
            Bytes want = got;
            const uint8_t *p = src.data(), *q = src.data();
            uint8_t *d = got.data(), *e = want.data();
            const uint32_t done = Kernels::template write8s<U, B>(p, d, npix);
            ASSERT_LE(done, npix - 1);
            ASSERT_EQ(p, src.data() + U * done);
            ASSERT_EQ(d, got.data() + B * done);
            const uint32_t more = PortableRowWriters::write8s<U, B>(p, d, npix - done);
            const uint32_t all = PortableRowWriters::write8s<U, B>(q, e, npix);
            EXPECT_EQ(done + more, all);
            EXPECT_EQ(got.bytes(), want.bytes());
        }
    }
}

TEST(Slots, RowsOf24And32BitPixelsEightAtATime) {
    Lcg rng{8};
    check_write8s<3, 2>(rng);
    check_write8s<3, 3>(rng);
    check_write8s<4, 2>(rng);
    check_write8s<4, 3>(rng);
    check_write8s<4, 4>(rng);
}

template <class F> void check_planes(Lcg &rng) {
    for (uint32_t n = 0; n <= 41; ++n) {
        SCOPED_TRACE(n);
        std::vector<int32_t> planes(3 * n);
        for (int32_t &c : planes) c = static_cast<int32_t>(rng.next());
        const int32_t *r = planes.data(), *g = r + n, *b = g + n;
        Bytes got(2 * n, 0, rng);
        Bytes want = got;
        const uint32_t done = Kernels::template packed16_of_planes<F>(r, g, b, got.data(), n);
        ASSERT_LE(done, n);
        PortableRowWriters::pixels_of_planes<F>(r + done, g + done, b + done, got.data() + 2 * done,
                                                n - done);
        PortableRowWriters::pixels_of_planes<F>(r, g, b, want.data(), n);
        EXPECT_EQ(got.bytes(), want.bytes());
    }
}

TEST(Slots, PlanesTo2BytePixels) {
    Lcg rng{216};
    check_planes<Rgb565>(rng);
    check_planes<Rgb555>(rng);
}

// ---- Run-length loops ------------------------------------------------------------------------

// Codes of runs, mostly of one colour: counts of 1 to `longest` and now and then an escape (0),
// values random, for 4-bit codes often of one colour.
std::vector<uint8_t> codes(Lcg &rng, uint32_t n, uint32_t longest, bool four_bit) {
    std::vector<uint8_t> c(2 * n);
    for (uint32_t i = 0; i < n; ++i) {
        c[2 * i] = static_cast<uint8_t>(rng.below(23) == 0 ? 0 : 1 + rng.below(longest));
        uint8_t v = rng.byte();
        if (four_bit && rng.below(4) != 0) v = static_cast<uint8_t>((v & 0x0Fu) * 0x11u);
        c[2 * i + 1] = v;
    }
    return c;
}

// The band runs slot for 8- or 4-bit codes against the portable loop: each side continues where
// the other stops, as the caller's loop would, until neither takes a run.
template <class Slot, bool FourBit> void check_band_runs(Lcg &rng) {
    const Table t = Table::palette(rng, 256);
    for (uint32_t scale = 2; scale <= kMaxPackedScale; ++scale) {
        for (uint32_t n : {1u, 2u, 5u, 30u}) {
            for (uint32_t trial = 0; trial < 6; ++trial) {
                SCOPED_TRACE(where(scale, n, trial));
                const std::vector<uint8_t> c = codes(rng, n, 4 * scale + 3, FourBit);
                // The band's row, from a cell begun with a run of `in_cell` pixels.
                const uint32_t cells = 1 + rng.below(40), in_cell = rng.below(scale);
                Band got(cells + 1, scale, rng.below(scale), rng), want = got;
                auto start = [&](Band &b) {
                    PackedRuns r{{b.red.data(), b.green.data(), scale, 0}};
                    if (in_cell != 0) r.add(rng.word(), in_cell);
                    return r;
                };
                const uint32_t seed = rng.state;
                PackedRuns got_runs = start(got);
                rng.state = seed;
                PackedRuns want_runs = start(want);
                const uint32_t left = cells * scale - in_cell;
                const uint8_t *p = c.data(), *q = c.data(), *const last = c.data() + c.size() - 1;
                const uint32_t done = Slot::fn(p, last, left, t.entry, got_runs);
                ASSERT_LE(done, left);
                PortableRunLoops::band_runs<FourBit>(p, last, left - done, t.entry, got_runs);
                PortableRunLoops::band_runs<FourBit>(q, last, left, t.entry, want_runs);
                EXPECT_EQ(p, q);
                EXPECT_EQ(got_runs.red - got.red.data(), want_runs.red - want.red.data());
                EXPECT_EQ(got_runs.in_cell, want_runs.in_cell);
                got_runs.flush();
                want_runs.flush();
                ASSERT_TRUE(got == want);
            }
        }
    }
}

TEST(Slots, RunsIntoPackedBands) {
    Lcg rng{88};
    check_band_runs<Kernels::band_runs8, false>(rng);
    check_band_runs<Kernels::band_runs4, true>(rng);
}

// The row runs slot against the portable loop, in a row of exactly its bytes, from a run
// starting anywhere in it (and at any alignment), until neither takes a run.
template <class Slot, bool FourBit> void check_row_runs(Lcg &rng) {
    std::vector<uint32_t> colours(256);
    for (uint32_t &c : colours) c = rng.next() & 0xFFFFu;
    for (uint32_t width : {1u, 7u, 16u, 17u, 40u, 100u, 333u}) {
        for (uint32_t trial = 0; trial < 24; ++trial) {
            const uint32_t x = rng.below(width);
            SCOPED_TRACE(where(0, width, x));
            const std::vector<uint8_t> c =
                codes(rng, 1 + rng.below(40), 1 + rng.below(70), FourBit);
            Bytes got(2 * width, rng.below(4), rng);
            Bytes want = got;
            const uint8_t *p = c.data(), *q = c.data(), *const last = c.data() + c.size() - 1;
            uint8_t *d = got.data() + 2 * x, *e = want.data() + 2 * x;
            const uint32_t left = width - x;
            const uint32_t done = Slot::fn(p, last, left, colours.data(), d);
            ASSERT_LE(done, left);
            ASSERT_EQ(d, got.data() + 2 * (x + done));
            const uint32_t more =
                PortableRunLoops::row_runs<FourBit, PortableRowWriters::fill_over>(
                    p, last, left - done, colours.data(), d);
            const uint32_t all = PortableRunLoops::row_runs<FourBit, PortableRowWriters::fill_over>(
                q, last, left, colours.data(), e);
            ASSERT_EQ(done + more, all);
            EXPECT_EQ(p, q);
            // The runs' pixels; past them a fill may have left what later runs overwrite.
            const std::vector<uint8_t> g = got.bytes(), w = want.bytes();
            EXPECT_EQ(std::vector<uint8_t>(g.begin() + 2 * x, g.begin() + 2 * (x + all)),
                      std::vector<uint8_t>(w.begin() + 2 * x, w.begin() + 2 * (x + all)));
        }
    }
}

TEST(Slots, RunsIntoRowsOf2BytePixels) {
    Lcg rng{77};
    check_row_runs<Kernels::row_runs8, false>(rng);
    check_row_runs<Kernels::row_runs4, true>(rng);
}

} // namespace
