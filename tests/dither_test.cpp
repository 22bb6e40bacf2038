// SPDX-License-Identifier: MIT
// Ordered dithering: how a host asks for it, the threshold tied to the displayed place, colours
// the format holds kept exact, every depth and coding alike, and the error the eye sees.
#include "bmp_builder.h"
#include "bmpdec.h"
#include "rle_encode.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using bmptest::Bmp;
using bmptest::Bytes;
using bmptest::Decoded;
using bmptest::Delivery;
using bmptest::Settings;

constexpr int32_t kDithered[] = {BMP_OUT_RGB565, BMP_OUT_RGB555, BMP_OUT_RGB666};

struct Rgb {
    int r, g, b;
};
using Picture = std::function<Rgb(int x, int y)>; // x, y counted from the top left

// Smooth pictures: slow ramps in every direction, and a soft ring.
Rgb ramps(int x, int y) { return {x * 255 / 511, y * 255 / 511, (x + y) * 255 / 1022}; }
Rgb sky(int x, int y) { return {30 + y / 6, 90 + y / 5 + x / 40, 200 - y / 12}; }
Rgb rings(int x, int y) {
    const double r = std::hypot(x - 200.0, y - 150.0);
    const int v = static_cast<int>(127.5 + 127 * std::sin(r / 40));
    return {v, 255 - v, (v + 64) % 256};
}

// Channel bits of a format, red, green, blue.
struct Bits {
    int r, g, b;
};
Bits bits_of(int32_t format) {
    switch (format) {
    case BMP_OUT_RGB565: return {5, 6, 5};
    case BMP_OUT_RGB555: return {5, 5, 5};
    case BMP_OUT_RGB666: return {6, 6, 6};
    default: return {8, 8, 8};
    }
}

// The levels of pixel i of a row in `format`.
Rgb levels(const Bytes &row, size_t i, int32_t format) {
    if (format == BMP_OUT_RGB666 || format == BMP_OUT_RGB888) {
        const int shift = format == BMP_OUT_RGB666 ? 2 : 0;
        return {row[3 * i] >> shift, row[3 * i + 1] >> shift, row[3 * i + 2] >> shift};
    }
    const int w = row[2 * i] | row[2 * i + 1] << 8;
    if (format == BMP_OUT_RGB565) return {w >> 11, w >> 5 & 0x3F, w & 0x1F};
    return {w >> 11, w >> 6 & 0x1F, w >> 1 & 0x1F};
}

// A w x h 24-bit file of the picture, bottom-up or top-down.
Bytes file24(const Picture &pic, int w, int h, bool top_down = false) {
    std::vector<Bytes> rows;
    for (int r = 0; r < h; ++r) {
        const int y = top_down ? r : h - 1 - r;
        Bytes row;
        for (int x = 0; x < w; ++x) {
            const Rgb p = pic(x, y);
            row.insert(row.end(), {uint8_t(p.b), uint8_t(p.g), uint8_t(p.r)});
        }
        rows.push_back(row);
    }
    return Bmp{}.size(w, top_down ? -h : h).bits(24).rows(rows);
}

Settings settings_for(int32_t format, int w, int h, int scale) {
    return Settings{format, scale > 1, uint16_t(w / scale), uint16_t(h / scale)};
}

// The rows of a decode in displayed order, from the top.
std::vector<Bytes> displayed(const Decoded &d) {
    std::vector<Bytes> rows = d.rows;
    if (d.geometry.image_height > 0) std::reverse(rows.begin(), rows.end());
    return rows;
}

std::vector<Bytes> decode_displayed(const Bytes &file, const Settings &s,
                                    Delivery delivery = Delivery::whole()) {
    const Decoded d = bmptest::decode(file, s, delivery);
    EXPECT_EQ(d.last, BMP_ROWS_DONE);
    return displayed(d);
}

TEST(Dither, FlagIsReadWithTheFormatAndOtherBitsAreRefused) {
    const Bytes file = file24(ramps, 16, 4);
    auto s = bmptest::ready(file);
    for (int32_t format = 0; format < 4; ++format)
        EXPECT_EQ(BMP_row_bytes(&s->ctx, format | BMP_OUT_DITHER), BMP_row_bytes(&s->ctx, format));
    // Codes outside the format and the flag: no row size, and the row call refuses them before it
    // reads or writes anything.
    const int32_t bad[] = {4 | BMP_OUT_DITHER, 0x200 | BMP_OUT_RGB565,     0x80,
                           0x101000,           INT32_MIN | BMP_OUT_RGB565, -1};
    for (int32_t code : bad) {
        SCOPED_TRACE(code);
        EXPECT_EQ(BMP_row_bytes(&s->ctx, code), 0u);
        s->ctx.output_format = code;
        uint8_t row[64] = {0xAB};
        const int calls = s->calls();
        EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row), BMP_ERR_BAD_CALL);
        EXPECT_EQ(s->calls(), calls);
        EXPECT_EQ(row[0], 0xAB);
        EXPECT_EQ(s->ctx.rows_decoded, 0);
    }
    // The flag applies from the row it is set for, like the format.
    s->ctx.output_format = BMP_OUT_RGB565 | BMP_OUT_DITHER;
    uint8_t row[32];
    EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row), BMP_OK);
}

TEST(Dither, Rgb888IsTheSameWithTheFlag) {
    const Bytes file = file24(sky, 64, 40);
    for (int scale : {1, 4}) {
        SCOPED_TRACE(scale);
        Settings plain = settings_for(BMP_OUT_RGB888, 64, 40, scale), flagged = plain;
        flagged.format |= BMP_OUT_DITHER;
        EXPECT_EQ(bmptest::decode(file, flagged).rows, bmptest::decode(file, plain).rows);
    }
}

// The threshold follows the displayed place only: stored order, delivery and decoding again
// change nothing.
TEST(Dither, RowsDependOnlyOnTheirPlaceInThePicture) {
    const int w = 45, h = 39; // odd sizes: rows and columns do not line up with the matrix
    for (int32_t format : kDithered) {
        for (int scale : {1, 3}) {
            SCOPED_TRACE("format " + std::to_string(format) + " scale " + std::to_string(scale));
            Settings s = settings_for(format | BMP_OUT_DITHER, w, h, scale);
            const std::vector<Bytes> up = decode_displayed(file24(rings, w, h), s);
            EXPECT_EQ(decode_displayed(file24(rings, w, h, true), s), up);
            EXPECT_EQ(decode_displayed(file24(rings, w, h), s), up);
            for (const Delivery &d : bmptest::all_patterns()) {
                SCOPED_TRACE(d.name());
                EXPECT_EQ(decode_displayed(file24(rings, w, h), s, d), up);
            }
            // Dithered indeed: the rows differ from the truncated ones.
            s.format = format;
            EXPECT_NE(decode_displayed(file24(rings, w, h), s), up);
        }
    }
}

// The 8-bit values that stand for a level of `bits` bits: its bit copy and its rounded value.
std::vector<int> exact_values(int bits) {
    std::vector<int> v;
    const int top = (1 << bits) - 1;
    for (int q = 0; q <= top; ++q) {
        v.push_back(q << (8 - bits) | q >> (2 * bits - 8));
        v.push_back(static_cast<int>(std::lround(q * 255.0 / top)));
    }
    return v;
}

// Colours the format holds, flat or side by side, come out on their level on every pixel: the
// same bytes as truncation gives them.
TEST(Dither, ColoursTheFormatHoldsStayExact) {
    for (int32_t format : kDithered) {
        const Bits b = bits_of(format);
        const std::vector<int> r = exact_values(b.r), g = exact_values(b.g), bl = exact_values(b.b);
        // Each column one exact colour, the picture 8 rows tall so every threshold meets it;
        // at scale 4 each box is flat.
        auto column_colour = [&](int x, int) {
            const size_t i = static_cast<size_t>(x / 4);
            return Rgb{r[i % r.size()], g[(i * 7) % g.size()], bl[(i * 3) % bl.size()]};
        };
        const int w = 4 * 128, h = 32;
        for (int scale : {1, 4}) {
            SCOPED_TRACE("format " + std::to_string(format) + " scale " + std::to_string(scale));
            Settings plain = settings_for(format, w, h, scale), flagged = plain;
            flagged.format |= BMP_OUT_DITHER;
            const Bytes file = file24(column_colour, w, h);
            EXPECT_EQ(bmptest::decode(file, flagged).rows, bmptest::decode(file, plain).rows);
        }
    }
}

// 16-bit pixels whose fields the format holds are exact already, also where boxes average them.
TEST(Dither, SixteenBitFieldsTheFormatHoldsGiveTheSameBytes) {
    const int w = 64, h = 24;
    std::vector<Bytes> rows555, rows565;
    for (int y = 0; y < h; ++y) {
        std::vector<uint32_t> a, b;
        for (int x = 0; x < w; ++x) {
            a.push_back(uint32_t((x / 2) << 10 | (y + x / 3) % 32 << 5 | (31 - x / 2)));
            b.push_back(uint32_t((x / 2) << 11 | (y + x) % 64 << 5 | (31 - x / 2)));
        }
        rows555.push_back(bmptest::pack(16, a));
        rows565.push_back(bmptest::pack(16, b));
    }
    struct Case {
        const char *what;
        Bytes file;
        std::vector<int32_t> formats;
    };
    const Case cases[] = {
        {"5-5-5",
         Bmp{}.size(w, h).bits(16).rows(rows555),
         {BMP_OUT_RGB565, BMP_OUT_RGB555, BMP_OUT_RGB666}},
        {"5-6-5",
         Bmp{}.size(w, h).bits(16).compression(3).masks_after(0xF800, 0x07E0, 0x001F).rows(rows565),
         {BMP_OUT_RGB565, BMP_OUT_RGB666}},
    };
    for (const Case &c : cases) {
        for (int32_t format : c.formats) {
            for (int scale : {1, 4}) {
                SCOPED_TRACE(std::string(c.what) + " format " + std::to_string(format) + " scale " +
                             std::to_string(scale));
                Settings plain = settings_for(format, w, h, scale), flagged = plain;
                flagged.format |= BMP_OUT_DITHER;
                EXPECT_EQ(bmptest::decode(c.file, flagged).rows,
                          bmptest::decode(c.file, plain).rows);
            }
        }
    }
}

// A picture of palette indices, as every depth and coding can store it, with a smooth palette of
// levels no format holds, and the same colours as a 24-bit file.
struct IndexedCase {
    const char *what;
    int bits;
    uint32_t compression;
};

uint32_t smooth_colour(uint32_t i, uint32_t colours) {
    const uint32_t v = i * 251 / (colours - 1) + 2;
    return (v << 16) | ((255 - v) << 8) | (v / 2 + 60);
}

// Every depth and both run-length codings give the bytes of the same colours from 24 bits: the
// dither sees only the output pixel's colour and place, at scale 1 and on box averages.
TEST(Dither, EveryDepthDithersLikeTwentyFourBits) {
    const int w = 48, h = 32;
    const IndexedCase cases[] = {{"1-bit", 1, 0},
                                 {"4-bit", 4, 0},
                                 {"8-bit", 8, 0},
                                 {"RLE8", 8, 1},
                                 {"RLE4", 4, 2},
                                 {"32-bit", 32, 0},
                                 {"16-bit 8-8-0 fields", 16, 3}};
    for (const IndexedCase &c : cases) {
        const uint32_t colours = c.bits <= 8 ? 1u << c.bits : 0;
        std::vector<uint32_t> palette;
        for (uint32_t i = 0; i < colours; ++i) palette.push_back(smooth_colour(i, colours));
        std::vector<uint8_t> indices; // stored order, bottom row first
        std::vector<Bytes> stored, rows24;
        for (int r = 0; r < h; ++r) {
            std::vector<uint32_t> values, rgb;
            for (int x = 0; x < w; ++x) {
                const int y = h - 1 - r;
                uint32_t colour;
                if (c.bits == 16) {
                    const uint32_t red = uint32_t(x * 5 + y) & 0xFF, green = uint32_t(200 - y * 3);
                    values.push_back(red | green << 8);
                    colour = red << 16 | green << 8;
                } else if (c.bits == 32) {
                    const Rgb p = rings(x * 3, y * 3);
                    colour = uint32_t(p.r << 16 | p.g << 8 | p.b);
                    values.push_back(colour);
                } else {
                    // Runs of equal pixels as well as single ones, for both kinds of codes.
                    const uint32_t i = uint32_t(x < 20 ? x / 5 + y / 4 : x * 3 + y) % colours;
                    values.push_back(i);
                    indices.push_back(uint8_t(i));
                    colour = palette[i];
                }
                rgb.push_back(colour);
            }
            stored.push_back(bmptest::pack(uint16_t(c.bits), values));
            rows24.push_back(bmptest::pack(24, rgb));
        }
        Bmp bmp = Bmp{}.size(w, h).bits(uint16_t(c.bits)).compression(c.compression);
        if (colours != 0) bmp.palette(palette);
        if (c.bits == 16) bmp.masks_after(0x00FF, 0xFF00, 0);
        if (c.compression != 0 && c.bits != 16)
            bmp.pixels(bmptest::rle_encode(c.compression == 1 ? bmptest::RleCodes::k8
                                                              : bmptest::RleCodes::k4,
                                           indices.data(), w, h));
        else
            bmp.rows(stored);
        const Bytes file = bmp, same24 = Bmp{}.size(w, h).bits(24).rows(rows24);
        for (int32_t format : kDithered) {
            for (int scale : {1, 2, 5}) {
                SCOPED_TRACE(std::string(c.what) + " format " + std::to_string(format) + " scale " +
                             std::to_string(scale));
                const Settings s = settings_for(format | BMP_OUT_DITHER, w, h, scale);
                const Decoded d = bmptest::decode(file, s);
                EXPECT_EQ(d.last, BMP_ROWS_DONE);
                EXPECT_EQ(d.rows, bmptest::decode(same24, s).rows);
                // Rows whose pixels arrive in pieces start each piece on its own column.
                EXPECT_EQ(bmptest::decode(file, s, Delivery::random(uint32_t(c.bits))).rows,
                          d.rows);
            }
        }
    }
}

// A scaled pixel dithers its box average rounded to the nearest, and nothing else of the box:
// the picture with every box filled flat with that average gives the same bytes, at a scale that
// divides by a shift, at one that does not, and at one too wide for lanes.
TEST(Dither, ScaledPixelsDitherTheirRoundedBoxAverage) {
    const int w = 120, h = 60; // whole boxes at every scale
    for (int scale : {3, 4, 20}) {
        auto average = [&](int x, int y) {
            const int x0 = x / scale * scale, y0 = y / scale * scale, n = scale * scale;
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) {
                    const Rgb p = rings(x0 + dx, y0 + dy);
                    sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
                }
            return Rgb{(sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n};
        };
        for (int32_t format : kDithered) {
            SCOPED_TRACE("format " + std::to_string(format) + " scale " + std::to_string(scale));
            const Settings s = settings_for(format | BMP_OUT_DITHER, w, h, scale);
            EXPECT_EQ(bmptest::decode(file24(rings, w, h), s).rows,
                      bmptest::decode(file24(average, w, h), s).rows);
        }
    }
}

// What the eye sees: the shown levels (q * 255 / (2^bits - 1)) averaged over 8 x 8 blocks, against
// the true colours (at larger scales each output pixel's box average) averaged alike.
struct BlockError {
    double mean = 0, largest = 0;
};

BlockError block_error(const std::vector<Bytes> &rows, int32_t format, const Picture &pic,
                       int scale) {
    const Bits b = bits_of(format);
    const double top[3] = {double((1 << b.r) - 1), double((1 << b.g) - 1), double((1 << b.b) - 1)};
    const int h = static_cast<int>(rows.size()) / 8 * 8;
    const int w = static_cast<int>(rows[0].size() / (format == BMP_OUT_RGB666 ? 3 : 2)) / 8 * 8;
    BlockError e;
    int blocks = 0;
    for (int by = 0; by < h; by += 8) {
        for (int bx = 0; bx < w; bx += 8) {
            double shown[3] = {0, 0, 0}, truth[3] = {0, 0, 0};
            for (int y = by; y < by + 8; ++y) {
                for (int x = bx; x < bx + 8; ++x) {
                    const Rgb q = levels(rows[size_t(y)], size_t(x), format);
                    shown[0] += q.r * 255 / top[0];
                    shown[1] += q.g * 255 / top[1];
                    shown[2] += q.b * 255 / top[2];
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx) {
                            const Rgb t = pic(x * scale + dx, y * scale + dy);
                            truth[0] += t.r, truth[1] += t.g, truth[2] += t.b;
                        }
                }
            }
            for (int c = 0; c < 3; ++c) {
                const double err = std::fabs(shown[c] / 64 - truth[c] / (64.0 * scale * scale));
                e.mean += err;
                e.largest = std::max(e.largest, err);
                ++blocks;
            }
        }
    }
    e.mean /= blocks;
    return e;
}

TEST(Dither, ErrorTheEyeSeesStaysWithinItsBounds) {
    struct Bound {
        int32_t format;
        double mean, largest;
    };
    const Bound bounds[] = {
        {BMP_OUT_RGB565, 0.4, 1.5}, {BMP_OUT_RGB555, 0.4, 1.5}, {BMP_OUT_RGB666, 0.25, 0.9}};
    const struct {
        const char *name;
        Picture pic;
    } pictures[] = {{"ramps", ramps}, {"sky", sky}, {"rings", rings}};
    for (const Bound &bound : bounds) {
        for (int scale : {1, 4}) {
            const int w = 512, h = 384;
            BlockError worst, truncated;
            for (const auto &p : pictures) {
                SCOPED_TRACE(std::string(p.name) + " format " + std::to_string(bound.format) +
                             " scale " + std::to_string(scale));
                const Bytes file = file24(p.pic, w, h);
                const Settings plain = settings_for(bound.format, w, h, scale);
                const Settings flagged = settings_for(bound.format | BMP_OUT_DITHER, w, h, scale);
                const BlockError e =
                    block_error(decode_displayed(file, flagged), bound.format, p.pic, scale);
                const BlockError t =
                    block_error(decode_displayed(file, plain), bound.format, p.pic, scale);
                EXPECT_LE(e.mean, bound.mean);
                EXPECT_LE(e.largest, bound.largest);
                worst.mean = std::max(worst.mean, e.mean);
                worst.largest = std::max(worst.largest, e.largest);
                truncated.mean = std::max(truncated.mean, t.mean);
                truncated.largest = std::max(truncated.largest, t.largest);
            }
            // The measure tells truncation's bands apart from the dither.
            EXPECT_GT(truncated.largest, bound.largest);
            std::printf("format %d scale %d: dithered %.2f / %.2f, truncated %.2f / %.2f\n",
                        bound.format, scale, worst.mean, worst.largest, truncated.mean,
                        truncated.largest);
        }
    }
}

} // namespace
