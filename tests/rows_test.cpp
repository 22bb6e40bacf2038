// SPDX-License-Identifier: MIT
// Row decoding: every depth, mode and format, down-scaling and its box floors, formats changed
// between rows, and the row call's own rules.
#include "bmp_builder.h"
#include "bmpdec.h"
#include "decoder_state.h"
#include "rle_encode.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using bmptest::Bmp;
using bmptest::Bytes;
using bmptest::Decoded;
using bmptest::Delivery;
using bmptest::hex;
using bmptest::pack1;
using bmptest::pack4;
using bmptest::px16;
using bmptest::ready;
using bmptest::Settings;

// Channels are kept as int and not as bytes because box_means adds up whole boxes in this type
// before it divides. Values of finished pixels lie in 0 to 255, and packed narrows them to bytes.
struct Rgb {
    int r, g, b;
};
using PixelRows = std::vector<std::vector<Rgb>>;

// The output pixel layouts, written out from their bit diagrams.
Bytes packed(const std::vector<Rgb> &row, int32_t format) {
    Bytes out;
    for (const Rgb &p : row) {
        // There is no default case: a format outside the four adds no bytes, so the expected row
        // would come out empty and the comparison would fail rather than pass by chance.
        switch (format) {
        case BMP_OUT_RGB888:
            // Output order is red, green, blue, the reverse of the blue, green, red order in which
            // the file stores 24-bit and 32-bit pixels.
            out.insert(out.end(), {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b)});
            break;
        case BMP_OUT_RGB666:
            // Still three bytes a pixel: each channel keeps its top six bits in place and the two
            // low bits are cleared, so 0x53 becomes 0x50.
            out.insert(out.end(), {uint8_t(p.r & 0xFC), uint8_t(p.g & 0xFC), uint8_t(p.b & 0xFC)});
            break;
        case BMP_OUT_RGB565: {
            // Red takes bits 15 to 11, green 10 to 5 and blue 4 to 0, and the low byte is written
            // first. The colour 0x10, 0x20, 0x30 gives 2 << 11 | 8 << 5 | 6 = 0x1106, stored as 06
            // 11.
            const uint16_t w = uint16_t((p.r >> 3) << 11 | (p.g >> 2) << 5 | (p.b >> 3));
            out.insert(out.end(), {uint8_t(w), uint8_t(w >> 8)});
            break;
        }
        case BMP_OUT_RGB555: {
            // The three 5-bit fields sit at the top of the word and bit 0 stays 0. The colour
            // 0x10, 0x20, 0x30 gives 2 << 11 | 4 << 6 | 6 << 1 = 0x110C, stored as 0C 11.
            const uint16_t w = uint16_t((p.r >> 3) << 11 | (p.g >> 3) << 6 | (p.b >> 3) << 1);
            out.insert(out.end(), {uint8_t(w), uint8_t(w >> 8)});
            break;
        }
        }
    }
    return out;
}

// One string per row lets a failed comparison print the differing bytes as text, and comparing the
// two vectors checks the number of rows as well as their contents.
std::vector<std::string> hex_rows(const Decoded &d) {
    std::vector<std::string> out;
    for (const Bytes &r : d.rows) out.push_back(hex(r));
    return out;
}

// The pixels are given without a format and packed only here, so one set of expected pixels serves
// all four layouts. For scaled images this also fixes the order of the work: the mean is floored
// at 8 bits first, and the layout drops its low bits afterwards.
std::vector<std::string> expected_rows(const PixelRows &rows, int32_t format) {
    std::vector<std::string> out;
    for (const auto &r : rows) out.push_back(hex(packed(r, format)));
    return out;
}

// Decode under every delivery pattern and require the same rows, count and codes as whole delivery.
Decoded decode_everywhere(const Bytes &file, const Settings &settings) {
    const Decoded whole = bmptest::decode(file, settings, Delivery::whole());
    for (const Delivery &d : bmptest::all_patterns()) {
        SCOPED_TRACE("delivery " + d.name());
        const Decoded other = bmptest::decode(file, settings, d);
        EXPECT_EQ(other.query, whole.query);
        EXPECT_EQ(other.init, whole.init);
        EXPECT_EQ(other.row_results, whole.row_results);
        EXPECT_EQ(hex_rows(other), hex_rows(whole));
        EXPECT_EQ(other.geometry.rows_decoded, whole.geometry.rows_decoded);
    }
    // The loop has held the other deliveries to this result, so a caller needs to compare just
    // this one with its expected rows. The loop uses EXPECT and not ASSERT, so one differing
    // pattern does not hide the ones after it.
    return whole;
}

// Palettes with a distinct colour per index.
std::vector<uint32_t> palette16() {
    // Entries are written as 0xRRGGBB. Index 3 gives red 0x30, green 0xCF and blue 0x03, so a
    // wrong index shows in each channel.
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < 16; ++i) p.push_back((i * 16) << 16 | (255 - i * 16) << 8 | i);
    return p;
}
// The same formula as palette16, as separate channels. The two must change together, or the
// expected pixels no longer describe the palette in the file.
Rgb pal16(int i) { return {i * 16, 255 - i * 16, i}; }

// Red rises and green falls with the index, while the exclusive-or keeps blue different from index
// to index without following red. Index 0 is not black but red 0, green 255, blue 0x5A, which
// matters where missing data is read as index 0.
std::vector<uint32_t> palette256() {
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < 256; ++i) p.push_back(i << 16 | (255 - i) << 8 | (i ^ 0x5A));
    return p;
}
// Must stay in step with palette256, whose entry i this spells out as channels.
Rgb pal256(int i) { return {i, 255 - i, i ^ 0x5A}; }

// The cases fill this aggregate by position, so the order of the fields matters: the scaled cases
// end in maximum width, maximum height and 1. A case that stops after its rows keeps the defaults,
// with scaling off and limits of 65535, and is decoded pixel for pixel.
struct RowCase {
    const char *what;
    Bmp bmp;
    PixelRows rows; // expected pixels of every output row, in delivery order
    uint16_t max_w = 65535, max_h = 65535;
    int32_t scale_enable = 0;
};

std::vector<RowCase> row_cases() {
    const Rgb P0{0x10, 0x20, 0x30}, P1{0xF0, 0xE0, 0xD0};
    // The two entries are P0 and P1 in index order. Filling the row padding with 0xEE, here and in
    // other cases, makes a decoder that takes padding for pixels give wrong colours instead of
    // harmless zeros.
    const Bmp one_bit = Bmp{}.bits(1).palette({0x102030, 0xF0E0D0}).row_fill(0xEE);
    std::vector<RowCase> c;
    // The leftmost pixel is the top bit: 0xB2 is 10110010, and the first two bits of 0xFF supply
    // pixels 8 and 9. In the second row those two pixels are 0 while the six dropped bits of 0x3F
    // are all 1, so using the wrong end of the byte would show.
    c.push_back(
        {"1-bit, width 10: two bytes a row, the low six bits of the second dropped",
         Bmp(one_bit).size(10, 2).rows({{0xB2, 0xFF}, {0x4D, 0x3F}}),
         {{P1, P0, P1, P1, P0, P0, P1, P0, P1, P1}, {P0, P1, P0, P0, P1, P1, P0, P1, P0, P0}}});
    // Thirty-three bits need five bytes, and rows are padded to a multiple of four, hence eight.
    // The fifth byte supplies a single pixel from its top bit: P1 from 0xFF and P0 from 0x7F,
    // whose other bits are all 1.
    c.push_back({"1-bit, width 33: five bytes and 3 of padding",
                 Bmp(one_bit).size(33, 2).rows(
                     {{0xFF, 0x00, 0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0x00, 0xFF, 0x7F}}),
                 {
                     {P1, P1, P1, P1, P1, P1, P1, P1, P0, P0, P0, P0, P0, P0, P0, P0, P1,
                      P1, P1, P1, P1, P1, P1, P1, P0, P0, P0, P0, P0, P0, P0, P0, P1},
                     {P0, P0, P0, P0, P0, P0, P0, P0, P1, P1, P1, P1, P1, P1, P1, P1, P0,
                      P0, P0, P0, P0, P0, P0, P0, P1, P1, P1, P1, P1, P1, P1, P1, P0},
                 }});
    c.push_back(
        {"1-bit, width 3, core header with 3-byte entries",
         Bmp{}.header_size(12).bits(1).palette({0x102030, 0xF0E0D0}).size(3, 1).rows({{0x5F}}),
         {{P0, P1, P0}}});
    c.push_back({"4-bit, width 5: the low nibble of the third byte dropped",
                 Bmp{}
                     .bits(4)
                     .palette(palette16())
                     .size(5, 2)
                     .row_fill(0xEE)
                     .rows({{0x12, 0x34, 0x5F}, {0xFE, 0xDC, 0xB7}}),
                 {{pal16(1), pal16(2), pal16(3), pal16(4), pal16(5)},
                  {pal16(15), pal16(14), pal16(13), pal16(12), pal16(11)}}});
    c.push_back({"4-bit, width 7: four bytes and no padding",
                 Bmp{}
                     .bits(4)
                     .palette(palette16())
                     .size(7, 2)
                     .rows({{0x01, 0x23, 0x45, 0x6A}, {0x76, 0x54, 0x32, 0x10}}),
                 {{pal16(0), pal16(1), pal16(2), pal16(3), pal16(4), pal16(5), pal16(6)},
                  {pal16(7), pal16(6), pal16(5), pal16(4), pal16(3), pal16(2), pal16(1)}}});
    c.push_back(
        {"8-bit, width 3: one byte of padding",
         Bmp{}
             .bits(8)
             .palette(palette256())
             .size(3, 2)
             .row_fill(0xEE)
             .rows({{0x00, 0x7F, 0xFF}, {0x80, 0x01, 0xFE}}),
         {{pal256(0), pal256(0x7F), pal256(0xFF)}, {pal256(0x80), pal256(1), pal256(0xFE)}}});
    // A 5-bit field is shifted left by three without filling the low bits, so the full value 31
    // gives 248 and not 255. The pixel 0x4210 holds 16 in each field and gives 128 three times,
    // while 0x8000 has just the dropped bit set and gives black.
    c.push_back(
        {"16-bit 5-5-5: bit 15 dropped, fields times 8",
         Bmp{}.bits(16).size(3, 2).row_fill(0xEE).rows(
             {px16({0x8000, 0x7FFF, 0x7C00}), px16({0x03E0, 0x001F, 0x4210})}),
         {{{0, 0, 0}, {248, 248, 248}, {248, 0, 0}}, {{0, 248, 0}, {0, 0, 248}, {128, 128, 128}}}});
    c.push_back({"16-bit 5-5-5, width 2: no padding",
                 Bmp{}.bits(16).size(2, 2).rows({px16({0x0421, 0x1234}), px16({0xFFFF, 0x0000})}),
                 // 0x1234: red (0x1000 >> 7) = 32, green (0x0220 >> 2) = 136, blue 0x14 << 3 = 160.
                 {{{8, 8, 8}, {32, 136, 160}}, {{248, 248, 248}, {0, 0, 0}}}});
    // Green has six bits and so is multiplied by 4 where red and blue are multiplied by 8. The
    // pixel 0x0821 holds 1 in each field and shows the two factors side by side: 8, 4, 8.
    c.push_back({"16-bit bit fields 5-6-5 after a 40-byte header",
                 Bmp{}
                     .bits(16)
                     .compression(3)
                     .masks_after(0xF800, 0x07E0, 0x001F)
                     .size(3, 1)
                     .rows({px16({0xFFFF, 0x8410, 0x0821})}),
                 {{{248, 252, 248}, {128, 128, 128}, {8, 4, 8}}}});
    c.push_back({"16-bit bit fields in a 108-byte header: 8-bit masks unchanged, 9 bits give 0",
                 Bmp{}
                     .header_size(108)
                     .bits(16)
                     .compression(3)
                     .masks(0x00FF, 0xFF00, 0x01FF)
                     .size(2, 1)
                     .rows({px16({0x1234, 0xABCD})}),
                 {{{0x34, 0x12, 0}, {0xCD, 0xAB, 0}}}});
    // Blue's mask covers bits 3 and 16. Bit 16 lies above a 16-bit pixel and reads as 0, yet it
    // still counts towards the field's width of two, so bit 3 alone gives 1 << 6 = 64. In 0x800D
    // red has both its bits, 3 << 6 = 192, and green has just its upper one, 2 << 6 = 128.
    c.push_back({"16-bit bit fields with gaps are compacted in order",
                 Bmp{}
                     .header_size(56)
                     .bits(16)
                     .compression(3)
                     .masks(0x0005, 0xA000, 0x00010008)
                     .size(3, 1)
                     .rows({px16({0x0004, 0xA001, 0x800D})}),
                 {{{128, 0, 0}, {64, 192, 0}, {192, 128, 64}}}});
    c.push_back({"16-bit bit fields: an empty mask gives 0, a 1-bit mask gives 0 or 128",
                 Bmp{}
                     .header_size(52)
                     .bits(16)
                     .compression(3)
                     .masks(0, 0x8000, 0x0001)
                     .size(2, 1)
                     .rows({px16({0xFFFF, 0x7FFE})}),
                 {{{0, 128, 128}, {0, 0, 0}}}});
    // Rows of 3, 6, 9 and 12 bytes need 1, 2, 3 and 0 bytes of padding, so these four widths go
    // through each amount a row can have.
    for (int32_t w = 1; w <= 4; ++w) {
        Bytes r0, r1;
        std::vector<Rgb> e0, e1;
        for (int x = 0; x < w; ++x) {
            // Bytes are stored blue, green, red, so the expected pixel lists them backwards: at x
            // = 1 the stored bytes 4, 5, 6 become red 6, green 5, blue 4.
            r0.insert(r0.end(), {uint8_t(1 + 3 * x), uint8_t(2 + 3 * x), uint8_t(3 + 3 * x)});
            e0.push_back({3 + 3 * x, 2 + 3 * x, 1 + 3 * x});
            r1.insert(r1.end(), {uint8_t(0xF1 - x), uint8_t(0xA2 + x), uint8_t(0x53 + x)});
            e1.push_back({0x53 + x, 0xA2 + x, 0xF1 - x});
        }
        static const char *names[] = {"", "24-bit, width 1: padding 1",
                                      "24-bit, width 2: padding 2", "24-bit, width 3: padding 3",
                                      "24-bit, width 4: no padding"};
        c.push_back({names[w], Bmp{}.bits(24).size(w, 2).row_fill(0xEE).rows({r0, r1}), {e0, e1}});
    }
    // Down-scaling by box averaging.
    {
        // Source pixel (x, y): blue 10x + y, green 100 + x, red 200 + y. Each 2 x 2 box then averages
        // to red 200 + 2b, green 100 + 2j, blue 20j + 2b + 5 (means end in .5 and are floored).
        std::vector<Bytes> src;
        for (int y = 0; y < 7; ++y) {
            Bytes r;
            for (int x = 0; x < 7; ++x)
                r.insert(r.end(), {uint8_t(10 * x + y), uint8_t(100 + x), uint8_t(200 + y)});
            src.push_back(r);
        }
        PixelRows out;
        for (int b = 0; b < 3; ++b) {
            std::vector<Rgb> row;
            for (int j = 0; j < 3; ++j)
                row.push_back({200 + 2 * b, 100 + 2 * j, 20 * j + 2 * b + 5});
            out.push_back(row);
        }
        // A maximum of 4 x 4 gives 7 / 4 rounded up, scale 2, and the output is 7 / 2 rounded
        // down, 3 x 3. The result can therefore be smaller than the maximum.
        c.push_back({"24-bit 7 x 7 at scale 2: column 6 dropped, row 6 never read",
                     Bmp{}.bits(24).size(7, 7).row_fill(0xEE).rows(src), out, 4, 4, 1});
    }
    // Red sums to 765, and 765 / 4 = 191.25 is floored to 191. The single 9 in blue and in green
    // gives 9 / 4 = 2.
    c.push_back({"24-bit box of reds 255, 255, 255, 0 gives 191",
                 Bmp{}.bits(24).size(2, 2).rows({{0, 0, 255, 0, 0, 255}, {0, 0, 255, 9, 9, 0}}),
                 {{{191, 2, 2}}},
                 1,
                 1,
                 1});
    // The colour of index 1 is 200, 100, 40. Box 0 holds three such pixels out of four, which
    // gives 150, 75, 30; box 1 holds one, which gives 50, 25, 10. Column 4 is in no whole box, and
    // its 1 bits must not be counted.
    c.push_back({"1-bit width 5 at scale 2",
                 Bmp{}
                     .bits(1)
                     .palette({0, 0xC86428})
                     .size(5, 2)
                     .rows({pack1({1, 1, 0, 1, 1}), pack1({1, 0, 0, 0, 1})}),
                 {{{150, 75, 30}, {50, 25, 10}}},
                 3,
                 1,
                 1});
    // The box holds entries 1, 2, 4 and 4. Red and green each sum to 100 + 255 + 255 = 610, giving
    // 152 from 152.5, and blue sums to 510, giving 127 from 127.5. The third column is dropped.
    c.push_back({"4-bit width 3 at scale 2",
                 Bmp{}
                     .bits(4)
                     .palette({0, 0x640000, 0x006400, 0x000064, 0xFFFFFF})
                     .size(3, 2)
                     .rows({pack4({1, 2, 3}), pack4({4, 4, 1})}),
                 {{{152, 152, 127}}},
                 2,
                 1,
                 1});
    {
        std::vector<uint32_t> pal(256, 0);
        for (uint32_t k = 0; k < 9; ++k) pal[k] = k << 16 | k << 8 | (255 - k);
        c.push_back({"8-bit 3 x 3 at scale 3",
                     Bmp{}.bits(8).palette(pal).size(3, 3).rows({{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}),
                     {{{4, 4, 251}}},
                     1,
                     1,
                     1});
    }
    {
        // Index 9r + c at row r, column c; entry k is (k, k, 255 - k). Column 8 is dropped.
        std::vector<uint32_t> pal(256, 0);
        // Box 0 averages 9 x 1.5 + 1.5 = 15 and box 1 averages 9 x 1.5 + 5.5 = 19, both exact.
        // Index 35 is the highest in use, so entries from 36 on may stay black.
        for (uint32_t k = 0; k < 36; ++k) pal[k] = k << 16 | k << 8 | (255 - k);
        std::vector<Bytes> src;
        for (int r = 0; r < 4; ++r) {
            Bytes row;
            for (int x = 0; x < 9; ++x) row.push_back(uint8_t(9 * r + x));
            src.push_back(row);
        }
        // The width limit of 3 would need just scale 3; the height limit of 1 raises it to 4,
        // since the larger of the two factors applies to both directions. The output is then 9 / 4
        // = 2 pixels wide.
        c.push_back({"8-bit 9 x 4 at scale 4",
                     Bmp{}.bits(8).palette(pal).size(9, 4).rows(src),
                     {{{15, 15, 240}, {19, 19, 236}}},
                     3,
                     1,
                     1});
    }
    // The sum 15 x 248 = 3720 divided by 16 is 232.5, floored to 232. The single black pixel is
    // the last of the box, so a box that ended early would give 248.
    c.push_back(
        {"16-bit 4 x 4 at scale 4: fifteen reds of 248 and one black",
         Bmp{}.bits(16).size(4, 4).rows(
             {px16({0x7C00, 0x7C00, 0x7C00, 0x7C00}), px16({0x7C00, 0x7C00, 0x7C00, 0x7C00}),
              px16({0x7C00, 0x7C00, 0x7C00, 0x7C00}), px16({0x7C00, 0x7C00, 0x7C00, 0x0000})}),
         {{{232, 0, 0}}},
         1,
         1,
         1});
    c.push_back({"16-bit at scale 2",
                 Bmp{}.bits(16).size(2, 2).rows({px16({0x7C00, 0x03E0}), px16({0x001F, 0x0000})}),
                 {{{62, 62, 62}}},
                 1,
                 1,
                 1});
    // Once averaged, a 32-bit pixel has no fourth byte: the 99s appear nowhere in the result. Blue
    // is (10 + 30 + 50 + 70) / 4 = 40, and it comes last in the output.
    c.push_back({"32-bit at scale 2 gives 3 bytes in RGB888",
                 Bmp{}.bits(32).size(2, 2).rows(
                     {{10, 20, 30, 99, 30, 40, 50, 99}, {50, 60, 70, 99, 70, 80, 90, 99}}),
                 {{{60, 50, 40}}},
                 1,
                 1,
                 1});
    // A negative height marks the image as top-down. Rows are handed out in the order in which the
    // file stores them, and the sign does not reverse them.
    c.push_back({"top-down rows still come out in stored order",
                 Bmp{}.bits(24).size(1, -3).rows({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}),
                 {{{1, 1, 1}}, {{2, 2, 2}}, {{3, 3, 3}}}});
    return c;
}

TEST(Rows, DecodeByteExactInEveryFormatAndDeliveryPattern) {
    for (const RowCase &c : row_cases()) {
        for (int32_t format : {BMP_OUT_RGB888, BMP_OUT_RGB565, BMP_OUT_RGB555, BMP_OUT_RGB666}) {
            SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(format));
            // The fields go by position: format, scaling switch, maximum width, maximum height.
            const Settings settings{format, c.scale_enable, c.max_w, c.max_h};
            const Decoded d = decode_everywhere(c.bmp, settings);
            ASSERT_EQ(d.init, BMP_OK);
            EXPECT_EQ(hex_rows(d), expected_rows(c.rows, format));
            EXPECT_EQ(d.last, BMP_ROWS_DONE);
            EXPECT_EQ(d.geometry.rows_decoded, static_cast<int32_t>(c.rows.size()));
        }
    }
}

// Rows wide enough for the vector and unrolled loops and their tails (53 pixels), from random
// bytes, at scales 1, 2, 4, 5, 7, 11, 13 and 16, held to a pixel-by-pixel model: each source
// pixel's colour, box sums over whole boxes, floored means, then the format's bit layout.
struct ImageKind {
    const char *what;
    int32_t bits;
    uint32_t compression;
    // The compression value decides this and not the bit count, because an 8-bit image can also
    // carry the 4-bit codes of compression 2.
    bool run_length() const { return compression == 1 || compression == 2; }
};

// Every depth, 16-bit coding and run-length mode.
constexpr ImageKind kKinds[] = {{"1-bit", 1, 0},
                                {"4-bit", 4, 0},
                                {"8-bit", 8, 0},
                                {"16-bit 5-5-5", 16, 0},
                                {"16-bit 5-6-5 fields", 16, 3},
                                {"24-bit", 24, 0},
                                {"32-bit", 32, 0},
                                {"8-bit run-length", 8, 1},
                                {"4-bit run-length", 4, 2}};

// An image of random pixels (and a random palette), with stored rows padded by 0xEE, run-length
// ones encoded by the project's encoder; `seed` goes on from one image to the next.
struct RandomImage {
    // Filled for images of up to 8 bits a pixel, with one entry for each possible index, and left
    // empty for the deeper ones.
    std::vector<uint32_t> palette;
    std::vector<Bytes> rows; // stored rows only
    Bytes file;
};

RandomImage random_image(const ImageKind &img, int width, int height, uint32_t &seed) {
    auto next = [&seed] {
        // A linear congruential step on unsigned arithmetic, which wraps by definition. The result
        // is taken from bits 23 to 30 because the low bits of such a generator repeat after short
        // cycles. With the seeds fixed by the tests, a failing image comes back the same on each
        // run.
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 23);
    };
    RandomImage out;
    if (img.bits <= 8)
        for (int i = 0; i < 1 << img.bits; ++i)
            out.palette.push_back(uint32_t(next()) << 16 | next() << 8 | next());
    Bmp bmp = Bmp{}.bits(uint16_t(img.bits)).size(width, height).compression(img.compression);
    if (img.bits <= 8) bmp.palette(out.palette);
    if (img.run_length()) {
        // One index per pixel, row after row, reduced to the range of the palette. The encoder
        // takes them without row padding. `rows` stays empty on this path, so model_pixel cannot
        // be used on such an image.
        Bytes indices;
        for (int i = 0; i < width * height; ++i) indices.push_back(next() % (1 << img.bits));
        bmp.pixels(
            bmptest::rle_encode(bmptest::RleCodes(img.compression), indices.data(), width, height));
    } else {
        // Each row has as many bytes as its pixels need, rounded up: 53 pixels of 1 bit take 7
        // bytes. The spare bits of that last byte are random too, so a decoder that used them
        // would be caught.
        out.rows.resize(static_cast<size_t>(height));
        for (Bytes &r : out.rows)
            for (int i = 0; i < (width * img.bits + 7) / 8; ++i) r.push_back(next());
        bmp.row_fill(0xEE).rows(out.rows);
        if (img.compression == 3) bmp.masks_after(0xF800, 0x07E0, 0x001F);
    }
    out.file = bmp;
    return out;
}

Rgb model_pixel(const ImageKind &img, const Bytes &row, int x,
                const std::vector<uint32_t> &palette) {
    auto from_table = [&](uint32_t i) {
        const uint32_t c = palette[i];
        return Rgb{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
    };
    switch (img.bits) {
    // The first pixel is the top bit of its byte: pixel 10 is bit 5 of byte 1.
    case 1: return from_table(row[x / 8] >> (7 - x % 8) & 1);
    // The even pixel of a pair is in the high four bits and the odd one in the low four.
    case 4: return from_table(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
    case 8: return from_table(row[x]);
    case 16: {
        // The low byte comes first. The value stays below 65536, so red in the 5-6-5 case needs no
        // mask after its shift.
        const uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
        if (img.compression == 3)
            return {int(v >> 11 << 3), int((v >> 5 & 0x3F) << 2), int((v & 0x1F) << 3)};
        return {int((v >> 10 & 0x1F) << 3), int((v >> 5 & 0x1F) << 3), int((v & 0x1F) << 3)};
    }
    default: {
        // Steps by 3 or 4 bytes and reads the first three, so the fourth byte of a 32-bit pixel
        // never enters the model. A caller that expects that byte in the output must add it
        // itself.
        const int step = img.bits / 8;
        return {row[step * x + 2], row[step * x + 1], row[step * x]};
    }
    }
}

// The rows a width x height image of pixel(x, y) gives at `scale`: the floored means of its whole
// boxes.
template <class Pixel> PixelRows box_means(int width, int height, int scale, Pixel pixel) {
    PixelRows rows;
    // The integer division leaves out a last incomplete band, and the loop below does the same for
    // columns: at width 53 and scale 4 there are 13 cells, and column 52 is in none of them.
    for (int band = 0; band < height / scale; ++band) {
        std::vector<Rgb> row;
        for (int cell = 0; cell < width / scale; ++cell) {
            Rgb sum{0, 0, 0};
            for (int y = band * scale; y < (band + 1) * scale; ++y)
                for (int x = cell * scale; x < (cell + 1) * scale; ++x) {
                    const Rgb p = pixel(x, y);
                    sum = {sum.r + p.r, sum.g + p.g, sum.b + p.b};
                }
            // The division comes after the whole box is summed, and since sums are never negative
            // it rounds down. Dividing pixel by pixel would lose a fraction each time and give
            // smaller means.
            const int n = scale * scale;
            row.push_back({sum.r / n, sum.g / n, sum.b / n});
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(Rows, WideRowsOfEveryDepthMatchAPixelModelAtEveryScale) {
    constexpr int kWidth = 53;
    // Each height sets the largest of its scales, which no maximum width gives 53 pixels: 13, and
    // 16, the largest scale whose band sums are packed, over two bands.
    struct Pictures {
        int height;
        std::vector<int> scales;
    };
    const Pictures kPictures[] = {{13, {1, 2, 4, 5, 7, 11, 13}}, {32, {16}}};
    uint32_t seed = 12345;
    for (const ImageKind &img : kKinds) {
        if (img.run_length()) continue; // the model reads stored rows
        for (const Pictures &pictures : kPictures) {
            const int height = pictures.height;
            const RandomImage random = random_image(img, kWidth, height, seed);
            const std::vector<uint32_t> &palette = random.palette;
            const std::vector<Bytes> &src = random.rows;
            const Bytes &file = random.file;

            for (int scale : pictures.scales) {
                const uint16_t max_w = uint16_t((kWidth + scale - 1) / scale);
                const uint16_t max_h = uint16_t((height + scale - 1) / scale);
                const PixelRows expected = box_means(kWidth, height, scale, [&](int x, int y) {
                    return model_pixel(img, src[y], x, palette);
                });
                for (int32_t format :
                     {BMP_OUT_RGB888, BMP_OUT_RGB565, BMP_OUT_RGB555, BMP_OUT_RGB666}) {
                    SCOPED_TRACE(std::string(img.what) + ", scale " + std::to_string(scale) +
                                 ", format " + std::to_string(format));
                    const Decoded d =
                        decode_everywhere(file, Settings{format, scale > 1, max_w, max_h});
                    ASSERT_EQ(d.init, BMP_OK);
                    ASSERT_EQ(d.geometry.out_width, kWidth / scale);
                    ASSERT_EQ(d.geometry.out_height, height / scale);
                    std::vector<std::string> want = expected_rows(expected, format);
                    if (img.bits == 32 && scale == 1 && format == BMP_OUT_RGB888) {
                        // The fourth byte follows each pixel.
                        want.clear();
                        for (const Bytes &r : src) {
                            Bytes out;
                            for (int x = 0; x < kWidth; ++x)
                                out.insert(out.end(),
                                           {r[4 * x + 2], r[4 * x + 1], r[4 * x], r[4 * x + 3]});
                            want.push_back(hex(out));
                        }
                    }
                    EXPECT_EQ(hex_rows(d), want);
                }
            }
        }
    }
}

// Kernels store whole words from the row's first word boundary on: a row at any address gives the
// same bytes, and nothing before it is written. Run-length images have runs of 1 to 40 pixels
// here, so that their runs are filled at every phase of a word.
TEST(Rows, ARowAtAnyAddressGetsTheSameBytes) {
    constexpr int kWidth = 97, kHeight = 6;
    uint32_t seed = 777;
    for (const ImageKind &img : kKinds) {
        Bytes file = random_image(img, kWidth, kHeight, seed).file;
        if (img.run_length()) {
            Bytes indices;
            // Runs are laid end to end without regard to the row width, so they may cross from one
            // row into the next in this list. The last one may also pass the end of the image; the
            // encoder is told the width and height, not the length of the list.
            while (indices.size() < size_t{kWidth} * kHeight) {
                seed = seed * 1103515245u + 12345u;
                const uint8_t index = uint8_t(seed >> 16) % (1u << img.bits);
                const uint32_t run = 1 + (seed >> 24) % 40;
                indices.insert(indices.end(), run, index);
            }
            // The 1 x 1 image is made for its palette alone, which has the right number of entries
            // for this depth. Making it also moves the seed on, so kinds that follow get other
            // data.
            file = Bmp{}
                       .bits(uint16_t(img.bits))
                       .size(kWidth, kHeight)
                       .compression(img.compression)
                       .palette(random_image(img, 1, 1, seed).palette)
                       .pixels(bmptest::rle_encode(bmptest::RleCodes(img.compression),
                                                   indices.data(), kWidth, kHeight));
        }
        for (int scale : {1, 3}) {
            for (int32_t format :
                 {BMP_OUT_RGB888, BMP_OUT_RGB565, BMP_OUT_RGB555, BMP_OUT_RGB666}) {
                SCOPED_TRACE(std::string(img.what) + ", scale " + std::to_string(scale) +
                             ", format " + std::to_string(format));
                const Settings settings{format, scale > 1, uint16_t(kWidth / scale),
                                        uint16_t(kHeight)};
                // The reference for the three offsets below. The test asks whether rows agree with
                // one another and leaves their correctness to the tests that hold rows to a model.
                const Decoded aligned = bmptest::decode(file, settings);
                ASSERT_EQ(aligned.last, BMP_ROWS_DONE);
                // Together with the reference, these cover the four possible remainders of the
                // row's address modulo 4.
                for (uint32_t offset : {1u, 2u, 3u}) {
                    bmptest::DecodeOptions options;
                    options.row_offset = offset;
                    const Decoded d = bmptest::decode(file, settings, Delivery::whole(), options);
                    EXPECT_EQ(hex_rows(d), hex_rows(aligned)) << "row at offset " << offset;
                }
            }
        }
    }
}

// RGB888 rows of 5-5-5 and 5-6-5 pixels go four at a time from the row's first word boundary,
// the pixels before it and after the last four through the table: every width from 1 to 19 at
// every phase of the row's address, delivered whole and in 7-byte pieces, is held to the model.
TEST(Rows, SixteenBitRgb888RowsOfEveryWidthAndPhaseMatchAPixelModel) {
    uint32_t seed = 4242;
    for (const ImageKind &img : kKinds) {
        if (img.bits != 16) continue;
        for (int width = 1; width < 20; ++width) {
            const RandomImage random = random_image(img, width, 2, seed);
            const PixelRows expected = box_means(width, 2, 1, [&](int x, int y) {
                return model_pixel(img, random.rows[size_t(y)], x, random.palette);
            });
            const Settings settings{BMP_OUT_RGB888, false, uint16_t(width), 2};
            for (uint32_t offset : {0u, 1u, 2u, 3u}) {
                SCOPED_TRACE(std::string(img.what) + ", width " + std::to_string(width) +
                             ", row at offset " + std::to_string(offset));
                bmptest::DecodeOptions options;
                options.row_offset = offset;
                for (const Delivery &delivery : {Delivery::whole(), Delivery::fixed(7)}) {
                    const Decoded d = bmptest::decode(random.file, settings, delivery, options);
                    ASSERT_EQ(d.last, BMP_ROWS_DONE);
                    EXPECT_EQ(hex_rows(d), expected_rows(expected, BMP_OUT_RGB888));
                }
            }
        }
    }
}

TEST(Rows, RunLengthBoxesMatchAPixelModelAtEveryScale) {
    // Rows of runs between stretches of other pixels, so that absolute runs of every length start
    // at every column, 4-bit ones at both pixels of a byte and at every place in a box, under every
    // delivery. The width gives every scale from 2 to 17 its own maximum width.
    constexpr int kWidth = 243, kHeight = 17;
    const ImageKind kRunLength[] = {{"8-bit run-length", 8, 1},
                                    {"4-bit run-length", 4, 2},
                                    {"4-bit codes of an 8-bit image", 8, 2}};
    uint32_t seed = 99;
    auto next = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return int(seed >> 16) % below;
    };
    for (const ImageKind &img : kRunLength) {
        const int colours = img.compression == 2 ? 16 : 256;
        std::vector<uint32_t> palette;
        for (int i = 0; i < 1 << img.bits; ++i) palette.push_back(uint32_t(next(1 << 24)));
        Bytes indices;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth;) {
                const int n = std::min(kWidth - x, 1 + next(next(2) == 0 ? 8 : 24));
                const int run = next(3) == 0 ? next(colours) : -1;
                for (int k = 0; k < n; ++k)
                    indices.push_back(uint8_t(run >= 0 ? run : next(colours)));
                x += n;
            }
        }
        const Bytes file = Bmp{}
                               .bits(uint16_t(img.bits))
                               .size(kWidth, kHeight)
                               .compression(img.compression)
                               .palette(palette)
                               .pixels(bmptest::rle_encode(bmptest::RleCodes(img.compression),
                                                           indices.data(), kWidth, kHeight));
        for (int scale = 1; scale <= 17; ++scale) {
            const PixelRows expected = box_means(kWidth, kHeight, scale, [&](int x, int y) {
                const uint32_t c = palette[indices[size_t(y * kWidth + x)]];
                return Rgb{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
            });
            // At scale 1 the runs are written straight into the row, as pairs of 2-byte pixels
            // or as 3-byte ones, so every format takes its own path; boxes are the same sums
            // whatever the format.
            const std::vector<int32_t> formats =
                scale == 1 ? std::vector<int32_t>{BMP_OUT_RGB888, BMP_OUT_RGB565, BMP_OUT_RGB555,
                                                  BMP_OUT_RGB666}
                           : std::vector<int32_t>{BMP_OUT_RGB888};
            for (int32_t format : formats) {
                SCOPED_TRACE(std::string(img.what) + ", scale " + std::to_string(scale) +
                             ", format " + std::to_string(format));
                const Decoded d = decode_everywhere(
                    file,
                    Settings{format, scale > 1, uint16_t((kWidth + scale - 1) / scale), 65535});
                ASSERT_EQ(d.init, BMP_OK);
                ASSERT_EQ(d.geometry.out_width, kWidth / scale);
                EXPECT_EQ(hex_rows(d), expected_rows(expected, format));
            }
        }
    }
}

// A 16-bit channel as the masks define it: the mask's bits gathered in order, scaled to 8 bits by
// a shift; more than 8 bits give 0.
int masked_model(uint32_t v, uint32_t mask) {
    // `n` counts the mask's bits, including those above the pixel. With mask 0x18000 and a pixel
    // that has bit 15 set, bit 15 gives 1 and bit 16 gives 0, so `out` is 1, `n` is 2 and the
    // result is 1 << 6 = 64.
    int out = 0, n = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (mask >> bit & 1) out |= int(v >> bit & 1) << n++;
    // The test for more than 8 bits must come first, since the shift count 8 - n would be negative
    // there. An empty mask leaves `out` at 0, which stays 0 after the shift by 8.
    return n > 8 ? 0 : out << (8 - n);
}

TEST(Rows, SixteenBitBoxesThroughAnyMasksMatchAPixelModel) {
    // Masks of one run of bits (summed by shifts where the target can), of more than 8 bits or
    // none in the pixel (always 0), and with gaps (through the table), at box widths with and
    // without loops of their own, in rows of several steps of every loop, under every delivery.
    struct Masks {
        const char *what;
        uint32_t r, g, b;
    };
    // clang-format off
    const Masks kMasks[] = {
        {"5-5-5 without bit fields", 0x7C00, 0x03E0, 0x001F},
        {"5-6-5", 0xF800, 0x07E0, 0x001F},
        {"4-4-4 from bit 4", 0xF000, 0x0F00, 0x00F0},
        {"8 bits, 3 bits and bit 15", 0x00FF, 0x0700, 0x8000},
        {"9 bits, no bits and 6 bits from bit 9", 0x01FF, 0, 0x7E00},
        {"2 bits across bit 16, 4 bits above the pixel, 6 bits", 0x18000, 0xF0000, 0x07E0},
        {"bits with gaps", 0x0005, 0xA000, 0x0F00},
    };
    // clang-format on
    constexpr int kWidth = 152, kHeight = 16;
    uint32_t seed = 4242;
    // The same random pixels serve all the mask sets, so results differ between sets through the
    // masks alone.
    std::vector<Bytes> src(kHeight);
    for (Bytes &r : src)
        for (int i = 0; i < 2 * kWidth; ++i) {
            seed = seed * 1103515245u + 12345u;
            r.push_back(uint8_t(seed >> 23));
        }
    for (const Masks &m : kMasks) {
        Bmp bmp = Bmp{}.bits(16).size(kWidth, kHeight).row_fill(0xEE).rows(src);
        // The first set is recognised by its red mask and keeps compression 0 without stored
        // masks, which makes the decoder use its built-in 5-5-5 layout. A new set with red mask
        // 0x7C00 would take this path too, and its green and blue masks would not reach the file.
        if (m.r != 0x7C00) bmp.compression(3).masks_after(m.r, m.g, m.b);
        const Bytes file = bmp;
        for (int scale : {2, 3, 4, 5, 7, 8, 9, 13, 16}) {
            const PixelRows expected = box_means(kWidth, kHeight, scale, [&](int x, int y) {
                const uint32_t v = src[y][2 * x] | src[y][2 * x + 1] << 8;
                return Rgb{masked_model(v, m.r), masked_model(v, m.g), masked_model(v, m.b)};
            });
            for (int32_t format : {BMP_OUT_RGB888, BMP_OUT_RGB565}) {
                SCOPED_TRACE(std::string(m.what) + ", scale " + std::to_string(scale) +
                             ", format " + std::to_string(format));
                const Decoded d = decode_everywhere(
                    file, Settings{format, 1, uint16_t((kWidth + scale - 1) / scale), 65535});
                ASSERT_EQ(d.init, BMP_OK);
                ASSERT_EQ(d.geometry.out_width, kWidth / scale);
                EXPECT_EQ(hex_rows(d), expected_rows(expected, format));
            }
        }
    }
}

TEST(Rows, FormatChangedOnEveryRowGivesThatRowOfADecodeInTheFormat) {
    constexpr int kWidth = 13, kHeight = 12;
    // Every row in another format than the one before, coming back to earlier ones.
    const int32_t kFormats[] = {BMP_OUT_RGB565, BMP_OUT_RGB888, BMP_OUT_RGB555,
                                BMP_OUT_RGB565, BMP_OUT_RGB666, BMP_OUT_RGB888};
    uint32_t seed = 777;
    for (const ImageKind &img : kKinds) {
        const Bytes file = random_image(img, kWidth, kHeight, seed).file;
        for (int scale : {1, 2, 3}) {
            SCOPED_TRACE(std::string(img.what) + ", scale " + std::to_string(scale));
            const Settings fit{BMP_OUT_RGB888, scale > 1, uint16_t((kWidth + scale - 1) / scale),
                               65535};
            // One complete decode for each format, stored at the index equal to the format's
            // value. The lookup by format further down depends on this loop running from 0 to 3 in
            // order.
            std::vector<Decoded> in_one_format;
            for (int32_t format = 0; format < 4; ++format) {
                Settings one = fit;
                one.format = format;
                in_one_format.push_back(bmptest::decode(file, one));
                ASSERT_EQ(in_one_format.back().last, BMP_ROWS_DONE);
            }
            // Initialised for RGB888, which is then replaced before the first row. Init must
            // therefore not tie the decoder to the format it saw.
            auto s = ready(file, Delivery::fixed(5), fit);
            ASSERT_EQ(s->ctx.out_height, kHeight / scale);
            for (size_t n = 0; n < s->ctx.out_height; ++n) {
                // At scale 1 the 12 rows go through the list twice. At scale 3 there are 4 rows,
                // which still return to RGB565 after two other formats.
                const int32_t format = kFormats[n % std::size(kFormats)];
                SCOPED_TRACE("row " + std::to_string(n) + " in format " + std::to_string(format));
                s->ctx.output_format = format;
                // Sized after the format is set, because row_bytes depends on it: a row in RGB888
                // needs more room than one in RGB565.
                Bytes row(bmptest::row_bytes(s->ctx));
                ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
                EXPECT_EQ(hex(row), hex(in_one_format[size_t(format)].rows[n]));
            }
            // The changes of format must not upset the row count, so the call after the last row
            // reports the end.
            Bytes row(bmptest::row_bytes(s->ctx));
            EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_ROWS_DONE);
        }
    }
}

// An s x s 8-bit run-length image: palette entry 1 everywhere but one pixel of entry 2.
Bytes one_odd_pixel(int s, uint32_t usual, uint32_t odd) {
    // Pairs of a count and a palette index, with 0, 0 closing each row. A count is one byte, so a
    // row of 600 equal pixels is written as runs of 255, 255 and 90.
    Bytes codes;
    for (int y = 0; y < s; ++y) {
        int x = 0;
        if (y == s / 2) {
            // The odd pixel is the first of the middle row. For s = 1 it is the whole image, and
            // the loop below then adds no run.
            codes.insert(codes.end(), {1, 2});
            x = 1;
        }
        for (int left = s - x; left > 0; left -= 255)
            codes.insert(codes.end(), {static_cast<uint8_t>(std::min(left, 255)), 1});
        codes.insert(codes.end(), {0, 0});
    }
    // Entry 0 is black and no run names it, so with a bright usual colour a pixel the decoder
    // missed would pull the mean down.
    return Bmp{}.size(s, s).bits(8).compression(1).palette({0, usual, odd}).pixels(codes);
}

TEST(Rows, BoxAveragesAreExactFloorsAtEveryScale) {
    // One s x s box per image, so the factor is s. A box of 255s but one 254 sums to 255 s^2 - 1,
    // just below a multiple of s^2: the mean's floor is 254. A box of 0s but one 255 gives
    // floor(255 / s^2).
    std::vector<int> scales;
    for (int s = 1; s <= 40; ++s) scales.push_back(s);
    // The values sit just around powers of two, where an approximate division would be most likely
    // to slip, and end at the largest factor. One step further, 255 x 2902 x 2902 = 2147509020
    // would no longer fit a signed 32-bit sum, whose limit is 2147483647.
    for (int s :
         {63, 64, 65, 127, 128, 129, 255, 256, 257, 511, 1023, 1024, 1025, 2047, 2048, 2900, 2901})
        scales.push_back(s);
    // Limits of 1 x 1 with scaling on turn a square image into a single box, so the output is one
    // pixel.
    const Settings one_cell{BMP_OUT_RGB888, 1, 1, 1};
    for (int s : scales) {
        SCOPED_TRACE("scale " + std::to_string(s));
        const Decoded below = bmptest::decode(one_odd_pixel(s, 0xFFFFFF, 0xFEFEFE), one_cell);
        ASSERT_EQ(below.last, BMP_ROWS_DONE);
        EXPECT_EQ(bmptest::hex(below.all_rows()), "FE FE FE");
        const Decoded sparse = bmptest::decode(one_odd_pixel(s, 0x000000, 0xFF80FF), one_cell);
        // At s = 2 these are 63 and 32. At s = 12 red is 1 and green already 0, and from s = 16 on
        // both are 0. A division that rounded up or to the nearest would differ at many of the
        // scales.
        const uint8_t red = static_cast<uint8_t>(255 / (s * s)),
                      green = static_cast<uint8_t>(128 / (s * s));
        EXPECT_EQ(sparse.all_rows(), (Bytes{red, green, red}));
    }
    // A full box of 255s at the largest scale sums to 255 x 2901 x 2901, just inside a signed
    // 32-bit cell.
    EXPECT_EQ(bmptest::decode(one_odd_pixel(2901, 0xFFFFFF, 0xFFFFFF), one_cell).all_rows(),
              (Bytes{0xFF, 0xFF, 0xFF}));
    // The same near-multiple sums through the uncompressed box loops, two boxes side by side.
    for (int bytes : {3, 4})
        for (int s : {2, 3, 4, 5, 7, 8, 9, 16, 31, 64}) {
            SCOPED_TRACE(std::to_string(8 * bytes) + "-bit, scale " + std::to_string(s));
            const size_t row_bytes = static_cast<size_t>(2 * s * bytes);
            std::vector<Bytes> rows(static_cast<size_t>(s), Bytes(row_bytes, 0xFF));
            rows[static_cast<size_t>(s / 2)][0] = 0xFE; // blue of box 0
            // Red is the third byte of a pixel. That is the row's last byte at 24 bits, so 1 is
            // subtracted, and the last but one at 32 bits, so 2 is.
            rows[static_cast<size_t>(s - 1)][row_bytes - static_cast<size_t>(bytes - 2)] =
                0xFE; // red of box 1
            const Decoded d = bmptest::decode(Bmp{}.bits(8 * bytes).size(2 * s, s).rows(rows),
                                              Settings{BMP_OUT_RGB888, 1, 2, 1});
            ASSERT_EQ(d.last, BMP_ROWS_DONE);
            // Each box lacks 1 in a single channel, which floors that channel to 254 and must
            // leave the rest at 255. Box 0 shows it in blue and box 1 in red, so a mix-up of
            // channels or of neighbouring boxes is visible.
            EXPECT_EQ(bmptest::hex(d.all_rows()), "FF FF FE FE FF FF");
        }
}

TEST(Rows, ThirtyTwoBitAtScaleOneKeepsTheFourthByteInRgb888Only) {
    const Bytes file = Bmp{}.bits(32).size(2, -2).rows(
        {{1, 2, 3, 4, 5, 6, 7, 8}, {0x90, 0xA0, 0xB0, 0xC0, 0xF8, 0xFC, 0xF8, 0}});
    const Decoded d888 = decode_everywhere(file, {BMP_OUT_RGB888});
    EXPECT_EQ(hex_rows(d888),
              (std::vector<std::string>{"03 02 01 04 07 06 05 08", "B0 A0 90 C0 F8 FC F8 00"}));
    // The geometry reports the height with its sign, which tells the host that the rows run from
    // the top.
    EXPECT_EQ(d888.geometry.image_height, -2);
    // 0xB0, 0xA0, 0x90 -> 22 << 11 | 40 << 5 | 18 = 0xB512; 0xF8, 0xFC, 0xF8 -> 0xFFFF.
    const Decoded d565 = decode_everywhere(file, {BMP_OUT_RGB565});
    // In the first row green 6 is the one value that survives: 6 >> 2 = 1 sets bit 5, and the word
    // 0x0020 is stored as 20 00. The fourth bytes leave no trace in this format.
    EXPECT_EQ(hex_rows(d565), (std::vector<std::string>{"00 00 20 00", "12 B5 FF FF"}));
    // Compression 3 changes nothing at 32 bits.
    const Bytes bf = Bmp{}.bits(32).compression(3).masks_after(1, 2, 3).size(1, 1).rows(
        {{0x10, 0x20, 0x30, 0x40}});
    // The masks 1, 2 and 3 would give nearly black pixels if they were applied. The bytes come out
    // in the usual order instead, with the fourth one kept.
    EXPECT_EQ(hex_rows(decode_everywhere(bf, {BMP_OUT_RGB888})),
              (std::vector<std::string>{"30 20 10 40"}));
}

TEST(Rows, ZeroOutputWidthReadsAndDropsEveryPixel) {
    // Width 1, height 4, maximum height 2: scale 2, out_width 0, out_height 2.
    const Bytes file = Bmp{}.bits(24).size(1, 4).rows({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
    for (int32_t format : {BMP_OUT_RGB888, BMP_OUT_RGB565}) {
        const Decoded d = decode_everywhere(file, {format, 1, 100, 2});
        ASSERT_EQ(d.init, BMP_OK);
        EXPECT_EQ(d.geometry.out_width, 0);
        // Two rows are still counted and reported although they hold no pixels, so a host's loop
        // over the rows works without a special case.
        EXPECT_EQ(d.row_results, (std::vector<int32_t>{BMP_OK, BMP_OK, BMP_ROWS_DONE}));
    }
    // The bytes were consumed: with one-byte delivery each row asks for its pixel and padding bytes.
    auto s = ready(file, Delivery::fixed(1), Settings{BMP_OUT_RGB888, 1, 100, 2});
    // A row of width 0 must not be written to. The single byte is there to give a valid, non-null
    // address and to show that it keeps its value.
    uint8_t row[1] = {0xCD};
    const int before = s->data_calls();
    ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row), BMP_OK);
    EXPECT_GE(s->data_calls() - before, 3) << "two source rows of 3 pixel bytes each";
    EXPECT_EQ(row[0], 0xCD);
}

TEST(Rows, ZeroOutputHeightIsDoneAtOnceWithoutReading) {
    auto s = ready(Bmp{}.bits(24).size(3, 1).rows({{1, 2, 3, 4, 5, 6, 7, 8, 9}}), Delivery::whole(),
                   Settings{BMP_OUT_RGB888, 1, 1, 100});
    // The width limit of 1 forces scale 3, and a height of 1 holds no whole band of three rows.
    ASSERT_EQ(s->ctx.out_height, 0);
    const int calls = s->calls();
    uint8_t row[3] = {7, 7, 7};
    EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row), BMP_ROWS_DONE);
    EXPECT_EQ(s->calls(), calls);
    EXPECT_EQ(hex(Bytes(row, row + 3)), "07 07 07");
}

TEST(Rows, DepthZeroRowsAreBlackInEveryFormatAndReadNothing) {
    // Planes 0: no pixel data, so every row is black. A 32-bit header at scale 1 gives RGB888 rows
    // of 4-byte pixels, as its bit count and geometry tell the host.
    struct Case {
        uint16_t bits;
        int32_t format;
        // Bytes per output pixel, against which row_bytes is checked and the buffer is sized. It
        // is 4 just for the 32-bit header in RGB888.
        size_t pixel_bytes;
    } cases[] = {
        {24, BMP_OUT_RGB888, 3}, {24, BMP_OUT_RGB565, 2}, {24, BMP_OUT_RGB555, 2},
        {24, BMP_OUT_RGB666, 3}, {32, BMP_OUT_RGB888, 4}, {32, BMP_OUT_RGB565, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, format " + std::to_string(c.format));
        // Palette and pixel bytes are deliberately not zero, so black rows cannot come from
        // reading them.
        const Bytes file = Bmp{}
                               .planes(0)
                               .bits(c.bits)
                               .palette({0x123456})
                               .size(2, 2)
                               .rows({Bytes(8, 1), Bytes(8, 2)});
        auto s = ready(file, Delivery::fixed(1), Settings{c.format});
        // A marker value. A row that reads pixel data restarts this count, so finding 321 at the
        // end shows that these rows left it alone.
        s->ctx.bytes_read = 321;
        const int calls = s->calls();
        ASSERT_EQ(bmptest::row_bytes(s->ctx), 2 * c.pixel_bytes);
        for (int i = 0; i < 2; ++i) {
            // One byte more than the row needs. It must still be 0xCD afterwards, which shows that
            // the row did not write past its end.
            Bytes row(2 * c.pixel_bytes + 1, 0xCD);
            ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
            EXPECT_EQ(hex(row), hex(bmptest::cat({Bytes(2 * c.pixel_bytes, 0), {0xCD}})));
        }
        // Shorter than a 4-byte-pixel row, which is allowed here because the call after the last
        // row writes nothing.
        Bytes row(6, 0xCD);
        EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_ROWS_DONE);
        EXPECT_EQ(s->calls(), calls) << "no pixel data is read";
        EXPECT_EQ(s->ctx.bytes_read, 321) << "a depth-0 row leaves bytes_read";
        EXPECT_EQ(s->ctx.rows_decoded, 2);
    }
}

TEST(Rows, DepthZeroScaledRowsAreBlackWhateverTheBlocksHeld) {
    // Nothing sums into the planes of a depth-0 band, so every plane must be cleared.
    const Bytes file = Bmp{}
                           .planes(0)
                           .bits(8)
                           .palette({0x123456})
                           .size(4, 4)
                           .rows({{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}});
    for (int32_t format : {BMP_OUT_RGB888, BMP_OUT_RGB565}) {
        SCOPED_TRACE(format);
        // The stream is driven by hand instead of through ready, so that the memory blocks can be
        // filled with 0xA5 before init. The order is fixed: the query finds the sizes, the blocks
        // are then allocated, and init uses them.
        bmptest::Stream s(file);
        s.ctx.output_format = format;
        s.ctx.scale_enable = 1;
        s.ctx.max_width = s.ctx.max_height = 2;
        ASSERT_EQ(BMP_query_dec_mem(&s.ctx), BMP_OK);
        s.allocate_blocks(0xA5);
        ASSERT_EQ(BMP_decoder_init(&s.ctx), BMP_OK);
        ASSERT_EQ(s.ctx.out_width, 2);
        for (int i = 0; i < 2; ++i) {
            // Starting from 0xCD shows that the zeros are written by the call and were not there
            // before.
            Bytes row(bmptest::row_bytes(s.ctx), 0xCD);
            ASSERT_EQ(BMP_decode_row_pp(&s.ctx, row.data()), BMP_OK);
            EXPECT_EQ(row, Bytes(row.size(), 0));
        }
    }
}

TEST(Rows, CallAfterTheLastRowTouchesNothing) {
    // The four bytes after the pixel data are there to be left alone: a call that went on reading
    // would find input to consume.
    auto s = ready(Bmp{}.bits(24).size(1, 1).rows({{1, 2, 3}}).trailer({9, 9, 9, 9}),
                   Delivery::fixed(2));
    Bytes row(3, 0);
    ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
    // A copy, not a reference, so that the state can be compared after the further calls. The
    // contents of memory block 1 are copied on the next line for the same purpose.
    const BMP_decoder_state before = *s->state();
    const Bytes planes(static_cast<uint8_t *>(s->ctx.mem_blocks[1].base),
                       static_cast<uint8_t *>(s->ctx.mem_blocks[1].base) +
                           s->ctx.mem_blocks[1].size);
    // Set by hand to a value that the calls must leave, since a call that decodes a row restarts
    // this count.
    s->ctx.bytes_read = 77;
    const int calls = s->calls();
    for (int i = 0; i < 3; ++i) {
        std::memset(row.data(), 0x11, row.size());
        EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_ROWS_DONE);
        EXPECT_EQ(hex(row), "11 11 11");
    }
    EXPECT_EQ(s->calls(), calls);
    EXPECT_EQ(s->ctx.bytes_read, 77);
    EXPECT_EQ(s->ctx.rows_decoded, 1);
    EXPECT_EQ(s->state()->in_pos, before.in_pos);
    EXPECT_EQ(
        hex(Bytes(static_cast<uint8_t *>(s->ctx.mem_blocks[1].base),
                  static_cast<uint8_t *>(s->ctx.mem_blocks[1].base) + s->ctx.mem_blocks[1].size)),
        hex(planes));
}

TEST(Rows, BrokenRowCallsAreRefusedBeforeAnythingElse) {
    // The context is tested before it is used, so a null one is refused with a code and not read
    // through.
    EXPECT_EQ(BMP_decode_row_pp(nullptr, nullptr), BMP_ERR_BAD_CALL);
    const Bytes file = Bmp{}.bits(24).size(1, 2).rows({{1, 2, 3}, {4, 5, 6}});
    {
        // After the query the state is null until init.
        bmptest::Stream s(file);
        ASSERT_EQ(BMP_query_dec_mem(&s.ctx), BMP_OK);
        uint8_t row[3];
        EXPECT_EQ(BMP_decode_row_pp(&s.ctx, row), BMP_ERR_BAD_CALL);
        EXPECT_EQ(s.calls(), 2); // the query's request and seek only
    }
    struct Case {
        const char *what;
        int32_t format;
        bool null_row;
    } cases[] = {{"null row", BMP_OUT_RGB888, true},
                 {"format 4", 4, false},
                 {"format -1", -1, false},
                 {"format 1000", 1000, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto s = ready(file, Delivery::fixed(1));
        const int calls = s->calls();
        // The bad format is set after a good init, so it is the row call itself that has to check
        // it.
        s->ctx.output_format = c.format;
        Bytes row(4, 0x22);
        EXPECT_EQ(BMP_decode_row_pp(&s->ctx, c.null_row ? nullptr : row.data()), BMP_ERR_BAD_CALL);
        EXPECT_EQ(s->calls(), calls);
        EXPECT_EQ(s->ctx.rows_decoded, 0);
        EXPECT_EQ(hex(row), "22 22 22 22");
        // The format may change between rows; a good one then decodes the next row as usual.
        s->ctx.output_format = BMP_OUT_RGB565;
        ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
        s->ctx.output_format = BMP_OUT_RGB888;
        ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
        // The second stored row, 4, 5, 6, in output order. Had the refused call used up a row,
        // there would have been none left here. The slice drops the fourth byte, since an RGB888
        // row of one pixel has three.
        EXPECT_EQ(hex(Bytes(row.begin(), row.begin() + 3)), "06 05 04");
        // Refusal comes before the finished test.
        EXPECT_EQ(BMP_decode_row_pp(&s->ctx, nullptr), BMP_ERR_BAD_CALL);
        // All rows are done by now, yet the bad format gives BMP_ERR_BAD_CALL and not
        // BMP_ROWS_DONE: the arguments are checked first here too.
        s->ctx.output_format = 7;
        EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_ERR_BAD_CALL);
    }
}

TEST(Rows, MissingPixelBytesReadAsZeroAndTheRowsStillCount) {
    // Two 2-pixel rows, but the file ends after the fourth pixel byte.
    const Bytes file = Bmp{}.bits(24).size(2, 2).pixels({0x01, 0x02, 0x03, 0x04});
    struct Case {
        int32_t format;
        std::vector<std::string> rows;
    } cases[] = {
        {BMP_OUT_RGB888, {"03 02 01 00 00 04", "00 00 00 00 00 00"}},
        {BMP_OUT_RGB666, {"00 00 00 00 00 04", "00 00 00 00 00 00"}},
        {BMP_OUT_RGB565, {"00 00 00 00", "00 00 00 00"}},
    };
    // The fourth byte is the blue of pixel 1, and its green and red are missing. RGB888 and RGB666
    // show it as 04, while RGB565 loses it because 4 >> 3 is 0, as are the shifted values of pixel
    // 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        const Decoded d = decode_everywhere(file, {c.format});
        EXPECT_EQ(hex_rows(d), c.rows);
        EXPECT_EQ(d.last, BMP_ROWS_DONE);
    }
    // Data ending inside a 16-bit pixel: the missing high byte is 0.
    const Decoded d16 =
        decode_everywhere(Bmp{}.bits(16).size(2, 1).pixels({0x1F, 0x00, 0x00}), {BMP_OUT_RGB888});
    // Pixel 0 is 0x001F, blue 31 x 8 = 248. Pixel 1 has its low byte 0 in the file and its high
    // byte filled in as 0.
    EXPECT_EQ(hex_rows(d16), (std::vector<std::string>{"00 00 F8 00 00 00"}));
    // A data offset far past the end of the file: every row is black.
    const Decoded far = decode_everywhere(
        Bmp{}.bits(8).palette(palette256()).size(2, 2).data_offset(0xFFFFFFF0u), {BMP_OUT_RGB888});
    // The missing bytes act as index 0 and still go through the palette, so each pixel is
    // palette256's entry 0: red 0, green 255, blue 0x5A.
    EXPECT_EQ(hex_rows(far), (std::vector<std::string>{"00 FF 5A 00 FF 5A", "00 FF 5A 00 FF 5A"}));
}

// Wherever the data ends, the rest of the image decodes as the same file with zero bytes in
// place of the missing ones: at scale 1, at small scales and at one too large for packed sums.
TEST(Rows, DataEndingAnywhereDecodesAsZeroBytesAtEveryScale) {
    constexpr int kWidth = 53, kHeight = 40;
    uint32_t seed = 4242;
    for (const ImageKind &img : kKinds) {
        if (img.run_length()) continue; // where run-length data ends is another test's
        const Bytes full = random_image(img, kWidth, kHeight, seed).file;
        // The pixel data ends the file, so its start is the size less 40 padded rows. A 24-bit row
        // of 53 pixels has 159 bytes and is padded to 160, which makes 6400 bytes of data.
        const size_t data = full.size() - kHeight * ((kWidth * img.bits + 31) / 32 * 4);
        const size_t row_bytes = (kWidth * img.bits + 31) / 32 * 4;
        // No pixel data, inside the first pixel, inside a row, just before the last byte.
        for (const size_t cut :
             {data, data + 1, data + 7 * row_bytes + row_bytes / 2 + 1, full.size() - 1}) {
            const Bytes cut_short(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
            Bytes zeroed = full;
            // The same length as the full file and equal to the cut one up to `cut`. Headers and
            // palette lie before the pixel data and so are intact in both.
            std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(cut), zeroed.end(), uint8_t{0});
            for (int scale : {1, 2, 5, 20}) {
                for (int32_t format :
                     {BMP_OUT_RGB888, BMP_OUT_RGB565, BMP_OUT_RGB555, BMP_OUT_RGB666}) {
                    SCOPED_TRACE(std::string(img.what) + ", cut at " + std::to_string(cut) +
                                 ", scale " + std::to_string(scale) + ", format " +
                                 std::to_string(format));
                    const Settings settings{format, scale > 1,
                                            uint16_t((kWidth + scale - 1) / scale), 65535};
                    const Decoded want = bmptest::decode(zeroed, settings);
                    ASSERT_EQ(want.last, BMP_ROWS_DONE);
                    // The zero-filled file is decoded once, and the cut one under each delivery
                    // pattern, because where the input runs dry within the decoder's work depends
                    // on how the bytes arrive.
                    const Decoded got = decode_everywhere(cut_short, settings);
                    EXPECT_EQ(got.last, BMP_ROWS_DONE);
                    EXPECT_EQ(hex_rows(got), hex_rows(want));
                }
            }
        }
    }
}

TEST(Rows, OnceTheDataHasEndedTheRestOfABandAsksTheHostForNothing) {
    // Rows of seven 24-bit pixels, each with 3 bytes of padding, claimed 8 high with no pixel
    // data, at scale 4: each row call's first source row asks for data, gets none and seeks past
    // its padding; the band's three other rows read as zero bytes without a callback.
    auto s = ready(Bmp{}.bits(24).size(7, 8), Delivery::whole(), Settings{BMP_OUT_RGB565, 1, 2, 2});
    ASSERT_EQ(s->ctx.out_height, 2);
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        const size_t calls = s->events.size();
        Bytes row(bmptest::row_bytes(s->ctx), 0xCD);
        ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
        EXPECT_EQ(row, Bytes(row.size(), 0));
        // Exactly one request and one seek, in that order, for four source rows. The second output
        // row goes through the same two calls, so the end of the data is found again by each row
        // call and not carried over from the one before.
        ASSERT_EQ(s->events.size(), calls + 2);
        EXPECT_EQ(s->events[calls].kind, bmptest::Event::Data);
        EXPECT_EQ(s->events[calls].length, 0u);
        EXPECT_EQ(s->events[calls + 1].kind, bmptest::Event::Seek);
    }
}

TEST(Rows, BytesReadRestartsAtEveryRow) {
    auto s = ready(Bmp{}.bits(8).palette({1, 2}).size(2, 2).rows({{0, 1}, {1, 0}}));
    // The count must be above 0 here, or the check for 0 after the row would prove nothing.
    ASSERT_GT(s->ctx.bytes_read, 0);
    Bytes row(6);
    ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
    // The row call starts its own count instead of adding to the earlier one, and for this small
    // file, whose bytes arrive whole, that count ends at 0.
    EXPECT_EQ(s->ctx.bytes_read, 0);
}

} // namespace
