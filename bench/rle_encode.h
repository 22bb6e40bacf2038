// SPDX-License-Identifier: MIT
// A small run-length encoder for BMP 8-bit and 4-bit codes, used to make benchmark images.
#ifndef BMPDEC_BENCH_RLE_ENCODE_H
#define BMPDEC_BENCH_RLE_ENCODE_H

#include <stdint.h>
#include <vector>

namespace bench {

enum class RleCodes { k8 = 1, k4 = 2 }; // the BMP compression codes

// Appends the codes of one row of palette indices (one index per byte, below 16 for 4-bit codes).
// Runs of three or more equal pixels become encoded runs of at most 255; other stretches become
// absolute runs of 3 to 255 pixels with their pad byte; a stretch of one or two pixels becomes one
// or two short encoded runs. No end-of-line code is appended.
void rle_encode_row(RleCodes codes, const uint8_t *indices, int width, std::vector<uint8_t> &out);

// Encodes rows in stored order: an end-of-line code after every row but the last, then end of
// bitmap. `indices` holds width x height bytes, row after row.
std::vector<uint8_t> rle_encode(RleCodes codes, const uint8_t *indices, int width, int height);

} // namespace bench

#endif
