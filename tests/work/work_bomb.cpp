// SPDX-License-Identifier: MIT
// Decodes one crafted run-length file whose codes leave most of the picture blank, for counting
// the decoder's instructions under callgrind (tests/work/work_bombs.sh).
//
//   work_bomb PATTERN SIZE [black]
//                            PATTERN: eol (a one-pixel run and an end of line a row), bare (an
//                            end of line a row), down (a delta one row down a row, so every
//                            other row is blank), right (deltas 255 right and one down, an end
//                            of line every so often), none (end of bitmap at once: the baseline,
//                            one pass per output row);
//                            SIZE: huge (65535 x 32767 fit to 320 x 240, scale 205), s2, s16
//                            and s18 (4000 x 3000 at scales 2, 16 and 18); black: palette
//                            entry 0, which blank pixels take, is black (else it is not)
// Prints the file's length, its output size and the rows' checksum.
#include "bmpdec.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

struct Size {
    const char *name;
    uint32_t width, height;
    uint16_t max_width, max_height;
};
constexpr Size kSizes[] = {{"huge", 65535, 32767, 320, 240},
                           {"s2", 4000, 3000, 2000, 1500},
                           {"s16", 4000, 3000, 250, 188},
                           {"s18", 4000, 3000, 235, 176}};

void put16(std::vector<uint8_t> &v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32(std::vector<uint8_t> &v, uint32_t x) {
    put16(v, x & 0xFFFFu);
    put16(v, x >> 16);
}

std::vector<uint8_t> codes(const std::string &pattern, const Size &size) {
    std::vector<uint8_t> c;
    const auto add = [&](std::initializer_list<uint8_t> bytes) { c.insert(c.end(), bytes); };
    if (pattern == "none") {
        add({0, 1});
    } else if (pattern == "eol") {
        for (uint32_t r = 0; r < size.height; ++r) add({1, 5, 0, 0});
    } else if (pattern == "bare") {
        for (uint32_t r = 0; r < size.height; ++r) add({0, 0});
    } else if (pattern == "down") {
        for (uint32_t r = 0; r < size.height; r += 2) add({0, 2, 0, 2});
    } else if (pattern == "right") {
        const uint32_t steps = size.width / 255;
        for (uint32_t r = 0; r < size.height; r += steps + 1) {
            for (uint32_t k = 0; k < steps; ++k) add({0, 2, 255, 1});
            add({0, 0});
        }
    } else {
        return {};
    }
    return c;
}

std::vector<uint8_t> file(const std::vector<uint8_t> &data, const Size &size, bool black) {
    std::vector<uint8_t> f;
    const uint32_t offset = 14 + 40 + 256 * 4;
    f.push_back('B');
    f.push_back('M');
    put32(f, offset + static_cast<uint32_t>(data.size()));
    put32(f, 0);
    put32(f, offset);
    put32(f, 40);
    put32(f, size.width);
    put32(f, size.height);
    put16(f, 1);
    put16(f, 8);
    put32(f, 1); // 8-bit run-length codes
    for (int i = 0; i < 5; ++i) put32(f, 0);
    for (uint32_t i = 0; i < 256; ++i) put32(f, i != 0 ? i * 0x010101u : black ? 0 : 0x00302010u);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

struct Host {
    BMP_decoder_ctx ctx;
    const std::vector<uint8_t> *bytes;
    size_t pos;
};
int32_t deliver(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx) {
    Host &h = *reinterpret_cast<Host *>(ctx);
    *buf = h.bytes->data() + h.pos;
    *len = static_cast<uint32_t>(h.bytes->size() - h.pos);
    h.pos = h.bytes->size();
    return 0;
}
int32_t seek(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin) {
    Host &h = *reinterpret_cast<Host *>(ctx);
    const size_t to = origin == BMP_SEEK_SET ? static_cast<size_t>(offset) : h.pos + offset;
    h.pos = to < h.bytes->size() ? to : h.bytes->size();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const Size *size = nullptr;
    const bool black = argc == 4 && strcmp(argv[3], "black") == 0;
    for (const Size &s : kSizes)
        if ((argc == 3 || black) && strcmp(argv[2], s.name) == 0) size = &s;
    const std::vector<uint8_t> data = size != nullptr ? codes(argv[1], *size) : std::vector<uint8_t>{};
    if (data.empty()) {
        fprintf(stderr, "usage: work_bomb eol|bare|down|right|none huge|s2|s16|s18 [black]\n");
        return 2;
    }
    const std::vector<uint8_t> bmp = file(data, *size, black);
    Host h{};
    h.bytes = &bmp;
    h.ctx.req_data_cb = deliver;
    h.ctx.seek_cb = seek;
    h.ctx.output_format = BMP_OUT_RGB565;
    h.ctx.scale_enable = 1;
    h.ctx.max_width = size->max_width;
    h.ctx.max_height = size->max_height;
    if (BMP_query_dec_mem(&h.ctx) != BMP_OK) return 1;
    std::vector<std::vector<uint64_t>> blocks;
    for (int32_t i = 0; i < h.ctx.num_mem_blocks; ++i) {
        blocks.emplace_back(static_cast<size_t>(h.ctx.mem_blocks[i].size) / 8 + 1);
        h.ctx.mem_blocks[i].base = blocks.back().data();
    }
    if (BMP_decoder_init(&h.ctx) != BMP_OK) return 1;
    std::vector<uint8_t> row(BMP_row_bytes(&h.ctx, BMP_OUT_RGB565));
    uint32_t sum = 0, rows = 0;
    int32_t rc;
    while ((rc = BMP_decode_row_pp(&h.ctx, row.data())) == BMP_OK) {
        for (const uint8_t b : row) sum = sum * 31 + b;
        ++rows;
    }
    if (rc != BMP_ROWS_DONE) return 1;
    printf("%zu %u %u %08x\n", bmp.size(), h.ctx.out_width, rows, sum);
    return 0;
}
