// SPDX-License-Identifier: MIT
// Files whose headers claim far more pixels than they hold: the work of a whole decode must follow
// the bytes supplied and the output, not the size a header claims.
#ifndef BMPDEC_BENCH_CLAIMED_SIZE_H
#define BMPDEC_BENCH_CLAIMED_SIZE_H

#include <stdint.h>
#include <vector>

namespace bench {

struct ClaimedSizeFile {
    const char *name;
    std::vector<uint8_t> file;
};

// A 54-byte file claiming 65535 x 32767 24-bit pixels, a 30-byte core-header file claiming
// 8195 x 10754 32-bit pixels with 4 bytes of them, and a 1080-byte 8-bit run-length file claiming
// 65535 x 32767 whose codes end at once.
std::vector<ClaimedSizeFile> claimed_size_files();

} // namespace bench

#endif
