// SPDX-License-Identifier: MIT
// Run-length decoding: 8-bit and 4-bit codes, carried rows and columns, overruns, short data, and
// the band call on its own.
#include "bmp_builder.h"
#include "bmpdec.h"
#include "decoder_state.h"
#include "rle_encode.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using bmptest::Bmp;
using bmptest::Bytes;
using bmptest::Decoded;
using bmptest::Delivery;
using bmptest::hex;
using bmptest::ready;
using bmptest::Settings;

// Palette index i has red i, green 255 - i, blue i ^ 0x5A, so an output pixel names its index.
std::vector<uint32_t> palette(int entries) {
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < static_cast<uint32_t>(entries); ++i)
        p.push_back(i << 16 | (255 - i) << 8 | (i ^ 0x5A));
    return p;
}

std::string rgb_of(const std::vector<int> &indices) {
    Bytes out;
    for (int i : indices) out.insert(out.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i ^ 0x5A)});
    return hex(out);
}

// 4-bit codes come at depth 4 unless `depth` says 8, which their images may have too.
Bytes rle_file(int code_bits, int32_t width, int32_t height, const Bytes &codes, int depth = 0) {
    if (depth == 0) depth = code_bits == 8 ? 8 : 4;
    return Bmp{}
        .bits(static_cast<uint16_t>(depth))
        .compression(code_bits == 8 ? 1 : 2)
        .palette(palette(1 << depth))
        .size(width, height)
        .pixels(codes)
        .trailer({0xEE, 0xEE, 0xEE, 0xEE});
}

struct RleCase {
    const char *what;
    int code_bits;
    int32_t width, height;
    Bytes codes;
    std::vector<std::vector<int>> rows; // palette indices of each delivered row
    int32_t last;                       // result of the last row call
    uint32_t consumed;                  // code bytes taken by the first row call
    bool data_ends = false;             // the file ends with the codes, no trailer after them
};

const std::vector<RleCase> &rle_cases() {
    using R = std::vector<int>;
    static const std::vector<RleCase> cases = {
        // clang-format off
        {"8-bit runs and an absolute run with its pad byte", 8, 8, 1,
         {0x03, 0x05, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00}, {R{5, 5, 5, 1, 2, 3, 0, 0}}, BMP_ROWS_DONE, 10},
        {"delta down two rows, then a blank row, then the column carried", 8, 8, 3,
         {0x02, 0x07, 0x00, 0x02, 0x03, 0x02, 0x02, 0x09, 0x00, 0x00},
         {R{7, 7, 0, 0, 0, 0, 0, 0}, R{0, 0, 0, 0, 0, 0, 0, 0}, R{0, 0, 0, 0, 0, 9, 9, 0}}, BMP_ROWS_DONE, 6},
        {"delta with dy 0 stays in the row", 8, 8, 1,
         {0x02, 0x07, 0x00, 0x02, 0x03, 0x00, 0x02, 0x09, 0x00, 0x00}, {R{7, 7, 0, 0, 0, 9, 9, 0}}, BMP_ROWS_DONE, 10},
        {"end of bitmap blanks every later row", 8, 8, 3, {0x02, 0x07, 0x00, 0x01, 0x05, 0x05, 0x00, 0x00},
         {R{7, 7, 0, 0, 0, 0, 0, 0}, R(8, 0), R(8, 0)}, BMP_ROWS_DONE, 4},
        {"4-bit run alternates nibbles", 4, 8, 1, {0x03, 0x12, 0x05, 0x34, 0x00, 0x00}, {R{1, 2, 1, 3, 4, 3, 4, 3}}, BMP_ROWS_DONE, 6},
        {"4-bit absolute run after a one-pixel run starts with a high nibble", 4, 8, 1,
         {0x01, 0x77, 0x00, 0x04, 0x12, 0x34, 0x00, 0x00}, {R{7, 1, 2, 3, 4, 0, 0, 0}}, BMP_ROWS_DONE, 8},
        {"4-bit absolute run of 5: three data bytes and a pad byte", 4, 8, 1,
         {0x00, 0x05, 0x12, 0x34, 0x50, 0xAB, 0x00, 0x00}, {R{1, 2, 3, 4, 5, 0, 0, 0}}, BMP_ROWS_DONE, 8},
        {"4-bit absolute run of 3: two data bytes, no pad", 4, 8, 1,
         {0x00, 0x03, 0x12, 0x30, 0x00, 0x00}, {R{1, 2, 3, 0, 0, 0, 0, 0}}, BMP_ROWS_DONE, 6},
        {"4-bit absolute run of 6: three data bytes and a pad byte", 4, 8, 1,
         {0x00, 0x06, 0x12, 0x34, 0x56, 0xAB, 0x00, 0x00}, {R{1, 2, 3, 4, 5, 6, 0, 0}}, BMP_ROWS_DONE, 8},
        {"4-bit absolute run of 4: two data bytes, no pad", 4, 8, 1,
         {0x00, 0x04, 0x12, 0x34, 0x00, 0x00}, {R{1, 2, 3, 4, 0, 0, 0, 0}}, BMP_ROWS_DONE, 6},
        {"8-bit absolute run of 4: no pad byte", 8, 8, 1,
         {0x00, 0x04, 0x09, 0x08, 0x07, 0x06, 0x00, 0x00}, {R{9, 8, 7, 6, 0, 0, 0, 0}}, BMP_ROWS_DONE, 8},
        {"odd width 7: a run of 8 loses its last pixel", 8, 7, 1, {0x08, 0x04, 0x00, 0x00}, {R(7, 4)}, BMP_ROWS_DONE, 4},
        {"odd width 7, 4-bit: a run of 8 gives 1 2 1 2 1 2 1", 4, 7, 1, {0x08, 0x12, 0x00, 0x00}, {R{1, 2, 1, 2, 1, 2, 1}}, BMP_ROWS_DONE, 4},
        {"odd width 7: a run of 9 overruns after two bytes", 8, 7, 1, {0x09, 0x04, 0x00, 0x00}, {}, BMP_ERR_RLE_OVERRUN, 2},
        {"even width 8: a run of 9 overruns", 8, 8, 1, {0x09, 0x04, 0x00, 0x00}, {}, BMP_ERR_RLE_OVERRUN, 2},
        {"even width 8: a run of 8 fits", 8, 8, 1, {0x08, 0x04, 0x00, 0x00}, {R(8, 4)}, BMP_ROWS_DONE, 4},
        {"odd width 7: a one-pixel run at the end is dropped", 8, 7, 1,
         {0x07, 0x01, 0x01, 0x05, 0x00, 0x00}, {R(7, 1)}, BMP_ROWS_DONE, 6},
        {"odd width 7: a two-pixel run at the end overruns", 8, 7, 1, {0x07, 0x01, 0x02, 0x05, 0x00, 0x00}, {}, BMP_ERR_RLE_OVERRUN, 4},
        {"absolute runs get no odd-width allowance", 8, 7, 1, {0x00, 0x08, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0}, {}, BMP_ERR_RLE_OVERRUN, 2},
        {"4-bit absolute run past the end overruns before its data", 4, 8, 1, {0x02, 0x11, 0x00, 0x07, 0x12, 0x34, 0x50, 0x00}, {}, BMP_ERR_RLE_OVERRUN, 4},
        {"a delta may end exactly at the row's end", 8, 8, 1, {0x00, 0x02, 0x08, 0x00, 0x00, 0x00}, {R(8, 0)}, BMP_ROWS_DONE, 6},
        {"a delta past the row's end overruns after four bytes", 8, 8, 1, {0x00, 0x02, 0x09, 0x00, 0x00, 0x00}, {}, BMP_ERR_RLE_OVERRUN, 4},
        {"width 4: a second run past the full row overruns", 8, 4, 1, {0x04, 0x01, 0x04, 0x02, 0x00, 0x00}, {}, BMP_ERR_RLE_OVERRUN, 4},
        {"width 4: a full row ended by end of line", 8, 4, 2, {0x04, 0x01, 0x00, 0x00, 0x04, 0x02, 0x00, 0x01}, {R(4, 1), R(4, 2)}, BMP_ROWS_DONE, 4},
        {"a delta beyond the last row just blanks the rest", 8, 4, 3, {0x01, 0x03, 0x00, 0x02, 0x00, 0xFF}, {R{3, 0, 0, 0}, R(4, 0), R(4, 0)}, BMP_ROWS_DONE, 6},
        // The stream ending inside the codes acts as end of bitmap.
        {"data ends after a run", 8, 8, 2, {0x03, 0x05}, {R{5, 5, 5, 0, 0, 0, 0, 0}, R(8, 0)}, BMP_ROWS_DONE, 2, true},
        {"data ends inside a code", 8, 8, 2, {0x03, 0x05, 0x02}, {R{5, 5, 5, 0, 0, 0, 0, 0}, R(8, 0)}, BMP_ROWS_DONE, 3, true},
        {"a delta without its dy moves nothing and cannot overrun", 8, 8, 2, {0x02, 0x07, 0x00, 0x02, 0xFF},
         {R{7, 7, 0, 0, 0, 0, 0, 0}, R(8, 0)}, BMP_ROWS_DONE, 5, true},
        {"an absolute run cut short keeps what it wrote", 8, 8, 2, {0x00, 0x05, 0x01, 0x02},
         {R{1, 2, 0, 0, 0, 0, 0, 0}, R(8, 0)}, BMP_ROWS_DONE, 4, true},
        {"a missing pad byte simply ends the data", 8, 8, 2, {0x00, 0x03, 0x01, 0x02, 0x03},
         {R{1, 2, 3, 0, 0, 0, 0, 0}, R(8, 0)}, BMP_ROWS_DONE, 5, true},
        {"no codes at all", 4, 8, 2, {}, {R(8, 0), R(8, 0)}, BMP_ROWS_DONE, 0, true},
        {"4-bit: a delta cut before dy", 4, 3, 2, {0x01, 0x10, 0x00, 0x02, 0x01}, {R{1, 0, 0}, R(3, 0)}, BMP_ROWS_DONE, 5, true},
        {"4-bit: a run of 9 in a row of 8 overruns", 4, 8, 1, {0x09, 0x11, 0x00, 0x01}, {}, BMP_ERR_RLE_OVERRUN, 2},
        {"the second row overruns after a good first row", 8, 4, 2, {0x04, 0x01, 0x00, 0x00, 0x05, 0x01}, {R(4, 1)}, BMP_ERR_RLE_OVERRUN, 4},
        {"4-bit: a delta past the end of the second row", 4, 2, 2, {0x02, 0x11, 0x00, 0x00, 0x00, 0x02, 0x03, 0x00}, {R(2, 1)}, BMP_ERR_RLE_OVERRUN, 4},
        // clang-format on
    };
    return cases;
}

// The file's trailer follows the codes, so a case whose data should end early gets none.
Bytes case_file(const RleCase &c, int depth = 0) {
    Bytes file = rle_file(c.code_bits, c.width, c.height, c.codes, depth);
    if (c.data_ends) file.erase(file.end() - 4, file.end());
    return file;
}

TEST(RunLength, CodesGiveTheDocumentedRowsInEveryDeliveryPattern) {
    for (const RleCase &c : rle_cases()) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> expected;
        for (const auto &r : c.rows) expected.push_back(rgb_of(r));
        // 4-bit codes give the same rows in an 8-bit image too, whose palette starts the same.
        for (const int depth : {c.code_bits, 8}) {
            if (depth == 8 && c.code_bits == 8) continue;
            SCOPED_TRACE("depth " + std::to_string(depth));
            const Bytes file = case_file(c, depth);
            for (const Delivery &d : bmptest::all_patterns()) {
                SCOPED_TRACE(d.name());
                const Decoded got = bmptest::decode(file, Settings{}, d);
                ASSERT_EQ(got.init, BMP_OK);
                std::vector<std::string> rows;
                for (const Bytes &r : got.rows) rows.push_back(hex(r));
                EXPECT_EQ(rows, expected);
                EXPECT_EQ(got.last, c.last);
                EXPECT_EQ(got.geometry.rows_decoded, static_cast<int32_t>(c.rows.size()));
            }
        }
    }
}

TEST(RunLength, FirstRowConsumesExactlyItsCodeBytes) {
    for (const RleCase &c : rle_cases()) {
        SCOPED_TRACE(c.what);
        auto s = ready(case_file(c));
        Bytes row(3 * c.width);
        BMP_decode_row_pp(&s->ctx, row.data());
        // Whole delivery: the buffer after init starts at the codes.
        EXPECT_EQ(s->block_state()->in_pos, c.consumed);
        EXPECT_EQ(s->ctx.bytes_read, 0);
    }
}

TEST(RunLength, DeltaCarriesPendingRowsAndColumnAcrossCalls) {
    auto s = ready(
        rle_file(8, 8, 4, {0x02, 0x07, 0x00, 0x02, 0x03, 0x02, 0x02, 0x09, 0x00, 0x00, 0x00, 0x01}),
        Delivery::fixed(3));
    struct Step {
        int32_t pending, x;
        bool reads;
    } steps[] = {{1, 5, true}, {0, 5, false}, {0, 0, true}};
    Bytes row(24);
    for (const Step &st : steps) {
        const int calls = s->calls();
        const uint32_t pos = s->state()->in_pos;
        ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
        EXPECT_EQ(s->state()->rle_pending, st.pending);
        EXPECT_EQ(s->state()->rle_x, st.x);
        if (!st.reads) {
            EXPECT_EQ(s->calls(), calls) << "a blank row takes no input";
            EXPECT_EQ(s->state()->in_pos, pos);
        }
    }
}

TEST(RunLength, NothingIsReadAfterEndOfBitmap) {
    auto s = ready(rle_file(8, 8, 5, {0x02, 0x07, 0x00, 0x01, 0x03, 0x03}), Delivery::fixed(1));
    Bytes row(24);
    ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
    const int calls = s->calls();
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
        EXPECT_EQ(hex(row), rgb_of(std::vector<int>(8, 0)));
    }
    EXPECT_EQ(s->calls(), calls);
    EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_ROWS_DONE);
}

TEST(RunLength, OverrunLeavesTheCarriedFieldsOfTheLastGoodCall) {
    // Delta (3, 1) ends row 0 and resumes row 1 at column 3, where a run of 7 does not fit.
    auto s = ready(rle_file(8, 8, 3, {0x00, 0x02, 0x03, 0x01, 0x07, 0x01, 0x00, 0x00}));
    Bytes row(24);
    ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
    ASSERT_EQ(s->state()->rle_pending, 0);
    ASSERT_EQ(s->state()->rle_x, 3);
    EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_ERR_RLE_OVERRUN);
    EXPECT_EQ(s->block_state()->rle_x, 3);
    EXPECT_EQ(s->block_state()->rle_pending, 0);
    EXPECT_EQ(s->ctx.rows_decoded, 1);
    EXPECT_EQ(s->block_state()->in_pos, 6u);
    // The image cannot go on from the middle of a row's codes: later calls refuse.
    const int calls = s->calls();
    EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_ERR_BAD_CALL);
    EXPECT_EQ(s->calls(), calls);
    EXPECT_EQ(s->ctx.rows_decoded, 1);
}

TEST(RunLength, BoxSumsAtScaleTwoSkipTheLastOddColumn) {
    // Width 9, maximum 5 x 1: scale 2, four cells; column 8 (index 7) is decoded and never added.
    const Bytes file =
        rle_file(8, 9, 2, {0x08, 0x01, 0x01, 0x07, 0x00, 0x00, 0x08, 0x02, 0x01, 0x07, 0x00, 0x01});
    for (const Delivery &d : bmptest::all_patterns()) {
        SCOPED_TRACE(d.name());
        const Decoded got = bmptest::decode(file, Settings{BMP_OUT_RGB888, 1, 5, 1}, d);
        ASSERT_EQ(got.init, BMP_OK);
        ASSERT_EQ(got.rows.size(), 1u);
        // Entries 1 = (1, 254, 0x5B) and 2 = (2, 253, 0x58), twice each: (6/4, 1014/4, 358/4).
        EXPECT_EQ(hex(got.rows[0]), "01 FD 59 01 FD 59 01 FD 59 01 FD 59");
        EXPECT_EQ(got.last, BMP_ROWS_DONE);
    }
}

// `got_file` gives the `rows` rows that `want_file` does, whole and in `chunks`.
void expect_same_rows(const Bytes &want_file, const Bytes &got_file, const Settings &settings,
                      size_t rows, const Delivery &chunks) {
    const Decoded want = bmptest::decode(want_file, settings);
    ASSERT_EQ(want.last, BMP_ROWS_DONE);
    ASSERT_EQ(want.rows.size(), rows);
    for (const Delivery &d : {Delivery::whole(), chunks}) {
        const Decoded got = bmptest::decode(got_file, settings, d);
        EXPECT_EQ(got.last, BMP_ROWS_DONE);
        EXPECT_EQ(got.rows, want.rows);
    }
}

TEST(RunLength, BlankRowsInABandAreRowsOfEntryZero) {
    // 34 x 34: row 0 of index 3; a delta (5, 3) that finishes row 1 and leaves rows 2 and 3 blank;
    // row 4 resumes at column 5; then end of bitmap, or the data just ends. The same picture coded
    // row by row with runs of index 0 must come out the same at every scale, blank rows being
    // added a band at a time.
    const Bytes row0 = {0x22, 0x03, 0x00, 0x00};
    const Bytes row4 = {0x04, 0x07, 0x00, 0x00};
    const Bytes zeros = {0x22, 0x00, 0x00, 0x00};
    Bytes explicit_rows = row0;
    for (int r = 1; r < 4; ++r) explicit_rows.insert(explicit_rows.end(), zeros.begin(), zeros.end());
    explicit_rows.insert(explicit_rows.end(), {0x05, 0x00, 0x04, 0x07, 0x19, 0x00, 0x00, 0x00});
    for (int r = 5; r < 34; ++r) explicit_rows.insert(explicit_rows.end(), zeros.begin(), zeros.end());
    explicit_rows.insert(explicit_rows.end(), {0x00, 0x01});
    const Bytes with_delta = bmptest::cat({row0, {0x00, 0x02, 0x05, 0x03}, row4});
    const auto image = [](const Bytes &codes) {
        return Bmp{}.bits(8).compression(1).palette(palette(256)).size(34, 34).pixels(codes).build();
    };
    const Bytes want_file = image(explicit_rows);
    for (const bool end_of_bitmap : {true, false}) {
        const Bytes got_file =
            image(end_of_bitmap ? bmptest::cat({with_delta, {0x00, 0x01}}) : with_delta);
        for (const uint16_t scale : {1, 2, 3, 17}) {
            SCOPED_TRACE(std::string(end_of_bitmap ? "end of bitmap" : "data ends") + ", scale " +
                         std::to_string(scale));
            const uint16_t fit = static_cast<uint16_t>((34 + scale - 1) / scale);
            const Settings settings{BMP_OUT_RGB888, scale > 1, fit, fit};
            expect_same_rows(want_file, got_file, settings, size_t{34} / scale, Delivery::fixed(1));
        }
    }
}

// Codes that leave columns blank (end of line, deltas across and down, end of bitmap), written
// together with the picture they give: one index a pixel, 0 where no code writes.
struct BlankCoder {
    int32_t width, height;
    Bytes codes;
    std::vector<uint8_t> indices; // width x height, row after row
    int32_t x = 0, y = 0;

    BlankCoder(int32_t w, int32_t h) : width(w), height(h), indices(size_t(w) * size_t(h), 0) {}
    void run(int count, uint8_t index) {
        codes.insert(codes.end(), {uint8_t(count), index});
        std::fill_n(indices.begin() + y * width + x, count, index);
        x += count;
    }
    void end_of_line() {
        codes.insert(codes.end(), {0, 0});
        ++y;
        x = 0;
    }
    void delta(int dx, int dy) {
        codes.insert(codes.end(), {0, 2, uint8_t(dx), uint8_t(dy)});
        x += dx;
        y += dy;
    }
};

TEST(RunLength, BlankStretchesComeOutAsRunsOfEntryZeroAtEveryScale) {
    // 700 x 40, palette entry 0 not black: rows that end early, gaps of two 255-column deltas,
    // deltas that leave blank rows and resume part way along, then end of bitmap. The same picture
    // coded row by row as runs must give the same rows at every scale, where long stretches are
    // counted per cell and added a band at a time, in lanes (scales up to 16) and in planes.
    BlankCoder c(700, 40);
    for (int group = 0; c.y < 34; ++group) {
        c.run(5 + group, 3);
        c.end_of_line();
        c.delta(255, 0);
        c.delta(255 - group, 0);
        c.run(3, 7);
        c.end_of_line();
        c.run(2 + 3 * group, 9);
        c.delta(100 + group, 1 + group % 3);
        c.run(4, 11);
        c.end_of_line();
    }
    c.codes.insert(c.codes.end(), {0, 1});
    const auto image = [](const Bytes &codes) {
        return Bmp{}.bits(8).compression(1).palette(palette(256)).size(700, 40).pixels(codes).build();
    };
    const Bytes want_file =
        image(bmptest::rle_encode(bmptest::RleCodes::k8, c.indices.data(), 700, 40));
    const Bytes got_file = image(c.codes);
    for (const uint16_t scale : {1, 2, 3, 5, 16, 17, 20, 40}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const Settings settings{BMP_OUT_RGB888, 1, uint16_t((700 + scale - 1) / scale),
                                uint16_t((40 + scale - 1) / scale)};
        expect_same_rows(want_file, got_file, settings, size_t{40} / scale, Delivery::fixed(3));
    }
}

TEST(RunLength, DecodeCompressedLeavesTheBoxSumsOfOneBand) {
    // Scale 2, four cells, each given palette entries 1 = (1, 254, 0x5B) and 2 = (2, 253, 0x58)
    // twice: sums 6, 1014 and 358. At width 9, column 8 (entry 7) is decoded and never added.
    struct Case {
        const char *what;
        int32_t width;
        uint16_t max_width; // scale 2 with a maximum height of 1
        Bytes codes;
    } cases[] = {
        // clang-format off
        {"width 8", 8, 4, {0x08, 0x01, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00}},
        {"width 9", 9, 5, {0x08, 0x01, 0x01, 0x07, 0x00, 0x00, 0x08, 0x02, 0x01, 0x07, 0x00, 0x00}},
        // clang-format on
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto s = ready(rle_file(8, c.width, 2, c.codes), Delivery::whole(),
                       Settings{BMP_OUT_RGB888, 1, c.max_width, 1});
        ASSERT_EQ(s->ctx.out_width, 4);
        int32_t *planes = static_cast<int32_t *>(s->ctx.mem_blocks[1].base);
        std::fill(planes, planes + 12, 0);
        ASSERT_EQ(BMP_decode_compressed(&s->ctx), BMP_OK);
        EXPECT_EQ(std::vector<int32_t>(planes, planes + 12),
                  (std::vector<int32_t>{6, 6, 6, 6, 1014, 1014, 1014, 1014, 358, 358, 358, 358}));
    }
}

// Three planes of `cells` cells, the first `head.size()` of each holding `head`, the rest `rest`.
std::vector<int32_t> planes_of(size_t cells, const std::vector<std::array<int32_t, 3>> &head,
                               std::array<int32_t, 3> rest) {
    std::vector<int32_t> planes;
    for (size_t p = 0; p < 3; ++p)
        for (size_t i = 0; i < cells; ++i) planes.push_back(i < head.size() ? head[i][p] : rest[p]);
    return planes;
}

TEST(RunLength, DecodeCompressedLeavesTheSumsSoFarWhenTheHostFailsAndEndsTheImage) {
    // Palette entries 0 = (0, 255, 0x5A), 1 = (1, 254, 0x5B) and 2 = (2, 253, 0x58). Row 0 is
    // entry 1 throughout, or blank (a stretch long enough to wait for the band's end); row 1 gets a
    // run of entry 2 over the first cell (or two), and the host's next read fails. Each cell holds
    // its sums over the pixels decoded by then, red plane, green plane, blue plane.
    struct Case {
        const char *what;
        int32_t width, height;
        uint16_t max_width, max_height;
        Bytes codes; // two bytes a delivery: the fourth delivery fails
        std::vector<int32_t> planes;
    } cases[] = {
        // clang-format off
        {"scale 2, sums in lanes", 8, 2, 4, 1, {0x08, 0x01, 0x00, 0x00, 0x02, 0x02, 0x00, 0x00},
         {6, 2, 2, 2, 1014, 508, 508, 508, 358, 182, 182, 182}},
        {"scale 17, sums in planes", 34, 17, 2, 1, {0x22, 0x01, 0x00, 0x00, 0x11, 0x02, 0x00, 0x00},
         {51, 17, 8619, 4318, 3043, 1547}},
        {"scale 2, a blank row waiting", 32, 2, 16, 1, {0x00, 0x00, 0x02, 0x02, 0x02, 0x02, 0x00, 0x00},
         planes_of(16, {{4, 1016, 356}, {4, 1016, 356}}, {0, 510, 180})},
        // clang-format on
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto s = ready(rle_file(8, c.width, c.height, c.codes), Delivery::fixed(2),
                       Settings{BMP_OUT_RGB888, 1, c.max_width, c.max_height});
        ASSERT_EQ(3 * size_t{s->ctx.out_width}, c.planes.size());
        s->fail_at = s->calls() + 4;
        s->fail_code = 4321;
        ASSERT_EQ(BMP_decode_compressed(&s->ctx), 4321);
        const int32_t *planes = static_cast<const int32_t *>(s->ctx.mem_blocks[1].base);
        EXPECT_EQ(std::vector<int32_t>(planes, planes + c.planes.size()), c.planes);
        const int calls = s->calls();
        Bytes row(3 * size_t{s->ctx.out_width}, 0xCD);
        EXPECT_EQ(BMP_decode_compressed(&s->ctx), BMP_ERR_BAD_CALL);
        EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_ERR_BAD_CALL);
        EXPECT_EQ(s->calls(), calls);
        EXPECT_EQ(row, Bytes(row.size(), 0xCD));
    }
}

TEST(RunLength, DecodeCompressedRefusesOtherImagesAndCallsBeforeInit) {
    EXPECT_EQ(BMP_decode_compressed(nullptr), BMP_ERR_BAD_CALL);
    bmptest::Stream before_init(rle_file(8, 8, 2, {0x08, 0x01, 0x00, 0x01}));
    ASSERT_EQ(BMP_query_dec_mem(&before_init.ctx), BMP_OK);
    EXPECT_EQ(BMP_decode_compressed(&before_init.ctx), BMP_ERR_BAD_CALL);

    // An uncompressed image, its planes filled: nothing is read and nothing changes.
    auto s = ready(Bmp{}.bits(24).size(4, 2).rows({Bytes(12, 1), Bytes(12, 2)}), Delivery::whole(),
                   Settings{BMP_OUT_RGB888, 1, 2, 1});
    uint8_t *planes = static_cast<uint8_t *>(s->ctx.mem_blocks[1].base);
    const size_t plane_bytes = static_cast<size_t>(s->ctx.mem_blocks[1].size);
    std::fill(planes, planes + plane_bytes, 0x5C);
    const uint32_t pos = s->state()->in_pos;
    const int calls = s->calls();
    EXPECT_EQ(BMP_decode_compressed(&s->ctx), BMP_ERR_BAD_CALL);
    EXPECT_EQ(s->calls(), calls);
    EXPECT_EQ(s->state()->in_pos, pos);
    EXPECT_EQ(Bytes(planes, planes + plane_bytes), Bytes(plane_bytes, 0x5C));
}

TEST(RunLength, BlankRowsTakePaletteEntryZeroInEveryFormat) {
    const Bytes file =
        Bmp{}.bits(8).compression(1).palette({0x070809}).size(2, 1).pixels({0x00, 0x01});
    struct Case {
        int32_t format;
        const char *row;
    } cases[] = {{BMP_OUT_RGB888, "07 08 09 07 08 09"},
                 {BMP_OUT_RGB666, "04 08 08 04 08 08"},
                 {BMP_OUT_RGB565, "41 00 41 00"},
                 {BMP_OUT_RGB555, "42 00 42 00"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        const Decoded got = bmptest::decode(file, Settings{c.format});
        ASSERT_EQ(got.rows.size(), 1u);
        EXPECT_EQ(hex(got.rows[0]), c.row);
    }
}

} // namespace
