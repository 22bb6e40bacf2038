// SPDX-License-Identifier: MIT
// Checks the C++ layer against itself and the library: the same sample gives the same rows from
// memory in any chunk size and from a file, and failures come back as the codes they are.
#include "bmpdec.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const std::string &what) {
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
        ++failures;
    }
}

// Every row of one decode, concatenated; the final code in `rc`.
std::vector<uint8_t> decode(bmp::Source &src, const bmp::Settings &settings, int32_t &rc) {
    bmp::Decoder dec(src, settings);
    std::vector<uint8_t> out;
    rc = dec.open();
    if (rc != BMP_OK) return out;
    std::vector<uint8_t> row(dec.row_bytes() + 1);
    uint32_t rows = 0;
    while ((rc = dec.next_row(row.data())) == BMP_OK) {
        out.insert(out.end(), row.begin(), row.begin() + static_cast<long>(dec.row_bytes()));
        ++rows;
    }
    if (rc == BMP_ROWS_DONE && rows != dec.height()) rc = -1;
    return out;
}

std::vector<uint8_t> read_file(const char *path) {
    std::vector<uint8_t> bytes;
    if (std::FILE *f = std::fopen(path, "rb")) {
        int ch;
        while ((ch = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(ch));
        std::fclose(f);
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bmpdec_layer_check SAMPLE.bmp...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const std::vector<uint8_t> bytes = read_file(argv[i]);
        check(!bytes.empty(), name + ": readable");
        for (int32_t format = 0; format < 4; ++format) {
            const bmp::Settings settings{format, true, 40, 30};
            bmp::FileSource file;
            check(file.open(argv[i], 4096) == BMP_OK, name + ": opens");
            int32_t want_rc = 0;
            const std::vector<uint8_t> want = decode(file, settings, want_rc);
            check(want_rc == BMP_ROWS_DONE && !want.empty(), name + ": decodes from a file");
            for (uint32_t chunk : {1u, 3u, 7u, 512u, 0u}) {
                bmp::MemorySource mem(bytes.data(), bytes.size(), chunk);
                int32_t rc = 0;
                const std::vector<uint8_t> got = decode(mem, settings, rc);
                check(rc == want_rc && got == want, name + ": format " + std::to_string(format) +
                                                        ", chunk " + std::to_string(chunk) +
                                                        " matches the file decode");
            }
        }
        // Cut after the bit count: the rest of the header reads as 0 (uncompressed) and the
        // missing pixels as 0, so the copy still decodes to its last row.
        bmp::MemorySource cut(bytes.data(), bytes.size() < 30 ? bytes.size() : 30, 5);
        int32_t rc = 0;
        decode(cut, bmp::Settings{}, rc);
        check(rc == BMP_ROWS_DONE,
              name + ": a copy cut after the bit count decodes, got " + std::to_string(rc));
    }

    static const uint8_t kText[] = "not a picture at all, just text";
    bmp::MemorySource text(kText, sizeof kText, 4);
    int32_t rc = 0;
    decode(text, bmp::Settings{}, rc);
    check(rc == BMP_ERR_NOT_BMP, "text is refused as not a BMP");

    bmp::MemorySource empty(kText, 0, 4);
    decode(empty, bmp::Settings{}, rc);
    check(rc == BMP_ERR_NOT_BMP, "an empty stream is refused as not a BMP");

    bmp::FileSource missing;
    check(missing.open("/nonexistent/dir/x.bmp") == bmp::kHostOpenError,
          "a missing file is an open error");

    bmp::MemorySource any(kText, sizeof kText);
    decode(any, bmp::Settings{BMP_OUT_RGB888, true, 0, 240}, rc);
    check(rc == BMP_ERR_BAD_CALL, "a zero maximum width is a bad call");

    if (failures == 0) std::printf("all checks passed\n");
    return failures == 0 ? 0 : 1;
}
