// SPDX-License-Identifier: MIT
// The project's one run-length encoder for BMP 8-bit and 4-bit codes: it makes the run-length
// samples, the benchmark's run-length images and the tests' run-length rows of many pixels.
#ifndef BMPDEC_TESTKIT_RLE_ENCODE_H
#define BMPDEC_TESTKIT_RLE_ENCODE_H

#include <stdint.h>
#include <vector>

namespace bmptest {

enum class RleCodes { k8 = 1, k4 = 2 }; // the BMP compression codes

// Appends the codes of one row of palette indices (one index per byte, below 16 for 4-bit codes).
// Three or more equal pixels become an encoded run of at most 255, its 4-bit index in both
// nibbles; the pixels before the next such run become an absolute run of 3 to 255 with its pad
// byte or, when fewer than three, a code per pixel (4-bit codes: per two pixels, one in each
// nibble); the row's last one or two pixels become runs of their equal pixels. No end-of-line
// code is appended.
void rle_encode_row(RleCodes codes, const uint8_t *indices, int width, std::vector<uint8_t> &out);

// Encodes rows in stored order: an end-of-line code after every row but the last, then end of
// bitmap. `indices` holds width x height bytes, row after row.
std::vector<uint8_t> rle_encode(RleCodes codes, const uint8_t *indices, int width, int height);

} // namespace bmptest

#endif
