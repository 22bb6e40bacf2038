// SPDX-License-Identifier: MIT
// The BMP Suite corpus beside the checkout, decoded and compared with the expected outcomes.
#include "bmpdec.h"
#include "test_host.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using bmptest::Decoded;
using bmptest::Delivery;
using bmptest::Settings;

// The directory is fixed at build time by a macro. The outcome list lies directly under it and the
// images under its bmpsuite subdirectory, and each test skips when its own starting path is
// absent.
const fs::path kCorpus = BMPDEC_CORPUS_DIR;

// Lines of the expected outcomes that this decoder's rules contradict, with the reason. Keyed by
// the first four columns (file, format, scale_enable, max).
const std::map<std::string, std::string> kKnownExceptions = {};

// False means the file could not be opened, and out is then untouched. An empty file is a success
// with no bytes.
bool read_file(const fs::path &path, Bytes &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Empty fields between separators are kept, but std::getline yields nothing after a final
// separator, so a line with an empty last column comes out one column short. Absent values are
// therefore written as "-".
std::vector<std::string> split(const std::string &line, char sep) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) out.push_back(field);
    return out;
}

// The outcome columns after the settings, written the way the expected file writes them.
std::vector<std::string> outcome(const Decoded &d) {
    std::vector<std::string> cols;
    // Every return path must give seven columns in this order: query, table, init, geometry, row
    // count, checksum, last result. A refused query fills the other six itself, and a failed init
    // adds four to the three already there.
    cols.push_back(std::to_string(d.query));
    if (d.query != BMP_OK) {
        cols.insert(cols.end(), {"-", "-", "-", "0", "-", "-"});
        return cols;
    }
    std::string table;
    // Entry 0 is left out, so a table of 9, 40, 12 is written "40,12".
    for (size_t i = 1; i < d.table.size(); ++i)
        table += (i > 1 ? "," : "") + std::to_string(d.table[i]);
    cols.push_back(table.empty() ? "-" : table);
    cols.push_back(std::to_string(d.init));
    if (d.init != BMP_OK) {
        cols.insert(cols.end(), {"-", "0", "-", "-"});
        return cols;
    }
    const BMP_decoder_ctx &g = d.geometry;
    cols.push_back(std::to_string(g.image_width) + "," + std::to_string(g.image_height) + "," +
                   std::to_string(g.out_width) + "," + std::to_string(g.out_height) + "," +
                   std::to_string(g.bit_count) + "," + std::to_string(g.compression) + "," +
                   std::to_string(g.file_size));
    cols.push_back(std::to_string(d.rows.size()));
    const Bytes all = d.all_rows();
    char crc[16];
    // One checksum covers all rows in delivery order. With no rows it is 00000000, which differs
    // from the "-" of a refused file.
    std::snprintf(crc, sizeof crc, "%08lx", crc32(0L, all.data(), static_cast<uInt>(all.size())));
    cols.push_back(crc);
    cols.push_back(d.last < 0 ? "-" : std::to_string(d.last));
    return cols;
}

std::string joined(const std::vector<std::string> &cols) {
    std::string out;
    for (const std::string &c : cols) out += (out.empty() ? "" : "\t") + c;
    return out;
}

TEST(Corpus, EveryLineOfTheExpectedOutcomesMatches) {
    const fs::path tsv = kCorpus / "bmpsuite-expected.tsv";
    std::ifstream in(tsv);
    if (!in)
        GTEST_SKIP() << "corpus not found at " << kCorpus << " (set BMPDEC_CORPUS_DIR); skipping";
    std::string line;
    int lines = 0, exceptions = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> cols = split(line, '\t');
        // Four columns of file and settings plus the seven that outcome() writes. A malformed line
        // stops the whole test.
        ASSERT_EQ(cols.size(), 11u) << line;
        SCOPED_TRACE(line);
        Bytes file;
        // Once the outcome list exists, a file it names must exist too: this fails instead of
        // skipping.
        ASSERT_TRUE(read_file(kCorpus / "bmpsuite" / cols[0], file)) << "missing " << cols[0];
        Settings settings;
        settings.format = std::stoi(cols[1]);
        settings.scale_enable = std::stoi(cols[2]);
        // "320x240" splits into 320 and 240.
        const size_t x = cols[3].find('x');
        settings.max_width = static_cast<uint16_t>(std::stoi(cols[3].substr(0, x)));
        settings.max_height = static_cast<uint16_t>(std::stoi(cols[3].substr(x + 1)));
        bmptest::DecodeOptions options;
        // With non-zero fills, output that depended on memory the decoder had not written would
        // not pass for black pixels and would change the checksum.
        options.block_fill = 0xA5;
        options.row_fill = 0xCD;
        const std::vector<std::string> expected(cols.begin() + 4, cols.end());
        const std::string key = cols[0] + "\t" + cols[1] + "\t" + cols[2] + "\t" + cols[3];
        // Both deliveries are held to the same expected columns, because the way input is split
        // into blocks must not affect the outcome.
        for (Delivery d : {Delivery::whole(), Delivery::random(99, 700)}) {
            SCOPED_TRACE(d.name());
            const std::vector<std::string> got =
                outcome(bmptest::decode(file, settings, d, options));
            // A listed line has to keep differing: if it starts to match, the test fails until its
            // entry is removed. The counter goes up once per delivery, so one line adds two.
            if (kKnownExceptions.count(key)) {
                ++exceptions;
                EXPECT_NE(joined(got), joined(expected))
                    << "known exception now matches: " << kKnownExceptions.at(key);
                continue;
            }
            EXPECT_EQ(joined(got), joined(expected));
        }
        ++lines;
    }
    // Guards against a list with only comments or blank lines, which would otherwise pass without
    // decoding anything.
    EXPECT_GT(lines, 0) << "no outcome lines in " << tsv;
    RecordProperty("known_exceptions", exceptions);
}

// Every file of every corpus directory, under settings that reach every mode and a one-byte host:
// nothing may fail other than with a documented code, and the row count must match the results.
TEST(Corpus, EveryFileDecodesOrIsRefusedWithADocumentedCode) {
    const fs::path root = kCorpus / "bmpsuite";
    if (!fs::is_directory(root))
        GTEST_SKIP() << "corpus not found at " << root << " (set BMPDEC_CORPUS_DIR); skipping";
    // For a 127 x 64 image the factors are 1, 10 (127 / 13 and 64 / 7 both round up to 10), 127,
    // which leaves no output rows, and 2.
    const Settings settings[] = {{BMP_OUT_RGB888, 0, 65535, 65535},
                                 {BMP_OUT_RGB565, 1, 13, 7},
                                 {BMP_OUT_RGB555, 1, 1, 1},
                                 {BMP_OUT_RGB666, 1, 64, 64}};
    int files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        Bytes file;
        if (!read_file(entry.path(), file)) continue;
        ++files;
        for (const Settings &s : settings) {
            // Byte-by-byte delivery is kept for files under 20000 bytes. At that size, blocks of 7
            // need about 2860 deliveries instead of 20000.
            for (Delivery d : {file.size() < 20000 ? Delivery::fixed(1) : Delivery::fixed(7),
                               Delivery::fixed(4096)}) {
                SCOPED_TRACE(entry.path().string() + ", format " + std::to_string(s.format) + ", " +
                             d.name());
                const Decoded got = bmptest::decode(file, s, d);
                // BMP_ROWS_DONE is not accepted here, since neither the query nor init may return
                // it.
                auto documented = [](int32_t r) {
                    return r == BMP_OK || (r >= BMP_ERR_MEM_MISSING && r <= BMP_ERR_BAD_CALL);
                };
                EXPECT_TRUE(documented(got.query)) << got.query;
                if (got.query != BMP_OK) continue;
                EXPECT_TRUE(documented(got.init)) << got.init;
                if (got.init != BMP_OK) continue;
                EXPECT_TRUE(got.last == BMP_ROWS_DONE || got.last == BMP_ERR_RLE_OVERRUN)
                    << got.last;
                // The context counts only rows that were delivered, so this holds after an overrun
                // too, while the full height is required only when the rows ran out normally.
                EXPECT_EQ(got.geometry.rows_decoded, static_cast<int32_t>(got.rows.size()));
                if (got.last == BMP_ROWS_DONE) {
                    EXPECT_EQ(got.rows.size(), got.geometry.out_height);
                }
            }
        }
    }
    EXPECT_GT(files, 0);
}

} // namespace
