// SPDX-License-Identifier: MIT
// The same check as consumer.c through the C++ layer, one byte at a time.
#include <bmpdec.hpp>

#include <cstdio>
#include <cstring>
#include <vector>

#include "image.h"

// Drives the decoder through its C++ objects: a memory source feeds it, open makes the output
// geometry available, and next_row fills one buffer until it returns something other than BMP_OK.
// The first mismatch ends the program with 1.
int main() {
    bmp::MemorySource source(consumer_bmp, sizeof consumer_bmp, 1);
    bmp::Decoder decoder(source, bmp::Settings{});
    int32_t rc = decoder.open();
    if (rc != BMP_OK || decoder.width() != 3 || decoder.height() != 2 || decoder.row_bytes() != 9) {
        std::fprintf(stderr, "consumer (C++): open gave %d, output %ux%u\n", int(rc),
                     decoder.width(), decoder.height());
        return 1;
    }
    std::vector<uint8_t> row(decoder.row_bytes());
    int rows = 0;
    while ((rc = decoder.next_row(row.data())) == BMP_OK) {
        // Checking rows first keeps a surplus third row from reading beyond the expected table.
        if (rows >= 2 || std::memcmp(row.data(), consumer_rows[rows], row.size()) != 0) {
            std::fprintf(stderr, "consumer (C++): row %d differs from the expected pixels\n", rows);
            return 1;
        }
        ++rows;
    }
    // Stopping cleanly after one row still fails, since both conditions must hold.
    if (rc != BMP_ROWS_DONE || rows != 2) {
        std::fprintf(stderr, "consumer (C++): stopped with result %d after %d rows\n", int(rc),
                     rows);
        return 1;
    }
    std::printf("consumer (C++): 2 rows of 3 pixels decoded as expected\n");
    return 0;
}
