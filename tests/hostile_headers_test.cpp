// SPDX-License-Identifier: MIT
// Hostile files: sizes at the limits, declared header sizes that end anywhere, pixel-data
// offsets far beyond the file, colour tables cut short and odd bit masks.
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

Bmp rgb24(int32_t w, int32_t h) { return Bmp{}.size(w, h).bits(24); }

struct Case {
    std::string name;
    Bytes file;
    Settings settings = kFull;
    int32_t query = BMP_OK;           // expected query result
    int32_t last = BMP_ROWS_DONE;     // expected result of the last row call, when the query passes
    int rows = -1;                    // rows delivered, -1: out_height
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

// The header tests' own cases are in the core tests; these are the images at the limits that
// pass them, decoded to their last row.
TEST(HostileHeaders, SizesAtTheLimitsDecodeEveryRow) {
    run({
        // clang-format off
        {"width 65535", rgb24(65535, 1).build(), kFull, BMP_OK, BMP_ROWS_DONE, 1},
        {"height 32767", rgb24(1, 32767).build(), kFull, BMP_OK, BMP_ROWS_DONE, 32767},
        {"height -32768", rgb24(1, -32768).build(), kFull, BMP_OK, BMP_ROWS_DONE, 32768},
        {"5000 wide unscaled at maximum 1: factor 1", rgb24(5000, 1).build(), {BMP_OUT_RGB888, 0, 1, 1},
         BMP_OK, BMP_ROWS_DONE, 1},
        // clang-format on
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
        if (size <= 6) c.query = BMP_ERR_HEIGHT; // only the width is read
        else if (size <= 10)
            c.query = BMP_ERR_BAD_DEPTH; // bit count unread: 0
        else if (size == 13)
            c.query = BMP_ERR_WIDTH; // 32-bit width 0x00010002
        else
            c.pixels = Bytes{3, 2, 1, 6, 5, 4};
        cases.push_back(c);
    }
    run(cases);
}

TEST(HostileHeaders, InfoHeaderSizeAllOnesIsSkippedInForwardSeeks) {
    const Bytes file =
        rgb24(2, 1).header_size(0xFFFFFFFF).data_offset(94).rows({{1, 2, 3, 4, 5, 6}});
    const Decoded d = bmptest::decode(file, kFull);
    ASSERT_EQ(d.query, BMP_OK);
    ASSERT_EQ(d.init, BMP_OK);
    EXPECT_EQ(bmptest::hex(d.all_rows()), "03 02 01 06 05 04");
    // The query skips 2^32 - 1 - 80 bytes, of which the rest of the buffer covers some; the
    // remainder goes to the host in forward steps of at most 2^31 - 1, largest first.
    int64_t remainder = int64_t{0xFFFFFFFF} - 80 - static_cast<int64_t>(file.size() - 94);
    std::vector<std::pair<int64_t, int32_t>> expected;
    for (; remainder > 0; remainder -= INT32_MAX)
        expected.push_back({std::min<int64_t>(remainder, INT32_MAX), 1});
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
    const Bytes two_entries =
        Bmp{}.size(3, 1).bits(8).palette({0x112233, 0x445566}).rows({{1, 0, 1}});
    // The table alone, with the pixels read from its first bytes: indices 1, 2, 3, 0; entries 2
    // and 3 were never delivered and are black, whatever the block held.
    const Bytes ends_in_table = Bmp{}.size(4, 1).bits(8).data_offset(54).palette_raw(
        {0x01, 0x02, 0x03, 0x00, 0x10, 0x20, 0x30, 0x00});
    Case black{"file ends inside the table",
               ends_in_table,
               kFull,
               BMP_OK,
               BMP_ROWS_DONE,
               1,
               Bytes{0x30, 0x20, 0x10, 0, 0, 0, 0, 0, 0, 0x03, 0x02, 0x01}};
    black.block_fill = 0xA5;
    run({
        // clang-format off
        {"8-bit image with two entries", two_entries, kFull, BMP_OK, BMP_ROWS_DONE, 1,
         Bytes{0x44, 0x55, 0x66, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
        black,
        // clang-format on
    });
}

TEST(HostileHeaders, BitMasksWithGapsOrMoreThanEightBits) {
    // red: 9 bits, so 0; green: bits 0, 5, 10 and 15, compacted to 4 bits and shifted up by 4;
    // blue: bits 0-3 and 28-31, 8 bits of which the pixel can fill only the low 4.
    const Bytes file = Bmp{}
                           .size(2, 1)
                           .bits(16)
                           .compression(3)
                           .masks_after(0x01FF, 0x8421, 0xF000000F)
                           .rows({bmptest::px16({0xFFFF, 0x0401})});
    const Bytes in_header = Bmp{}
                                .header_size(56)
                                .size(2, 1)
                                .bits(16)
                                .compression(3)
                                .masks(0x0003, 0x0000, 0xFF00)
                                .rows({bmptest::px16({0xFFFF, 0x5602})});
    run({
        // clang-format off
        {"masks after the header", file, kFull, BMP_OK, BMP_ROWS_DONE, 1,
         Bytes{0x00, 0xF0, 0x0F, 0x00, 0x50, 0x01}},
        // red: 2 bits shifted up by 6; green: no bits; blue: the high byte unchanged.
        {"masks in the header", in_header, kFull, BMP_OK, BMP_ROWS_DONE, 1,
         Bytes{0xC0, 0x00, 0xFF, 0x80, 0x00, 0x56}},
        // clang-format on
    });
}

} // namespace
