// SPDX-License-Identifier: MIT
// make_seeds: writes the fuzzer's seed corpus with the project's BMP writer: small images of every
// depth and compression, headers that claim far more pixels than the file holds, and copies of
// the third-party corpus's files when its folder is given, each behind a few settings prefixes
// (bmp_fuzzer.cpp gives the prefix layout).
//
// usage: make_seeds OUT_DIR [CORPUS_DIR]
#include "bmp_builder.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bmptest::Bmp;
using bmptest::Bytes;

constexpr uint32_t kRle8 = 1, kRle4 = 2, kBitFields = 3; // compression codes

// A seed image as most encoders write it: 72 dpi, no image size, no colour count.
Bmp bmp(int32_t width, int32_t height, uint16_t bits) {
    return Bmp{}.size(width, height).bits(bits).resolution(2835, 2835);
}

std::vector<uint32_t> palette(int n) {
    std::vector<uint32_t> p;
    for (int i = 0; i < n; ++i) {
        const uint32_t blue = (i * 37) & 255, green = (i * 91 + 17) & 255,
                       red = (255 - i * 53) & 255;
        p.push_back(red << 16 | green << 8 | blue);
    }
    return p;
}

// Uncompressed rows of a simple varied pattern; the writer pads them to 4 bytes.
std::vector<Bytes> rows(int width, int height, int bits) {
    std::vector<Bytes> out;
    const int per_row = (width * bits + 7) / 8;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < per_row; ++x) row.push_back(static_cast<uint8_t>(x * 29 + y * 71 + 13));
        out.push_back(row);
    }
    return out;
}

std::vector<std::pair<std::string, Bytes>> images() {
    return {
        {"pal1", bmp(10, 3, 1).palette(palette(2)).rows(rows(10, 3, 1))},
        {"pal1core", bmp(9, -2, 1).header_size(12).palette(palette(2)).rows(rows(9, 2, 1))},
        {"pal4", bmp(5, 3, 4).palette(palette(16)).rows(rows(5, 3, 4))},
        {"pal4short", bmp(6, 2, 4).palette(palette(2)).rows(rows(6, 2, 4))},
        {"pal8", bmp(7, -3, 8).palette(palette(256)).rows(rows(7, 3, 8))},
        {"pal8core", bmp(3, 2, 8).header_size(12).palette(palette(256)).rows(rows(3, 2, 8))},
        {"rgb16", bmp(3, 2, 16).rows(rows(3, 2, 16))},
        {"rgb16bf565", bmp(5, 2, 16)
                           .compression(kBitFields)
                           .masks_after(0xF800, 0x07E0, 0x001F)
                           .rows(rows(5, 2, 16))},
        {"rgb16bf555v4", bmp(4, -2, 16)
                             .header_size(108)
                             .compression(kBitFields)
                             .masks(0x7C00, 0x03E0, 0x001F)
                             .rows(rows(4, 2, 16))},
        {"rgb16bfgaps", bmp(2, 2, 16)
                            .header_size(56)
                            .compression(kBitFields)
                            .masks(0xA00F, 0x1FF0, 0x4000)
                            .rows(rows(2, 2, 16))},
        {"rgb24", bmp(7, 4, 24).rows(rows(7, 4, 24))},
        {"rgb24big", bmp(41, 30, 24).rows(rows(41, 30, 24))},
        {"rgb32", bmp(3, 2, 32).rows(rows(3, 2, 32))},
        {"rgb32v5", bmp(2, -2, 32).header_size(124).rows(rows(2, 2, 32))},
        {"planes0", bmp(4, 2, 8).planes(0).palette(palette(1)).rows(rows(4, 2, 8))},
        // 8-bit codes: runs, absolute runs with and without a pad byte, delta, end of line and
        // bitmap.
        // clang-format off
        {"rle8", bmp(8, 5, 8).compression(kRle8).palette(palette(256)).pixels({
                     3, 5, 0, 3, 1, 2, 3, 0, 2, 1, 0, 0,
                     0, 4, 9, 8, 7, 6, 2, 1, 0, 0,
                     2, 7, 0, 2, 3, 1, 2, 9, 0, 0,
                     8, 4, 0, 1})},
        {"rle8odd", bmp(7, -2, 8).compression(kRle8).palette(palette(256)).pixels({
                        8, 4, 0, 0, 7, 1, 1, 5, 0, 1})},
        // 4-bit codes: nibble runs, absolute runs with each pad rule, delta across rows.
        {"rle4", bmp(8, 6, 4).compression(kRle4).palette(palette(16)).pixels({
                     3, 0x12, 5, 0x34, 0, 0,
                     1, 0x77, 0, 4, 0x12, 0x34, 0, 0,
                     0, 5, 0x12, 0x34, 0x50, 0, 0, 0,
                     0, 3, 0x12, 0x30, 0, 2, 2, 2, 0, 0,
                     8, 0xAB, 0, 1})},
        {"rle4in8", bmp(6, 2, 8).compression(kRle4).palette(palette(256)).pixels({
                        6, 0x21, 0, 0, 2, 0x43, 0, 1})},
        // clang-format on
    };
}

// Headers that claim far more pixels than the file holds, fit to 320 x 240: the work of a whole
// decode must follow the bytes supplied and the output, not the claimed size.
std::vector<std::pair<std::string, Bytes>> huge_headers() {
    return {
        // 54, 30 and 1080 bytes.
        {"huge24", bmp(65535, 32767, 24)},
        {"huge32core", bmp(8195, 10754, 32).header_size(12).pixels(Bytes(4, 0))},
        {"huge-rle8", bmp(65535, 32767, 8).compression(kRle8).palette(palette(256)).pixels({0, 0})},
    };
}

// Settings prefix: format flags, max_width, max_height, four delivery sizes, failure point.
Bytes prefix(uint8_t flags, uint16_t max_w, uint16_t max_h, Bytes chunks, uint16_t fail) {
    return bmptest::cat(
        {{flags}, bmptest::le16(max_w), bmptest::le16(max_h), chunks, bmptest::le16(fail)});
}

const std::vector<Bytes> kPrefixes = {
    prefix(0, 320, 240, {0, 0, 0, 0}, 0),
    prefix(1 | 4, 2, 2, {1, 3, 7, 0}, 0),
    prefix(2 | 8, 16, 16, {5, 1, 64, 2}, 0),
    prefix(3 | 4, 3, 1, {2, 2, 2, 2}, 9),
    prefix(0x20 | 8, 65535, 65535, {4, 0, 0, 0}, 0),
    prefix(0x40 | 1 | 4, 4, 4, {3, 0, 0, 0}, 0),
    // Keep going after every failure, and reuse the record (bit 7).
    prefix(0x80 | 4, 3, 2, {0, 0, 0, 0}, 0),
    prefix(0x80 | 0x40 | 1, 320, 240, {3, 1, 0, 0}, 40),
    // A byte a delivery, the 120th callback failing: inside the rows of an image without a
    // colour table, after which the keep-going host tries more rows.
    prefix(0x80 | 4, 320, 240, {1, 1, 1, 1}, 120),
};
// The prefixes the suite's files and the huge headers go behind.
const std::vector<Bytes> kSuitePrefixes = {kPrefixes[0], kPrefixes[1], kPrefixes[6]};
const std::vector<Bytes> kHugePrefixes = {prefix(4, 320, 240, {0, 0, 0, 0}, 0),
                                          prefix(0x80 | 1 | 4, 320, 240, {0, 0, 0, 0}, 0)};

// Writes `data` behind each prefix as NAME-0, NAME-1, ...; returns how many it wrote, or -1.
int write_seeds(const fs::path &dir, const std::string &name, const std::vector<Bytes> &prefixes,
                const Bytes &data) {
    int count = 0;
    for (const Bytes &p : prefixes) {
        const fs::path path = dir / (name + "-" + std::to_string(count));
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char *>(p.data()), static_cast<std::streamsize>(p.size()));
        f.write(reinterpret_cast<const char *>(data.data()),
                static_cast<std::streamsize>(data.size()));
        if (!f.flush()) {
            std::perror(path.c_str());
            return -1;
        }
        ++count;
    }
    return count;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_seeds OUT_DIR [CORPUS_DIR]\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "make_seeds: %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    int count = 0;
    auto add = [&](const std::string &name, const std::vector<Bytes> &prefixes, const Bytes &data) {
        const int n = write_seeds(out, name, prefixes, data);
        if (n < 0) return false;
        count += n;
        return true;
    };
    for (const auto &[name, data] : images())
        if (!add(name, kPrefixes, data)) return 1;
    for (const auto &[name, data] : huge_headers())
        if (!add(name, kHugePrefixes, data)) return 1;
    if (argc == 3 && fs::is_directory(argv[2])) {
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(argv[2])) {
            const fs::path &path = e.path();
            // Big files add little; the corpus stays small.
            if (!e.is_regular_file() || path.extension() != ".bmp" || e.file_size() > 65536)
                continue;
            std::ifstream f(path, std::ios::binary);
            const Bytes data{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
            const std::string name =
                "suite-" + path.parent_path().filename().string() + "-" + path.stem().string();
            if (!add(name, kSuitePrefixes, data)) return 1;
        }
    }
    std::printf("wrote %d seeds to %s\n", count, out.c_str());
    return 0;
}
