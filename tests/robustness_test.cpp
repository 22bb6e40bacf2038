// SPDX-License-Identifier: MIT
// Robustness over a set of small images of every kind: a host callback failing at each possible
// call, and the file cut short at every byte.
#include "bmp_builder.h"
#include "image_kinds.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bmptest::Bytes;
using bmptest::Decoded;
using bmptest::DecodeOptions;
using bmptest::Delivery;
using bmptest::Event;
using bmptest::every_kind;
using bmptest::KindImage;
using bmptest::Settings;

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
    for (const KindImage &img : every_kind()) {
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
    for (const KindImage &img : every_kind()) {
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
