// SPDX-License-Identifier: MIT
#include "claimed_size.h"

namespace bench {
namespace {

void put(std::vector<uint8_t> &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// File header, info header (12 or 40 bytes), colour table of 4-byte entries, pixel data.
std::vector<uint8_t> file(uint32_t header, uint32_t width, uint32_t height, uint16_t bits,
                          uint32_t compression, uint32_t colours,
                          const std::vector<uint8_t> &pixels) {
    const uint32_t offset = 14 + header + 4 * colours;
    std::vector<uint8_t> out;
    put(out, 0x4D42, 2);
    put(out, offset + static_cast<uint32_t>(pixels.size()), 4);
    put(out, 0, 4);
    put(out, offset, 4);
    put(out, header, 4);
    const int dimension = header == 12 ? 2 : 4;
    put(out, width, dimension);
    put(out, height, dimension);
    put(out, 1, 2);
    put(out, bits, 2);
    if (header == 40) {
        put(out, compression, 4);
        for (int i = 0; i < 5; ++i) put(out, 0, 4);
    }
    for (uint32_t i = 0; i < colours; ++i) put(out, 0x00102030u * (i + 1) & 0xFFFFFFu, 4);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

} // namespace

std::vector<ClaimedSizeFile> claimed_size_files() {
    return {
        {"65535x32767-24", file(40, 65535, 32767, 24, 0, 0, {})},
        {"8195x10754-32-core", file(12, 8195, 10754, 32, 0, 0, {0x10, 0x20, 0x30, 0x40})},
        {"65535x32767-rle8", file(40, 65535, 32767, 8, 1, 256, {0, 0})},
    };
}

} // namespace bench
