// Hostile files: sizes at and past the limits, depths and compressions the decoder refuses,
// declared header sizes that end anywhere, pixel-data offsets far beyond the file, colour tables
// cut short, odd bit masks, scale factors at the cell limit and run-length codes that overrun.
#include "bmp_builder.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {

using bmptest::Bmp;
using bmptest::Bytes;
using bmptest::cat;
using bmptest::Decoded;
using bmptest::DecodeOptions;
using bmptest::Event;
using bmptest::le16;
using bmptest::le32;
using bmptest::Settings;

const Settings kFull{BMP_OUT_RGB888, 0, 65535, 65535};

Settings fit(uint16_t max_w, uint16_t max_h, int32_t format = BMP_OUT_RGB888) {
    return {format, 1, max_w, max_h};
}

Bmp rgb24(int32_t w, int32_t h) { return Bmp{}.size(w, h).bits(24); }

struct Case {
    std::string name;
    Bytes file;
    Settings settings = kFull;
    int32_t query = BMP_OK;          // expected query result
    int32_t last = BMP_ROWS_DONE;    // expected result of the last row call, when the query passes
    int rows = -1;                   // rows delivered, -1: out_height
    std::optional<Bytes> pixels = {}; // every row's bytes, concatenated, when derived by hand
    uint8_t block_fill = 0;
};

void run(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeOptions o;
        o.block_fill = c.block_fill;
        const Decoded d = bmptest::decode(c.file, c.settings, bmptest::Delivery::whole(), o);
        ASSERT_EQ(d.query, c.query);
        if (c.query != BMP_OK) {
            EXPECT_EQ(d.init, -1);
            continue;
        }
        ASSERT_EQ(d.init, BMP_OK);
        EXPECT_EQ(d.last, c.last);
        const size_t rows = c.rows < 0 ? d.geometry.out_height : static_cast<size_t>(c.rows);
        EXPECT_EQ(d.rows.size(), rows);
        if (c.pixels) {
            EXPECT_EQ(bmptest::hex(d.all_rows()), bmptest::hex(*c.pixels));
        }
        for (const Event &e : d.events) {
            if (e.kind == Event::Seek) {
                EXPECT_NE(e.result, bmptest::kNegativeSeek);
            }
        }
    }
}

TEST(HostileHeaders, SizesAtAndBeyondTheLimits) {
    run({
        {"width 65535", rgb24(65535, 1).build(), kFull, BMP_OK, BMP_ROWS_DONE, 1},
        {"width 65536", rgb24(65536, 1).build(), kFull, BMP_ERR_WIDTH},
        {"width 0", rgb24(0, 1).build(), kFull, BMP_ERR_WIDTH},
        {"width -1", rgb24(-1, 1).build(), kFull, BMP_ERR_WIDTH},
        {"width INT32_MIN", rgb24(INT32_MIN, 1).build(), kFull, BMP_ERR_WIDTH},
        {"width INT32_MAX", rgb24(INT32_MAX, 1).build(), fit(1, 1), BMP_ERR_WIDTH},
        {"height 32767", rgb24(1, 32767).build(), kFull, BMP_OK, BMP_ROWS_DONE, 32767},
        {"height 32768", rgb24(1, 32768).build(), kFull, BMP_ERR_HEIGHT},
        {"height -32768", rgb24(1, -32768).build(), kFull, BMP_OK, BMP_ROWS_DONE, 32768},
        {"height -32769", rgb24(1, -32769).build(), kFull, BMP_ERR_HEIGHT},
        {"height 0", rgb24(1, 0).build(), kFull, BMP_ERR_HEIGHT},
        {"height INT32_MIN", rgb24(1, INT32_MIN).build(), kFull, BMP_ERR_HEIGHT},
        {"height INT32_MAX near the ceiling's overflow", rgb24(1, INT32_MAX).build(), fit(1, 65535),
         BMP_ERR_HEIGHT},
    });
}

TEST(HostileHeaders, DepthsAndCompressionsAreRefusedInTestOrder) {
    run({
        {"planes 0 passes with depth 0", Bmp{}.size(2, 1).bits(24).planes(0).build(), fit(8, 8, BMP_OUT_RGB565),
         BMP_OK, BMP_ROWS_DONE, 1, Bytes(4, 0)},
        {"planes 65535 x 24 bits", Bmp{}.size(2, 1).planes(65535).build(), kFull, BMP_ERR_DEPTH_TOO_LARGE},
        {"planes 65535 x 65535 bits wraps negative", Bmp{}.size(2, 1).planes(65535).bits(65535).build(),
         kFull, BMP_ERR_BAD_DEPTH},
        {"planes 2 x 8 bits", Bmp{}.size(2, 1).planes(2).bits(8).build(), kFull, BMP_ERR_BAD_DEPTH},
        {"planes 2 with width 0", Bmp{}.size(0, 1).planes(2).bits(8).build(), kFull, BMP_ERR_WIDTH},
        {"bit count 65535", Bmp{}.size(2, 1).bits(65535).build(), kFull, BMP_ERR_DEPTH_TOO_LARGE},
        {"bit count 0", Bmp{}.size(2, 1).bits(0).build(), kFull, BMP_ERR_BAD_DEPTH},
        {"bit count 2", Bmp{}.size(2, 1).bits(2).build(), kFull, BMP_ERR_BAD_DEPTH},
        {"bit count 12 with height 0", Bmp{}.size(2, 0).bits(12).build(), kFull, BMP_ERR_HEIGHT},
        {"compression 4", rgb24(2, 1).compression(4).build(), kFull, BMP_ERR_COMPRESSION},
        {"compression 2^32 - 1", rgb24(2, 1).compression(0xFFFFFFFF).build(), kFull, BMP_ERR_COMPRESSION},
        {"compression 7 with width 0", rgb24(0, 1).compression(7).build(), kFull, BMP_ERR_COMPRESSION},
        {"8-bit codes at 4 bits", Bmp{}.size(2, 1).bits(4).compression(1).build(), kFull, BMP_ERR_COMPRESSION},
        {"8-bit codes at 16 bits", Bmp{}.size(2, 1).bits(16).compression(1).build(), kFull,
         BMP_ERR_COMPRESSION},
        {"4-bit codes at 24 bits", Bmp{}.size(2, 1).bits(24).compression(2).build(), kFull,
         BMP_ERR_COMPRESSION},
        {"4-bit codes at 1 bit", Bmp{}.size(2, 1).bits(1).compression(2).build(), kFull, BMP_ERR_COMPRESSION},
        {"ext16[2] set", rgb24(2, 1).header_size(64).field(60, {1, 0}).build(), kFull, BMP_ERR_EXT_WORD},
        {"ext32[2] set", rgb24(2, 1).header_size(80).field(72, {0, 0, 0, 1}).build(), kFull, BMP_ERR_EXT_LONG},
        // The pixel data starts right after the header with the bytes 01 00.
        {"ext16[2] beyond a 60-byte header is not read", rgb24(2, 1).header_size(60).rows({{1, 0, 5, 6, 7, 8}}).build(),
         kFull, BMP_OK, BMP_ROWS_DONE, 1, Bytes{5, 0, 1, 8, 7, 6}},
    });
}

// The info header's size field followed by the core fields width 2, height 1, planes 1, 24 bits,
// then one row of pixels: how many of those bytes are header depends on the size alone.
Bytes declared_size(uint32_t size) {
    const Bytes body = cat({le32(size), le16(2), le16(1), le16(1), le16(24)});
    const Bytes row = {1, 2, 3, 4, 5, 6, 0, 0};
    return cat({{'B', 'M'}, le32(14 + 12 + 8), le32(0), le32(26), body, row});
}

TEST(HostileHeaders, InfoHeaderSizesZeroToThirteen) {
    std::vector<Case> cases;
    for (uint32_t size = 0; size <= 13; ++size) {
        Case c{"size " + std::to_string(size), declared_size(size)};
        if (size <= 6) c.query = BMP_ERR_HEIGHT;          // only the width is read
        else if (size <= 10) c.query = BMP_ERR_BAD_DEPTH; // bit count unread: 0
        else if (size == 13) c.query = BMP_ERR_WIDTH;     // 32-bit width 0x00010002
        else c.pixels = Bytes{3, 2, 1, 6, 5, 4};
        cases.push_back(c);
    }
    run(cases);
}

TEST(HostileHeaders, InfoHeaderSizeAllOnesIsSkippedInForwardSeeks) {
    const Bytes file = rgb24(2, 1).header_size(0xFFFFFFFF).data_offset(94).rows({{1, 2, 3, 4, 5, 6}});
    const Decoded d = bmptest::decode(file, kFull);
    ASSERT_EQ(d.query, BMP_OK);
    ASSERT_EQ(d.init, BMP_OK);
    EXPECT_EQ(bmptest::hex(d.all_rows()), "03 02 01 06 05 04");
    // The query skips 2^32 - 1 - 80 bytes, of which the rest of the buffer covers some; the
    // remainder goes to the host in forward steps of at most 2^31 - 1, largest first.
    int64_t remainder = int64_t{0xFFFFFFFF} - 80 - static_cast<int64_t>(file.size() - 94);
    std::vector<std::pair<int64_t, int32_t>> expected;
    for (; remainder > 0; remainder -= INT32_MAX) expected.push_back({std::min<int64_t>(remainder, INT32_MAX), 1});
    expected.push_back({0, BMP_SEEK_SET});
    std::vector<std::pair<int64_t, int32_t>> seen;
    for (const Event &e : d.events) {
        if (e.kind == Event::Seek) seen.push_back({e.offset, e.origin});
        if (seen.size() == expected.size()) break; // the query's seeks
    }
    EXPECT_EQ(seen, expected);
}

std::vector<std::pair<int64_t, int32_t>> init_seeks(const Decoded &d) {
    std::vector<std::pair<int64_t, int32_t>> out;
    bool after_query = false;
    for (const Event &e : d.events) {
        if (e.kind != Event::Seek) continue;
        if (after_query) out.push_back({e.offset, e.origin});
        if (e.origin == BMP_SEEK_SET && e.offset == 0) after_query = true;
    }
    return out;
}

TEST(HostileHeaders, DataOffsetsBeyondTheFileGiveBlackRows) {
    struct Far {
        uint32_t offset;
        std::vector<std::pair<int64_t, int32_t>> seeks;
    } fars[] = {
        {10000, {{10000, BMP_SEEK_SET}}},
        {0x7FFFFFFF, {{INT32_MAX, BMP_SEEK_SET}}},
        {0x80000000, {{INT32_MAX, BMP_SEEK_SET}, {1, BMP_SEEK_CUR}}},
        {0xFFFFFFFF, {{INT32_MAX, BMP_SEEK_SET}, {INT32_MAX, BMP_SEEK_CUR}, {1, BMP_SEEK_CUR}}},
    };
    for (const Far &f : fars) {
        SCOPED_TRACE("data_offset " + std::to_string(f.offset));
        // 4 pixels of 24 bits fill a row exactly: no padding skips join the init's seeks.
        const Bytes file = rgb24(4, 2).data_offset(f.offset).rows({Bytes(12, 7), Bytes(12, 9)});
        const Decoded d = bmptest::decode(file, kFull);
        ASSERT_EQ(d.init, BMP_OK);
        EXPECT_EQ(init_seeks(d), f.seeks);
        EXPECT_EQ(d.last, BMP_ROWS_DONE);
        EXPECT_EQ(d.all_rows(), Bytes(24, 0));
    }
}

TEST(HostileHeaders, ColourTablesCutShort) {
    // Two entries in the file, then the pixels, then the end: the other 254 entries are read
    // from the pixel bytes and past the end, and the seek goes back to the pixels.
    const Bytes two_entries = Bmp{}.size(3, 1).bits(8).palette({0x112233, 0x445566}).rows({{1, 0, 1}});
    // The table alone, with the pixels read from its first bytes: indices 1, 2, 3, 0; entries 2
    // and 3 were never delivered and keep the block's fill.
    const Bytes ends_in_table = Bmp{}.size(4, 1).bits(8).data_offset(54)
                                    .palette_raw({0x01, 0x02, 0x03, 0x00, 0x10, 0x20, 0x30, 0x00});
    Case keeps_fill{"file ends inside the table", ends_in_table, kFull, BMP_OK, BMP_ROWS_DONE, 1,
                    Bytes{0x30, 0x20, 0x10, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0x03, 0x02, 0x01}};
    keeps_fill.block_fill = 0xA5;
    run({
        {"8-bit image with two entries", two_entries, kFull, BMP_OK, BMP_ROWS_DONE, 1,
         Bytes{0x44, 0x55, 0x66, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
        keeps_fill,
    });
}

TEST(HostileHeaders, BitMasksWithGapsOrMoreThanEightBits) {
    // red: 9 bits, so 0; green: bits 0, 5, 10 and 15, compacted to 4 bits and shifted up by 4;
    // blue: bits 0-3 and 28-31, 8 bits of which the pixel can fill only the low 4.
    const Bytes file = Bmp{}.size(2, 1).bits(16).compression(3).masks_after(0x01FF, 0x8421, 0xF000000F)
                           .rows({bmptest::px16({0xFFFF, 0x0401})});
    const Bytes in_header = Bmp{}.header_size(56).size(2, 1).bits(16).compression(3)
                                .masks(0x0003, 0x0000, 0xFF00).rows({bmptest::px16({0xFFFF, 0x5602})});
    run({
        {"masks after the header", file, kFull, BMP_OK, BMP_ROWS_DONE, 1,
         Bytes{0x00, 0xF0, 0x0F, 0x00, 0x50, 0x01}},
        // red: 2 bits shifted up by 6; green: no bits; blue: the high byte unchanged.
        {"masks in the header", in_header, kFull, BMP_OK, BMP_ROWS_DONE, 1,
         Bytes{0xC0, 0x00, 0xFF, 0x80, 0x00, 0x56}},
    });
}

// A width x height 8-bit run-length image of palette entry 1 (white) everywhere.
Bytes white_rle(int w, int h) {
    Bytes codes;
    for (int y = 0; y < h; ++y) {
        for (int left = w; left > 0; left -= 255) {
            codes.push_back(static_cast<uint8_t>(std::min(left, 255)));
            codes.push_back(1);
        }
        codes.insert(codes.end(), {0, 0});
    }
    return Bmp{}.size(w, h).bits(8).compression(1).palette({0x000000, 0xFFFFFF}).pixels(codes);
}

TEST(HostileHeaders, ScaleFactorsAtAndAboveTheCellLimit) {
    run({
        {"2901 wide at maximum 1", rgb24(2901, 1).build(), fit(1, 1), BMP_OK, BMP_ROWS_DONE, 0},
        {"2902 wide at maximum 1", rgb24(2902, 1).build(), fit(1, 1), BMP_ERR_WIDTH},
        {"2902 high at maximum 1", rgb24(1, 2902).build(), fit(1, 1), BMP_ERR_HEIGHT},
        {"2902 x -2902: the horizontal factor decides", rgb24(2902, -2902).build(), fit(1, 1), BMP_ERR_WIDTH},
        {"5800 wide at maximum 2 is factor 2900", rgb24(5800, 1).build(), fit(2, 1), BMP_OK, BMP_ROWS_DONE, 0},
        {"5000 wide unscaled: factor 1", rgb24(5000, 1).build(), {BMP_OUT_RGB888, 0, 1, 1}, BMP_OK,
         BMP_ROWS_DONE, 1},
        // One 2901 x 2901 box of white sums to 255 x 2901 x 2901, just inside a signed 32-bit cell.
        {"a full 2901 x 2901 box", white_rle(2901, 2901), fit(1, 1), BMP_OK, BMP_ROWS_DONE, 1,
         Bytes{0xFF, 0xFF, 0xFF}},
    });
}

// An s x s 8-bit run-length image: palette entry 1 everywhere but one pixel of entry 2.
Bytes one_odd_pixel(int s, uint32_t usual, uint32_t odd) {
    Bytes codes;
    for (int y = 0; y < s; ++y) {
        int x = 0;
        if (y == s / 2) {
            codes.insert(codes.end(), {1, 2});
            x = 1;
        }
        for (int left = s - x; left > 0; left -= 255) codes.insert(codes.end(), {static_cast<uint8_t>(std::min(left, 255)), 1});
        codes.insert(codes.end(), {0, 0});
    }
    return Bmp{}.size(s, s).bits(8).compression(1).palette({0, usual, odd}).pixels(codes);
}

TEST(HostileHeaders, BoxAveragesAreExactFloorsAtEveryScale) {
    // One s x s box per image, so the factor is s. A box of 255s but one 254 sums to 255 s^2 - 1,
    // just below a multiple of s^2: the mean's floor is 254. A box of 0s but one 255 gives
    // floor(255 / s^2).
    std::vector<int> scales;
    for (int s = 1; s <= 40; ++s) scales.push_back(s);
    for (int s : {63, 64, 65, 127, 128, 129, 255, 256, 257, 511, 1023, 1024, 1025, 2047, 2048, 2900, 2901})
        scales.push_back(s);
    for (int s : scales) {
        SCOPED_TRACE("scale " + std::to_string(s));
        const Decoded below = bmptest::decode(one_odd_pixel(s, 0xFFFFFF, 0xFEFEFE), fit(1, 1));
        ASSERT_EQ(below.last, BMP_ROWS_DONE);
        EXPECT_EQ(bmptest::hex(below.all_rows()), "FE FE FE");
        const Decoded sparse = bmptest::decode(one_odd_pixel(s, 0x000000, 0xFF80FF), fit(1, 1));
        const uint8_t red = static_cast<uint8_t>(255 / (s * s)), green = static_cast<uint8_t>(128 / (s * s));
        EXPECT_EQ(sparse.all_rows(), (Bytes{red, green, red}));
    }
    // The same near-multiple sums through the uncompressed box loops, two boxes side by side.
    for (int s : {2, 3, 4, 5, 7, 8, 9, 16, 31, 64}) {
        SCOPED_TRACE("24-bit, scale " + std::to_string(s));
        std::vector<Bytes> rows(static_cast<size_t>(s), Bytes(static_cast<size_t>(6 * s), 0xFF));
        rows[static_cast<size_t>(s / 2)][0] = 0xFE;                          // blue of box 0
        rows[static_cast<size_t>(s - 1)][static_cast<size_t>(6 * s - 1)] = 0xFE; // red of box 1
        const Decoded d = bmptest::decode(rgb24(2 * s, s).rows(rows), fit(2, 1));
        ASSERT_EQ(d.last, BMP_ROWS_DONE);
        EXPECT_EQ(bmptest::hex(d.all_rows()), "FF FF FE FE FF FF");
    }
}

Bytes rle(int w, int h, uint32_t compression, Bytes codes) {
    return Bmp{}.size(w, h).bits(compression == 1 ? 8 : 4).compression(compression)
        .palette({0x010203, 0xFFFFFF}).pixels(std::move(codes));
}

TEST(HostileHeaders, RunLengthCodesThatOverrunOrEndEarly) {
    const Bytes e0 = {0x01, 0x02, 0x03}, e1 = {0xFF, 0xFF, 0xFF};
    run({
        {"run of 9 in a row of 8", rle(8, 1, 1, {9, 1, 0, 1}), kFull, BMP_OK, BMP_ERR_RLE_OVERRUN, 0},
        {"run of 2 at the end of an odd row", rle(7, 1, 1, {7, 1, 2, 1, 0, 1}), kFull, BMP_OK,
         BMP_ERR_RLE_OVERRUN, 0},
        {"absolute run of 8 in a row of 7", rle(7, 1, 1, {0, 8, 1, 1, 1, 1, 1, 1, 1, 1}), kFull, BMP_OK,
         BMP_ERR_RLE_OVERRUN, 0},
        {"second row overruns", rle(4, 2, 1, {4, 1, 0, 0, 5, 1}), kFull, BMP_OK, BMP_ERR_RLE_OVERRUN, 1},
        {"delta past the row's end", rle(8, 1, 1, {0, 2, 9, 0}), kFull, BMP_OK, BMP_ERR_RLE_OVERRUN, 0},
        {"4-bit run of 9 in a row of 8", rle(8, 1, 2, {9, 0x11, 0, 1}), kFull, BMP_OK, BMP_ERR_RLE_OVERRUN, 0},
        {"4-bit delta past the end", rle(2, 2, 2, {2, 0x11, 0, 0, 0, 2, 3, 0}), kFull, BMP_OK,
         BMP_ERR_RLE_OVERRUN, 1},
        {"delta below the last row", rle(2, 2, 1, {1, 1, 0, 2, 0, 9}), kFull, BMP_OK, BMP_ROWS_DONE, 2,
         cat({e1, e0, e0, e0})},
        {"codes end in the first row", rle(4, 3, 1, {2, 1}), kFull, BMP_OK, BMP_ROWS_DONE, 3,
         cat({e1, e1, e0, e0, e0, e0, e0, e0, e0, e0, e0, e0})},
        {"absolute run cut short", rle(4, 1, 1, {0, 4, 1, 1}), kFull, BMP_OK, BMP_ROWS_DONE, 1,
         cat({e1, e1, e0, e0})},
        {"delta cut before dy", rle(3, 2, 2, {1, 0x10, 0, 2, 1}), kFull, BMP_OK, BMP_ROWS_DONE, 2,
         cat({e1, e0, e0, e0, e0, e0})},
    });
}

} // namespace
