// SPDX-License-Identifier: MIT
// A memory-stream host for the decoder: the whole decode of one BMP file held in memory, from the
// query to the last row, with whole-file or fixed-size deliveries.
#ifndef BMPDEC_BENCH_DECODE_H
#define BMPDEC_BENCH_DECODE_H

#include "bmpdec.h"

#include <memory>
#include <stdint.h>
#include <string_view>
#include <vector>

namespace bench {

inline constexpr uint32_t kWholeFile = 0; // chunk size that delivers the rest of the file at once
inline constexpr uint32_t kChunk4K = 4096;

struct DecodeOptions {
    int32_t output_format = BMP_OUT_RGB888;
    bool scale_enable = true;
    uint16_t max_width = 65535;
    uint16_t max_height = 65535;
    uint32_t chunk = kWholeFile;
    // Hash every byte of every row (for comparing outputs); otherwise fold one word per row,
    // enough to keep the rows alive without adding work per pixel.
    bool hash_rows = false;
};

struct DecodeResult {
    int32_t code = BMP_OK; // the first failure, or BMP_OK once BMP_ROWS_DONE came
    uint32_t rows = 0;
    uint16_t out_width = 0;
    uint16_t out_height = 0;
    uint32_t row_bytes = 0;
    uint64_t digest = 0;
};

// The record comes first, so the callbacks get back to the stream from the record's address.
struct MemStream {
    BMP_decoder_ctx ctx;
    const uint8_t *data;
    uint32_t size;
    uint32_t pos;
    uint32_t chunk;
};

// Reuses its memory blocks and row buffer from one decode to the next.
class Decoder {
public:
    DecodeResult decode(const uint8_t *file, uint32_t size, const DecodeOptions &opt);
    // Called with each delivered row when set (outside any timed or counted region's concern).
    void set_row_sink(void (*sink)(void *user, const uint8_t *row, uint32_t bytes, uint32_t index),
                      void *user) {
        sink_ = sink;
        sink_user_ = user;
    }

private:
    uint8_t *block(int index, int32_t size);

    std::vector<uint64_t> blocks_[4];
    std::vector<uint8_t> row_;
    void (*sink_)(void *, const uint8_t *, uint32_t, uint32_t) = nullptr;
    void *sink_user_ = nullptr;
};

const char *format_name(int32_t format);
// A format code by name; a trailing "d" (rgb565d) adds BMP_OUT_DITHER.
bool format_from_name(std::string_view name, int32_t *format);

} // namespace bench

#endif
