// SPDX-License-Identifier: MIT
// The four output converters and their table.
#include "bmpdec.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using bmptest::hex;
using Bytes = std::vector<uint8_t>;

// Run one converter over pixels given as (red, green, blue) and return the bytes it wrote, with a
// guard area behind them that must stay untouched.
Bytes convert(BMP_convert_fn fn, const std::vector<std::array<int32_t, 3>> &pixels,
              size_t bytes_per_pixel, int32_t *result = nullptr) {
    // The planes lie one after another, all reds, then all greens, then all blues, so component c
    // of pixel i goes to index c * n + i. With three pixels, the green of pixel 1 sits at index 4.
    const int32_t count = static_cast<int32_t>(pixels.size());
    std::vector<int32_t> planes(3 * pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        for (size_t c = 0; c < 3; ++c) planes[c * pixels.size() + i] = pixels[i][c];
    // The eight extra bytes are the guard. They are allocated with the row so that a converter
    // running slightly too far still writes inside the vector, where the loop below can see the
    // damage.
    Bytes row(bytes_per_pixel * pixels.size() + 8, 0xEE);
    const int32_t r = fn(planes.data(), row.data(), count);
    if (result) *result = r;
    // EXPECT has to be used here, not ASSERT: a fatal GoogleTest assertion returns without a value
    // and does not compile in a function that returns one.
    for (size_t i = bytes_per_pixel * pixels.size(); i < row.size(); ++i)
        EXPECT_EQ(row[i], 0xEE) << "converter wrote past its " << count << " pixels";
    // Dropping the guard leaves exactly the pixel bytes, so callers can compare the whole vector.
    row.resize(bytes_per_pixel * pixels.size());
    return row;
}

// The entries of kCases are filled in by position and four fields share one type, so swapping two
// of these fields would still compile and pair converters with the wrong bytes.
struct FormatCase {
    const char *what;
    std::array<int32_t, 3> rgb;
    Bytes rgb888, rgb565, rgb555, rgb666; // bytes in memory, little-endian words
};

// The first entry in RGB565 is 31 << 11 | 32 << 5 | 8 = 0xFC08, stored low byte first as 08 FC. In
// RGB555 it is 31 << 11 | 16 << 6 | 8 << 1 = 0xFC10. RGB666 keeps three bytes and clears the low
// two bits of each, so 0x56 becomes 0x54.
const FormatCase kCases[] = {
    // clang-format off
    {"worked value 255,128,64", {255, 128, 64}, {0xFF, 0x80, 0x40}, {0x08, 0xFC}, {0x10, 0xFC}, {0xFC, 0x80, 0x40}},
    {"worked value 0x12,0x34,0x56", {0x12, 0x34, 0x56}, {0x12, 0x34, 0x56}, {0xAA, 0x11}, {0x94, 0x11}, {0x10, 0x34, 0x54}},
    {"black", {0, 0, 0}, {0, 0, 0}, {0, 0}, {0, 0}, {0, 0, 0}},
    {"white keeps bit 0 of RGB555 clear", {255, 255, 255}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF}, {0xFE, 0xFF}, {0xFC, 0xFC, 0xFC}},
    // Only the low eight bits count: 256 -> 0, 511 -> 255, 677 -> 0xA5; the 555 word is
    // green 31 << 6 | blue 20 << 1 = 0x07E8.
    {"values above 255 wrap, not clamp", {256, 511, 677}, {0x00, 0xFF, 0xA5}, {0xF4, 0x07}, {0xE8, 0x07}, {0x00, 0xFC, 0xA4}},
    {"negative values use their low byte", {-1, -256, -2}, {0xFF, 0x00, 0xFE}, {0x1F, 0xF8}, {0x3E, 0xF8}, {0xFC, 0x00, 0xFC}},
    {"low bits truncate, not round", {7, 3, 7}, {7, 3, 7}, {0x00, 0x00}, {0x00, 0x00}, {0x04, 0x00, 0x04}},
    {"one field at a time: red", {0xF8, 0, 0}, {0xF8, 0, 0}, {0x00, 0xF8}, {0x00, 0xF8}, {0xF8, 0, 0}},
    {"one field at a time: green", {0, 0xFC, 0}, {0, 0xFC, 0}, {0xE0, 0x07}, {0xC0, 0x07}, {0, 0xFC, 0}},
    {"one field at a time: blue", {0, 0, 0xF8}, {0, 0, 0xF8}, {0x1F, 0x00}, {0x3E, 0x00}, {0, 0, 0xF8}},
    // clang-format on
};

TEST(Converters, WriteTheDocumentedBytesForEachFormat) {
    for (const FormatCase &c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hex(convert(BMP_Convert_RGB888, {c.rgb}, 3)), hex(c.rgb888));
        EXPECT_EQ(hex(convert(BMP_Convert_RGB565, {c.rgb}, 2)), hex(c.rgb565));
        EXPECT_EQ(hex(convert(BMP_Convert_RGB555, {c.rgb}, 2)), hex(c.rgb555));
        EXPECT_EQ(hex(convert(BMP_Convert_RGB666, {c.rgb}, 3)), hex(c.rgb666));
    }
}

// The table has ten pixels, so the rows are 10, 20 and 30 long. A converter working in steps of
// eight would have 2, 4 and 6 pixels left over.
TEST(Converters, RowsOfManyPixelsGiveEveryPixelItsDocumentedBytes) {
    // The case table as one row, one to three times over: rows long enough for converters that
    // take several pixels a step, with a few left over.
    for (size_t times = 1; times <= 3; ++times) {
        SCOPED_TRACE(times);
        std::vector<std::array<int32_t, 3>> px;
        Bytes rgb888, rgb565, rgb555, rgb666;
        for (size_t t = 0; t < times; ++t) {
            for (const FormatCase &c : kCases) {
                // Pixel and expected bytes are appended in the same pass, which keeps the four
                // expected rows in step with px.
                px.push_back(c.rgb);
                rgb888.insert(rgb888.end(), c.rgb888.begin(), c.rgb888.end());
                rgb565.insert(rgb565.end(), c.rgb565.begin(), c.rgb565.end());
                rgb555.insert(rgb555.end(), c.rgb555.begin(), c.rgb555.end());
                rgb666.insert(rgb666.end(), c.rgb666.begin(), c.rgb666.end());
            }
        }
        EXPECT_EQ(hex(convert(BMP_Convert_RGB888, px, 3)), hex(rgb888));
        EXPECT_EQ(hex(convert(BMP_Convert_RGB565, px, 2)), hex(rgb565));
        EXPECT_EQ(hex(convert(BMP_Convert_RGB555, px, 2)), hex(rgb555));
        EXPECT_EQ(hex(convert(BMP_Convert_RGB666, px, 3)), hex(rgb666));
    }
}

TEST(Converters, ReadGreenAndBlueOneAndTwoPlaneLengthsOnAndKeepPixelOrder) {
    // Three pixels, so a converter that took the planes as interleaved triples would mix them up.
    const std::vector<std::array<int32_t, 3>> px = {
        {0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90}};
    // Starting at -1 means that a 3 can only have come from the converter's return value.
    int32_t result = -1;
    EXPECT_EQ(hex(convert(BMP_Convert_RGB888, px, 3, &result)), "10 20 30 40 50 60 70 80 90");
    EXPECT_EQ(result, 3);
    // 0x10,0x20,0x30 -> 2<<11 | 8<<5 | 6 = 0x1106; 0x40,0x50,0x60 -> 8<<11 | 20<<5 | 12 = 0x428C;
    // 0x70,0x80,0x90 -> 14<<11 | 32<<5 | 18 = 0x7412.
    EXPECT_EQ(hex(convert(BMP_Convert_RGB565, px, 2, &result)), "06 11 8C 42 12 74");
    EXPECT_EQ(result, 3);
    // 555: (r>>3)<<11 | (g>>3)<<6 | (b>>3)<<1: 0x110C, 0x4298, 0x7424.
    EXPECT_EQ(hex(convert(BMP_Convert_RGB555, px, 2, &result)), "0C 11 98 42 24 74");
    EXPECT_EQ(result, 3);
    // None of these components has its low two bits set, so RGB666 gives the same bytes as RGB888.
    EXPECT_EQ(hex(convert(BMP_Convert_RGB666, px, 3, &result)), "10 20 30 40 50 60 70 80 90");
    EXPECT_EQ(result, 3);
}

// The converters are called directly because convert() takes the count from the number of pixels
// and cannot pass a negative one.
TEST(Converters, ZeroOrNegativeCountWritesNothingAndReturnsZero) {
    const BMP_convert_fn fns[] = {BMP_Convert_RGB888, BMP_Convert_RGB565, BMP_Convert_RGB555,
                                  BMP_Convert_RGB666};
    int32_t planes[3] = {1, 2, 3};
    for (int32_t count : {0, -1, -100}) {
        for (BMP_convert_fn fn : fns) {
            SCOPED_TRACE(count);
            uint8_t row[8];
            std::memset(row, 0xEE, sizeof row);
            EXPECT_EQ(fn(planes, row, count), 0);
            for (uint8_t b : row) EXPECT_EQ(b, 0xEE);
        }
    }
}

TEST(Converters, Rgb555NeverSetsBitZero) {
    for (int v = 0; v < 256; ++v) {
        // Blue sits directly above bit 0, as (b >> 3) << 1, so 255 gives 0x3E. The grey, blue-only
        // and red-only pixels show whether any field spills into that bit.
        const Bytes w = convert(BMP_Convert_RGB555, {{v, v, v}, {0, 0, v}, {v, 0, 0}}, 2);
        // Words are stored low byte first, so bit 0 of each word is in the byte at the even index.
        for (size_t i = 0; i < w.size(); i += 2) ASSERT_EQ(w[i] & 1, 0) << "value " << v;
    }
}

TEST(Converters, TableIsIndexedByFormatCode) {
    EXPECT_EQ(arrayFPOutputformat[BMP_OUT_RGB888], &BMP_Convert_RGB888);
    EXPECT_EQ(arrayFPOutputformat[BMP_OUT_RGB565], &BMP_Convert_RGB565);
    EXPECT_EQ(arrayFPOutputformat[BMP_OUT_RGB555], &BMP_Convert_RGB555);
    EXPECT_EQ(arrayFPOutputformat[BMP_OUT_RGB666], &BMP_Convert_RGB666);
}

} // namespace
