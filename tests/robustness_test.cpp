// SPDX-License-Identifier: MIT
// Robustness over a set of small images of every kind: a host callback failing at each possible
// call, and the file cut short at every byte.
#include "bmp_builder.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bmptest::Bmp;
using bmptest::Bytes;
using bmptest::Decoded;
using bmptest::DecodeOptions;
using bmptest::Delivery;
using bmptest::Event;
using bmptest::Settings;

struct Image {
    std::string name;
    Bytes file;
    Settings settings;
    // Offset just past the last multi-byte header value (info header, masks after it). From
    // here on a missing byte means the same as a 0 byte: palette bytes keep the block's fill (0),
    // pixel bytes read as 0, and run-length data ends as if the rest were end-of-line codes.
    size_t values_end;
};

std::vector<uint32_t> grey_ramp(int n) {
    std::vector<uint32_t> p;
    for (int i = 0; i < n; ++i) p.push_back(0x102030u * static_cast<uint32_t>(i + 1) & 0xFFFFFFu);
    return p;
}

const Settings kFull{BMP_OUT_RGB888, 0, 65535, 65535};
const Settings kRgb565{BMP_OUT_RGB565, 0, 65535, 65535};
Settings scaled(int32_t format, uint16_t max_w, uint16_t max_h) {
    return {format, 1, max_w, max_h};
}

std::vector<Image> every_kind() {
    std::vector<Image> v;
    v.push_back({"pal1",
                 Bmp{}
                     .size(10, 3)
                     .bits(1)
                     .palette({0x0000FF, 0xFFFF00})
                     .rows({{0xA5, 0xC0}, {0xFF, 0x40}, {0x01, 0x80}}),
                 kFull, 54});
    v.push_back({"pal1 core header",
                 Bmp{}
                     .header_size(12)
                     .size(9, -2)
                     .bits(1)
                     .palette({0x123456, 0xABCDEF})
                     .rows({{0x5A, 0x80}, {0xC3, 0x00}}),
                 kRgb565, 26});
    v.push_back({"pal4 core header, table cut to two entries",
                 Bmp{}
                     .header_size(12)
                     .size(2, 2)
                     .bits(4)
                     .palette({0x010203, 0x040506})
                     .rows({{0x01}, {0x10}}),
                 kFull, 26});
    v.push_back(
        {"pal4 scale 2",
         Bmp{}
             .size(5, 4)
             .bits(4)
             .palette(grey_ramp(16))
             .rows(
                 {{0x01, 0x23, 0x40}, {0x56, 0x78, 0x90}, {0xAB, 0xCD, 0xE0}, {0xFE, 0xDC, 0xB0}}),
         scaled(BMP_OUT_RGB666, 2, 2), 54});
    v.push_back({"pal8 short table",
                 Bmp{}
                     .size(7, -2)
                     .bits(8)
                     .palette(grey_ramp(4))
                     .rows({{0, 1, 2, 3, 3, 2, 1}, {3, 3, 0, 0, 1, 1, 2}}),
                 kFull, 54});
    v.push_back({"rgb16",
                 Bmp{}.size(3, 2).bits(16).rows({bmptest::px16({0x7FFF, 0x8000, 0x1234}),
                                                 bmptest::px16({0x03E0, 0x001F, 0x7C00})}),
                 kRgb565, 54});
    v.push_back({"rgb16 masks after header",
                 Bmp{}
                     .size(5, 2)
                     .bits(16)
                     .compression(3)
                     .masks_after(0xF800, 0x07E0, 0x001F)
                     .rows({bmptest::px16({0xFFFF, 0xF800, 0x07E0, 0x001F, 0x1234}),
                            bmptest::px16({0x0001, 0x0020, 0x0800, 0x8000, 0xAAAA})}),
                 kFull, 66});
    v.push_back({"rgb16 masks in a 108-byte header",
                 Bmp{}
                     .header_size(108)
                     .size(4, -2)
                     .bits(16)
                     .compression(3)
                     .masks(0x7C00, 0x03E0, 0x001F)
                     .rows({bmptest::px16({0x7FFF, 0x0421, 0x5555, 0x2AAA}),
                            bmptest::px16({0x0000, 0x7C00, 0x03E0, 0x001F})}),
                 scaled(BMP_OUT_RGB555, 2, 1), 122});
    v.push_back({"rgb24 scale 2",
                 Bmp{}.size(7, 4).bits(24).rows(
                     {Bytes(21, 0x10), Bytes(21, 0x80), Bytes(21, 0xF0), Bytes(21, 0x33)}),
                 scaled(BMP_OUT_RGB565, 4, 4), 54});
    v.push_back({"rgb24 124-byte header and a gap",
                 Bmp{}
                     .header_size(124)
                     .size(2, 2)
                     .bits(24)
                     .gap(Bytes(9, 0xEE))
                     .rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}),
                 kFull, 138});
    v.push_back({"rgb32",
                 Bmp{}.size(3, 2).bits(32).rows({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                                 {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}}),
                 kFull, 54});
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
    return v;
}

int32_t final_result(const Decoded &d) {
    if (d.init == -1) return d.query;
    if (d.row_results.empty()) return d.init;
    return d.last;
}

bool asked_for_negative_seek(const Decoded &d) {
    for (const Event &e : d.events)
        if (e.kind == Event::Seek && e.result == bmptest::kNegativeSeek) return true;
    return false;
}

// Query, init and row calls alike: every kind of image, in every output format.
TEST(FailingCallback, EachCallOfACleanDecodeFailsThroughWithItsCode) {
    for (const Image &img : every_kind()) {
        for (int32_t format = 0; format < 4; ++format) {
            Settings settings = img.settings;
            settings.format = format;
            for (const Delivery &delivery :
                 {Delivery::fixed(1), Delivery::fixed(4), Delivery::fixed(7), Delivery::whole()}) {
                SCOPED_TRACE(img.name + ", format " + std::to_string(format) + ", delivery " +
                             delivery.name());
                const Decoded clean = bmptest::decode(img.file, settings, delivery);
                ASSERT_EQ(clean.last, BMP_ROWS_DONE);
                const int calls = static_cast<int>(clean.events.size());
                for (int n = 1; n <= calls; ++n) {
                    SCOPED_TRACE("failing callback " + std::to_string(n) + " of " +
                                 std::to_string(calls));
                    DecodeOptions fail;
                    fail.fail_at = n;
                    fail.fail_code = n % 2 ? -n : 1000 + n; // a fresh code each time, both signs
                    const Decoded d = bmptest::decode(img.file, settings, delivery, fail);
                    EXPECT_EQ(final_result(d), fail.fail_code);
                    // The failing call was the host's last: nothing after it reached the host.
                    ASSERT_EQ(d.events.size(), static_cast<size_t>(n));
                    EXPECT_EQ(d.events.back().result, fail.fail_code);
                    // What came before the failure is what a clean decode gives.
                    ASSERT_LE(d.rows.size(), clean.rows.size());
                    for (size_t r = 0; r < d.rows.size(); ++r)
                        EXPECT_EQ(d.rows[r], clean.rows[r]) << "row " << r;
                    if (d.init == BMP_OK) {
                        EXPECT_EQ(d.geometry.rows_decoded, static_cast<int32_t>(d.rows.size()));
                    }
                }
            }
        }
    }
}

TEST(Truncation, EveryCutDecodesToTheEndOrIsRefusedByAHeaderTest) {
    for (const Image &img : every_kind()) {
        const Decoded full = bmptest::decode(img.file, img.settings);
        ASSERT_EQ(full.last, BMP_ROWS_DONE) << img.name;
        for (size_t cut = 0; cut < img.file.size(); ++cut) {
            const Bytes part(img.file.begin(), img.file.begin() + static_cast<long>(cut));
            for (const Delivery &delivery : {Delivery::whole(), Delivery::fixed(3)}) {
                SCOPED_TRACE(img.name + " cut at " + std::to_string(cut) + ", delivery " +
                             delivery.name());
                const Decoded d = bmptest::decode(part, img.settings, delivery);
                EXPECT_FALSE(asked_for_negative_seek(d));
                if (d.query != BMP_OK) {
                    // Undelivered header bytes make odd values; only a header test may refuse them.
                    EXPECT_GE(d.query, BMP_ERR_NOT_BMP);
                    EXPECT_LE(d.query, BMP_ERR_HEIGHT);
                    continue;
                }
                ASSERT_EQ(d.init, BMP_OK);
                EXPECT_EQ(d.last, BMP_ROWS_DONE);
                EXPECT_EQ(d.rows.size(), d.geometry.out_height);
                if (cut < img.values_end) continue;

                // Headers intact: the geometry is the full file's, and the rows are those of the
                // same cut followed by zero bytes.
                EXPECT_EQ(d.geometry.out_width, full.geometry.out_width);
                EXPECT_EQ(d.geometry.out_height, full.geometry.out_height);
                Bytes padded = part;
                padded.resize(img.file.size(), 0);
                const Decoded zeros = bmptest::decode(padded, img.settings, delivery);
                // A run-length code cut after its first byte reads differently once zeros follow
                // it, and may then overrun; that comparison tells nothing.
                if (zeros.last == BMP_ROWS_DONE) {
                    EXPECT_EQ(d.rows, zeros.rows);
                }
            }
        }
    }
}

} // namespace
