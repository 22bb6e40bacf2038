// SPDX-License-Identifier: MIT
// The "bad" and "questionable" files of the third-party BMP suite: each is decoded to the end or
// refused with the result code that its header earns. The expected outcomes come from reading the
// headers (and, for the run-length files, walking their codes by hand), not from the decoder.
#include "test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using bmptest::Decoded;
using bmptest::Delivery;
using bmptest::Settings;

std::filesystem::path suite_dir() { return std::filesystem::path(BMPDEC_CORPUS_DIR) / "bmpsuite"; }

std::vector<uint8_t> read_file(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr int kDecoded = BMP_OK;

struct Expected {
    const char *file;
    int32_t refused; // the query's code, or kDecoded when the headers pass
    // For files that pass: the source row (0-based, in stored order) at which a run-length code
    // overruns, or -1 when every row decodes.
    int overrun_row;
    const char *why;
};

// Every file is 127 x 64 (the suite's size) unless refused before that matters.
const Expected kSuite[] = {
    {"b/badbitcount.bmp", BMP_ERR_DEPTH_TOO_LARGE, -1, "bit count 30000"},
    {"b/badbitssize.bmp", kDecoded, -1, "image_size is not used"},
    {"b/baddens1.bmp", kDecoded, -1, "pixel densities are not used"},
    {"b/baddens2.bmp", kDecoded, -1, "pixel densities are not used"},
    {"b/badfilesize.bmp", kDecoded, -1, "file_size is reported, not used"},
    {"b/badheadersize.bmp", kDecoded, -1, "size 66 stops after ext32[0]; the table follows"},
    {"b/badpalettesize.bmp", kDecoded, -1, "colors_used is not used; 256 entries are read"},
    {"b/badplanes.bmp", BMP_ERR_DEPTH_TOO_LARGE, -1, "planes 30000 x 1 bit above 32"},
    {"b/badrle.bmp", kDecoded, 0, "a run of 32 from column 113 passes 127"},
    {"b/badrle4.bmp", kDecoded, 0, "a run of 32 from column 107 passes 127"},
    {"b/badrle4bis.bmp", kDecoded, 21, "a delta to column 172"},
    {"b/badrle4ter.bmp", kDecoded, 21, "a delta to column 172"},
    {"b/badrlebis.bmp", kDecoded, 21, "a delta to column 172"},
    {"b/badrleter.bmp", kDecoded, 21, "a delta to column 172"},
    {"b/badwidth.bmp", BMP_ERR_WIDTH, -1, "width -127"},
    {"b/pal8badindex.bmp", kDecoded, -1, "every 8-bit index has a table entry"},
    {"b/reallybig.bmp", BMP_ERR_WIDTH, -1, "width 3000000 above 65535"},
    {"b/rgb16-880.bmp", kDecoded, -1, "bit fields after the header"},
    {"b/rletopdown.bmp", kDecoded, -1, "top-down run-length rows in stored order"},
    {"b/shortfile.bmp", kDecoded, -1, "missing pixel bytes read as 0"},
    {"q/pal1huffmsb.bmp", kDecoded, -1, "compression 3 at 1 bit is plain 1-bit data"},
    {"q/pal1p1.bmp", kDecoded, -1, "a one-entry table"},
    {"q/pal2.bmp", BMP_ERR_BAD_DEPTH, -1, "bit count 2"},
    {"q/pal2color.bmp", BMP_ERR_BAD_DEPTH, -1, "bit count 2"},
    {"q/pal4rlecut.bmp", kDecoded, -1, "codes end early: the rest is blank"},
    {"q/pal4rletrns.bmp", kDecoded, -1, "deltas leave palette entry 0"},
    {"q/pal8offs.bmp", kDecoded, -1, "data_offset past the table"},
    {"q/pal8os2-hs.bmp", kDecoded, -1, "12-byte core header"},
    {"q/pal8os2-sz.bmp", kDecoded, -1, "12-byte core header"},
    {"q/pal8os2sp.bmp", kDecoded, -1, "core header with a short table"},
    {"q/pal8os2v2-16.bmp", kDecoded, -1, "16-byte header ends after bit_count"},
    {"q/pal8os2v2-40sz.bmp", kDecoded, -1, "40-byte header"},
    {"q/pal8os2v2-sz.bmp", kDecoded, -1, "64-byte header: ext32[2] is not read"},
    {"q/pal8os2v2.bmp", kDecoded, -1, "64-byte header: ext32[2] is not read"},
    {"q/pal8oversizepal.bmp", kDecoded, -1, "a table larger than 256 entries"},
    {"q/pal8rlecut.bmp", kDecoded, -1, "codes end early: the rest is blank"},
    {"q/pal8rletrns.bmp", kDecoded, -1, "deltas leave palette entry 0"},
    {"q/rgb16-231.bmp", kDecoded, -1, "bit fields after the header"},
    {"q/rgb16-3103.bmp", kDecoded, -1, "bit fields after the header"},
    {"q/rgb16faketrns.bmp", kDecoded, -1, "bit 15 dropped"},
    {"q/rgb24jpeg.bmp", BMP_ERR_COMPRESSION, -1, "compression 4"},
    {"q/rgb24largepal.bmp", kDecoded, -1, "a table that a 24-bit image does not read"},
    {"q/rgb24png.bmp", BMP_ERR_COMPRESSION, -1, "compression 5"},
    {"q/rgb24rle24.bmp", BMP_ERR_COMPRESSION, -1, "compression 4"},
    {"q/rgb32-111110.bmp", kDecoded, -1, "32-bit pixels ignore bit fields"},
    {"q/rgb32-7187.bmp", kDecoded, -1, "32-bit pixels ignore bit fields"},
    {"q/rgb32-xbgr.bmp", kDecoded, -1, "32-bit pixels ignore bit fields"},
    {"q/rgb32fakealpha.bmp", kDecoded, -1, "the fourth byte is passed through"},
    {"q/rgb32h52.bmp", kDecoded, -1, "52-byte header"},
    {"q/rgba16-1924.bmp", kDecoded, -1, "masks in a 124-byte header"},
    {"q/rgba16-4444.bmp", kDecoded, -1, "masks in a 124-byte header"},
    {"q/rgba16-5551.bmp", kDecoded, -1, "masks in a 124-byte header"},
    {"q/rgba32-1.bmp", kDecoded, -1, "32-bit pixels ignore bit fields"},
    {"q/rgba32-1010102.bmp", kDecoded, -1, "32-bit pixels ignore bit fields"},
    {"q/rgba32-2.bmp", kDecoded, -1, "32-bit pixels ignore bit fields"},
    {"q/rgba32-61754.bmp", kDecoded, -1, "32-bit pixels ignore bit fields"},
    {"q/rgba32-81284.bmp", kDecoded, -1, "32-bit pixels ignore bit fields"},
    {"q/rgba32abf.bmp", BMP_ERR_COMPRESSION, -1, "compression 6"},
    {"q/rgba32h56.bmp", kDecoded, -1, "56-byte header"},
    {"q/rgba64.bmp", BMP_ERR_DEPTH_TOO_LARGE, -1, "64 bits per pixel"},
};

struct SuiteRun {
    Settings settings;
    int scale; // the factor these settings give a 127 x 64 image
    Delivery delivery;
};

TEST(BadAndQuestionableSuiteFiles, DecodeToTheEndOrAreRefusedWithTheirCode) {
    if (!std::filesystem::is_directory(suite_dir()))
        GTEST_SKIP() << "BMP suite not found at " << suite_dir() << "; skipping the corpus test";

    const SuiteRun runs[] = {
        {{BMP_OUT_RGB888, 0, 320, 240}, 1, Delivery::whole()},
        {{BMP_OUT_RGB565, 1, 17, 9}, 8, Delivery::fixed(7)}, // ceil(127 / 17) = ceil(64 / 9) = 8
        {{BMP_OUT_RGB666, 1, 40, 30}, 4, Delivery::fixed(1)},
        {{BMP_OUT_RGB555, 1, 1, 1}, 127, Delivery::fixed(64)}, // no output rows: nothing overruns
    };
    int present = 0;
    for (const Expected &e : kSuite) {
        const auto path = suite_dir() / e.file;
        if (!std::filesystem::exists(path)) continue;
        ++present;
        const std::vector<uint8_t> file = read_file(path);
        for (const SuiteRun &run : runs) {
            SCOPED_TRACE(std::string(e.file) + " (" + e.why + "), scale " +
                         std::to_string(run.scale) + ", delivery " + run.delivery.name());
            const Decoded d = bmptest::decode(file, run.settings, run.delivery);
            ASSERT_EQ(d.query, e.refused);
            if (e.refused != kDecoded) continue;
            ASSERT_EQ(d.init, BMP_OK);
            EXPECT_EQ(d.geometry.image_width, 127);
            EXPECT_EQ(d.geometry.out_width, 127 / run.scale);
            const int out_height = 64 / run.scale;
            EXPECT_EQ(d.geometry.out_height, out_height);
            // Source rows from out_height x scale on are never read.
            if (e.overrun_row >= 0 && e.overrun_row < out_height * run.scale) {
                EXPECT_EQ(d.rows.size(), static_cast<size_t>(e.overrun_row / run.scale));
                EXPECT_EQ(d.last, BMP_ERR_RLE_OVERRUN);
            } else {
                EXPECT_EQ(d.rows.size(), static_cast<size_t>(out_height));
                EXPECT_EQ(d.last, BMP_ROWS_DONE);
            }
        }
    }
    if (present == 0) GTEST_SKIP() << "no b/ or q/ files in " << suite_dir();
}

// Real files cut short at a dense sample of offsets. The end of the data never makes an error of its own: a cut file decodes to
// the end, or a header made of missing bytes is refused by a header test, or a run-length file
// still overruns where the full file does.
TEST(BadAndQuestionableSuiteFiles, CutShortTheyDecodeToTheEndOrAreRefused) {
    if (!std::filesystem::is_directory(suite_dir()))
        GTEST_SKIP() << "BMP suite not found at " << suite_dir() << "; skipping the corpus test";
    const char *files[] = {"q/pal8rletrns.bmp",  "q/pal4rletrns.bmp",  "b/badrle4bis.bmp",
                           "q/rgba16-1924.bmp",  "q/rgb16-231.bmp",    "q/rgb32h52.bmp",
                           "q/pal8os2v2-16.bmp", "b/badheadersize.bmp"};
    const Settings settings{BMP_OUT_RGB565, 1, 40, 30};
    for (const char *name : files) {
        const auto path = suite_dir() / name;
        if (!std::filesystem::exists(path)) continue;
        const std::vector<uint8_t> file = read_file(path);
        const Decoded full = bmptest::decode(file, settings);
        ASSERT_EQ(full.init, BMP_OK) << name;
        // Every byte of the headers, every 7th through the colour table, then every 61st.
        for (size_t cut = 0; cut < file.size(); cut += cut < 160 ? 1 : cut < 1200 ? 7 : 61) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
            const std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<long>(cut));
            const Decoded d = bmptest::decode(part, settings);
            if (d.query != BMP_OK) {
                EXPECT_GE(d.query, BMP_ERR_NOT_BMP);
                EXPECT_LE(d.query, BMP_ERR_HEIGHT);
                continue;
            }
            ASSERT_EQ(d.init, BMP_OK);
            if (d.last == BMP_ERR_RLE_OVERRUN && full.last == BMP_ERR_RLE_OVERRUN) continue;
            EXPECT_EQ(d.last, BMP_ROWS_DONE);
            EXPECT_EQ(d.rows.size(), d.geometry.out_height);
        }
    }
}

} // namespace
