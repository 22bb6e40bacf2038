// SPDX-License-Identifier: MIT
#include "image_kinds.h"

#include <utility>

namespace bmptest {
namespace {

// A scale_enable of 0 with both limits at 65535 asks for unscaled output; kRgb565 differs from
// this only in the output format.
const Settings kFull{BMP_OUT_RGB888, 0, 65535, 65535};
const Settings kRgb565{BMP_OUT_RGB565, 0, 65535, 65535};
// Turns scale_enable on, so max_w and max_h become the box the image is fitted into. The box must
// leave at least two output rows, as KindImage::settings requires.
Settings scaled(int32_t format, uint16_t max_w, uint16_t max_h) {
    return {format, 1, max_w, max_h};
}

// Multiples of one colour, cut to 24 bits: entry 0 is 0x102030, entry 1 is 0x204060, and entry 15
// wraps from 0x1020300 to 0x020300. Up to the 256 entries used here the product fits in 32 bits
// and no two entries are equal, so a wrong index shows up as a wrong colour.
std::vector<uint32_t> grey_ramp(int n) {
    std::vector<uint32_t> p;
    for (int i = 0; i < n; ++i) p.push_back(0x102030u * static_cast<uint32_t>(i + 1) & 0xFFFFFFu);
    return p;
}

// Like grey_ramp with another step, starting at three times the step: entry 0 is 0x1E5184. The
// entries stay distinct for the 256 used here too.
std::vector<uint32_t> ramp(int n) {
    std::vector<uint32_t> p;
    for (int i = 0; i < n; ++i) p.push_back(0x0A1B2Cu * static_cast<uint32_t>(i + 3) & 0xFFFFFFu);
    return p;
}

// Run-length rows of 6 pixels: a run and an absolute run, end of line, end of bitmap last.
Bytes rle_rows(bool four_bit, int rows) {
    Bytes codes;
    for (int r = 0; r < rows; ++r) {
        // The run value depends on the row, so that neighbouring rows differ. In 8-bit form row 0
        // is 7 7 7 9 8 0 and row 1 is 8 8 8 9 8 1; in 4-bit form the byte 0x12 alternates its two
        // halves, giving 1 2 1.
        const uint8_t a = static_cast<uint8_t>(four_bit ? 0x12 + r : 7 + r);
        codes.insert(codes.end(), {3, a, 0, 3});
        if (four_bit) codes.insert(codes.end(), {0x34, static_cast<uint8_t>(0x50 + r), 0, 0});
        else
            codes.insert(codes.end(), {9, 8, static_cast<uint8_t>(r), 0});
        codes.insert(codes.end(), {0, static_cast<uint8_t>(r + 1 == rows ? 1 : 0)});
    }
    return codes;
}

// One small image of each feature, at settings of its own.
void features(std::vector<KindImage> &v) {
    // Ten 1-bit pixels cross a byte boundary: 0xA5 holds the first eight and the top two bits of
    // 0xC0 the rest. The 54 at the end is the 14-byte file header plus a 40-byte info header,
    // which leaves the palette outside the header values.
    v.push_back({"pal1",
                 Bmp{}
                     .size(10, 3)
                     .bits(1)
                     .palette({0x0000FF, 0xFFFF00})
                     .rows({{0xA5, 0xC0}, {0xFF, 0x40}, {0x01, 0x80}}),
                 kFull, 54});
    // The 12-byte header ends at 14 + 12 = 26. At nine pixels wide, only the top bit of each row's
    // second byte is a pixel: 1 in 0x80, 0 in 0x00.
    v.push_back({"pal1 core header",
                 Bmp{}
                     .header_size(12)
                     .size(9, -2)
                     .bits(1)
                     .palette({0x123456, 0xABCDEF})
                     .rows({{0x5A, 0x80}, {0xC3, 0x00}}),
                 kRgb565, 26});
    // Four bits could index 16 colours, but the pixels use just 0 and 1, so they stay inside the
    // two entries given.
    v.push_back({"pal4 core header, table cut to two entries",
                 Bmp{}
                     .header_size(12)
                     .size(2, 2)
                     .bits(4)
                     .palette({0x010203, 0x040506})
                     .rows({{0x01}, {0x10}}),
                 kFull, 26});
    // The odd width does not halve evenly into the 3 x 2 box. Five 4-bit pixels take two and a
    // half bytes, so the low half of each third byte is filler.
    v.push_back(
        {"pal4 scale 2",
         Bmp{}
             .size(5, 4)
             .bits(4)
             .palette(grey_ramp(16))
             .rows(
                 {{0x01, 0x23, 0x40}, {0x56, 0x78, 0x90}, {0xAB, 0xCD, 0xE0}, {0xFE, 0xDC, 0xB0}}),
         scaled(BMP_OUT_RGB666, 3, 2), 54});
    // Index 3 is the highest used and also the last of the four entries. The negative height
    // stores the rows top-down.
    v.push_back({"pal8 short table",
                 Bmp{}
                     .size(7, -2)
                     .bits(8)
                     .palette(grey_ramp(4))
                     .rows({{0, 1, 2, 3, 3, 2, 1}, {3, 3, 0, 0, 1, 1, 2}}),
                 kFull, 54});
    // With no bit fields, 16-bit pixels are 5-5-5: 0x7C00, 0x03E0 and 0x001F are full red, green
    // and blue, and 0x8000 sets only the bit that belongs to no channel.
    v.push_back({"rgb16",
                 Bmp{}.size(3, 2).bits(16).rows(
                     {px16({0x7FFF, 0x8000, 0x1234}), px16({0x03E0, 0x001F, 0x7C00})}),
                 kRgb565, 54});
    // The three 4-byte masks follow the 54 header bytes, hence 66. They describe 5-6-5, and the
    // second row tests single bits: 0x0001, 0x0020 and 0x0800 are the lowest blue, green and red
    // bits, 0x8000 the highest red one.
    v.push_back({"rgb16 masks after header",
                 Bmp{}
                     .size(5, 2)
                     .bits(16)
                     .compression(3)
                     .masks_after(0xF800, 0x07E0, 0x001F)
                     .rows({px16({0xFFFF, 0xF800, 0x07E0, 0x001F, 0x1234}),
                            px16({0x0001, 0x0020, 0x0800, 0x8000, 0xAAAA})}),
                 kFull, 66});
    // Here the masks are fields of the header itself, so the values end at 14 + 108 = 122 with no
    // 12 bytes to add.
    v.push_back(
        {"rgb16 masks in a 108-byte header",
         Bmp{}
             .header_size(108)
             .size(4, -4)
             .bits(16)
             .compression(3)
             .masks(0x7C00, 0x03E0, 0x001F)
             .rows({px16({0x7FFF, 0x0421, 0x5555, 0x2AAA}), px16({0x0000, 0x7C00, 0x03E0, 0x001F}),
                    px16({0x1234, 0x4321, 0x7FFF, 0x0000}),
                    px16({0x03E0, 0x7C00, 0x001F, 0x2AAA})}),
         scaled(BMP_OUT_RGB555, 2, 2), 122});
    // Seven pixels of three bytes make 21 bytes a row. The height of 4 already fits the 4 x 4 box;
    // the width of 7 is what forces scaling.
    v.push_back({"rgb24 scale 2",
                 Bmp{}.size(7, 4).bits(24).rows(
                     {Bytes(21, 0x10), Bytes(21, 0x80), Bytes(21, 0xF0), Bytes(21, 0x33)}),
                 scaled(BMP_OUT_RGB565, 4, 4), 54});
    // The header values end at 14 + 124 = 138; the nine gap bytes come after that and are not
    // counted.
    v.push_back({"rgb24 124-byte header and a gap",
                 Bmp{}
                     .header_size(124)
                     .size(2, 2)
                     .bits(24)
                     .gap(Bytes(9, 0xEE))
                     .rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}),
                 kFull, 138});
    // Three 4-byte pixels fill 12 bytes, a multiple of four, so these rows need no padding.
    v.push_back({"rgb32",
                 Bmp{}.size(3, 2).bits(32).rows({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                                 {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}}),
                 kFull, 54});
    // Index 9 lies past the single palette entry, and only four of the eight pixel bytes are
    // given. Under the rule at values_end the missing ones read as 0, which selects 0x445566.
    v.push_back({"planes 0",
                 Bmp{}.size(4, 2).bits(8).planes(0).palette({0x445566}).pixels({9, 9, 9, 9}),
                 kRgb565, 54});
    // 8-bit codes: a run, an absolute run with a pad byte, end of line, a delta down a row, end
    // of bitmap.
    v.push_back(
        {"rle8",
         Bmp{}.size(8, 5).bits(8).compression(1).palette(grey_ramp(256)).pixels({3, 5, 0, 3, 1, 2,
                                                                                 3, 0, 2, 1, 0, 0,
                                                                                 0, 4, 9, 8, 7, 6,
                                                                                 2, 1, 0, 0, 2, 7,
                                                                                 0, 2, 3, 1, 2, 9,
                                                                                 0, 0, 8, 4, 0, 1}),
         kFull, 54});
    v.push_back({"rle4 scale 2",
                 Bmp{}
                     .size(8, 6)
                     .bits(4)
                     .compression(2)
                     .palette(grey_ramp(16))
                     .pixels({3,    0x12, 5, 0x34, 0,    0,    1,    0x77, 0, 4,    0x12, 0x34,
                              0,    0,    0, 5,    0x12, 0x34, 0x50, 0,    0, 0,    0,    3,
                              0x12, 0x30, 0, 2,    2,    2,    0,    0,    8, 0xAB, 0,    1}),
                 scaled(BMP_OUT_RGB888, 4, 4), 54});
    // 4-bit codes unscaled: runs, an absolute run with a pad byte, a delta, end of bitmap.
    v.push_back(
        {"rle4",
         Bmp{}
             .size(8, 4)
             .bits(4)
             .compression(2)
             .palette(grey_ramp(16))
             .pixels({3, 0x12, 0, 5, 0x12, 0x34, 0x50, 0xAB, 0, 0, 0, 2, 1, 1, 2, 0x33, 0, 1}),
         kRgb565, 54});
}

// Six pixels by four rows of each depth, coding and run-length mode, at scale 1 and fit to 3 x 2,
// so that both the direct rows and the planes are exercised.
void six_by_four(std::vector<KindImage> &v) {
    // Six pixels take 18 bytes at 24 bits and 24 bytes at 32 bits; a row of any other length would
    // not match the width set below.
    const Bytes b24(18, 0x5C), b32(24, 0xA7);
    const std::vector<std::pair<std::string, Bmp>> kinds = {
        // clang-format off
        {"pal1", Bmp{}.size(6, 4).bits(1).palette({0x102030, 0xF0E0D0}).rows({
                     pack1({1, 0, 1, 1, 0, 1}), pack1({0, 1, 1, 0, 0, 1}),
                     pack1({1, 1, 1, 0, 0, 0}), pack1({0, 0, 0, 1, 1, 1})})},
        {"pal4", Bmp{}.size(6, -4).bits(4).palette(ramp(16)).rows({
                     pack4({1, 2, 3, 4, 5, 6}), pack4({7, 8, 9, 10, 11, 12}),
                     pack4({13, 14, 15, 0, 1, 2}), pack4({3, 3, 3, 9, 9, 9})})},
        {"pal8", Bmp{}.size(6, 4).bits(8).palette(ramp(256)).rows({
                     {1, 2, 3, 4, 5, 6}, {200, 100, 50, 25, 12, 6}, {9, 9, 9, 9, 9, 9}, {0, 255, 0, 255, 0, 255}})},
        {"rgb16", Bmp{}.size(6, 4).bits(16).rows({
                     px16({0x7FFF, 0x1234, 0x0421, 0x7C00, 0x03E0, 0x001F}),
                     px16({0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020}),
                     px16({0x5555, 0x2AAA, 0x5555, 0x2AAA, 0x5555, 0x2AAA}),
                     px16({0x0F0F, 0x7070, 0x0F0F, 0x7070, 0x0F0F, 0x7070})})},
        {"rgb16 bit fields", Bmp{}.size(6, 4).bits(16).compression(3).masks_after(0xF800, 0x07E0, 0x001F).rows({
                     px16({0xFFFF, 0xF800, 0x07E0, 0x001F, 0x1234, 0x4321}),
                     px16({0x0001, 0x0020, 0x0800, 0x8000, 0xAAAA, 0x5555}),
                     px16({0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666}),
                     px16({0x7777, 0x8888, 0x9999, 0xAAAA, 0xBBBB, 0xCCCC})})},
        {"rgb24", Bmp{}.size(6, 4).bits(24).rows({b24, Bytes(18, 0x80), Bytes(18, 0x11), Bytes(18, 0xFE)})},
        {"rgb32", Bmp{}.size(6, -4).bits(32).rows({b32, Bytes(24, 0x3C), Bytes(24, 0x00), Bytes(24, 0xC3)})},
        {"rle8", Bmp{}.size(6, 4).bits(8).compression(1).palette(ramp(256)).pixels(rle_rows(false, 4))},
        {"rle4", Bmp{}.size(6, 4).bits(4).compression(2).palette(ramp(16)).pixels(rle_rows(true, 4))},
        // clang-format on
    };
    // Adds each of the nine kinds twice, 18 images in all, with the settings in the name so that a
    // failing case can be told apart.
    for (const auto &[kind, bmp] : kinds) {
        const std::string name = kind + " 6 x 4";
        // The kind is matched by its exact text, so renaming that table entry would silently give
        // it 54 and leave its 12 mask bytes out of the header values.
        const size_t values_end = kind == "rgb16 bit fields" ? 66 : 54;
        v.push_back({name, bmp, kFull, values_end});
        // Six by four into 3 x 2 is an exact halving both ways and keeps the two output rows that
        // KindImage asks for.
        v.push_back({name + " fit to 3 x 2", bmp, Settings{BMP_OUT_RGB565, 1, 3, 2}, values_end});
    }
}

} // namespace

// Builds a new table on each call, so a test may change its copy. Names stay unique because the
// second group adds its size: "pal1" and "pal1 6 x 4".
std::vector<KindImage> every_kind() {
    std::vector<KindImage> v;
    features(v);
    six_by_four(v);
    return v;
}

} // namespace bmptest
