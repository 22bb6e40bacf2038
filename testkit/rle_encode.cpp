// SPDX-License-Identifier: MIT
#include "rle_encode.h"

#include <stddef.h>

namespace bmptest {
namespace {

constexpr int kMaxCount = 255;
constexpr int kMinRun = 3;      // shorter runs of equal pixels go into absolute runs
constexpr int kMinAbsolute = 3; // absolute runs of 1 and 2 would be end of bitmap and delta

int run_length(const uint8_t *p, int left) {
    int n = 1;
    while (n < left && n < kMaxCount && p[n] == p[0]) ++n;
    return n;
}

void put_run(RleCodes codes, uint8_t index, int n, std::vector<uint8_t> &out) {
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(codes == RleCodes::k8 ? index : static_cast<uint8_t>(index << 4 | index));
}

// One or two pixels, too few for an absolute run: a code per pixel, or with 4-bit codes one code,
// the pixels in the high and the low nibble.
void put_short(RleCodes codes, const uint8_t *p, int n, std::vector<uint8_t> &out) {
    if (codes == RleCodes::k8) {
        for (int k = 0; k < n; ++k) put_run(codes, p[k], 1, out);
    } else if (n == 2) {
        out.push_back(2);
        out.push_back(static_cast<uint8_t>(p[0] << 4 | (p[1] & 0x0F)));
    } else {
        put_run(codes, p[0], 1, out);
    }
}

void put_absolute(RleCodes codes, const uint8_t *p, int n, std::vector<uint8_t> &out) {
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(n));
    int data_bytes = 0;
    if (codes == RleCodes::k8) {
        out.insert(out.end(), p, p + n);
        data_bytes = n;
    } else {
        for (int k = 0; k < n; k += 2) {
            const uint8_t lo = k + 1 < n ? (p[k + 1] & 0x0F) : 0;
            out.push_back(static_cast<uint8_t>(p[k] << 4 | lo));
        }
        data_bytes = (n + 1) / 2;
    }
    if (data_bytes & 1) out.push_back(0); // absolute data always fills an even number of bytes
}

} // namespace

void rle_encode_row(RleCodes codes, const uint8_t *indices, int width, std::vector<uint8_t> &out) {
    int x = 0;
    while (x < width) {
        const int run = run_length(indices + x, width - x);
        if (run >= kMinRun || width - x < kMinRun) {
            put_run(codes, indices[x], run, out);
            x += run;
            continue;
        }
        // Gather a literal stretch up to the next run worth encoding.
        int end = x;
        while (end < width && end - x < kMaxCount &&
               run_length(indices + end, width - end) < kMinRun)
            ++end;
        const int n = end - x;
        if (n >= kMinAbsolute) put_absolute(codes, indices + x, n, out);
        else
            put_short(codes, indices + x, n, out);
        x = end;
    }
}

std::vector<uint8_t> rle_encode(RleCodes codes, const uint8_t *indices, int width, int height) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) / 8);
    for (int y = 0; y < height; ++y) {
        rle_encode_row(codes, indices + static_cast<size_t>(y) * static_cast<size_t>(width), width,
                       out);
        out.push_back(0);
        out.push_back(y + 1 < height ? 0 : 1); // end of line, or end of bitmap after the last row
    }
    return out;
}

} // namespace bmptest
