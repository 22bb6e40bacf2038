// SPDX-License-Identifier: MIT
#include "claimed_size.h"

#include "bmp_builder.h"

namespace bench {
namespace {

// File header, info header (12 or 40 bytes), colour table of 4-byte entries, pixel data.
std::vector<uint8_t> file(uint32_t header, int32_t width, int32_t height, uint16_t bits,
                          uint32_t compression, uint32_t colours, std::vector<uint8_t> pixels) {
    // Colour table entries in 0x00RRGGBB form. The mask keeps the top byte zero once the product
    // outgrows 24 bits: entry 15 is 0x102030 * 16 = 0x1020300, stored as 0x020300. With colours at
    // 0 the table stays empty.
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < colours; ++i) palette.push_back(0x00102030u * (i + 1) & 0xFFFFFFu);
    return bmptest::Bmp{}
        .header_size(header)
        .size(width, height)
        .bits(bits)
        .compression(compression)
        .palette(std::move(palette))
        .pixels(std::move(pixels));
}

} // namespace

std::vector<ClaimedSizeFile> claimed_size_files() {
    // The run-length entry's two zero bytes are an end-of-line code, with no end-of-bitmap code
    // after them.
    return {
        {"65535x32767-24", file(40, 65535, 32767, 24, 0, 0, {})},
        {"8195x10754-32-core", file(12, 8195, 10754, 32, 0, 0, {0x10, 0x20, 0x30, 0x40})},
        {"65535x32767-rle8", file(40, 65535, 32767, 8, 1, 256, {0, 0})},
    };
}

} // namespace bench
