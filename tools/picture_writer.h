// SPDX-License-Identifier: MIT
// Writes a picture row by row, top row first: PNG, binary PPM, or the decoder's rows unchanged.
#ifndef BMPDEC_TOOLS_PICTURE_WRITER_H
#define BMPDEC_TOOLS_PICTURE_WRITER_H

#include "cli_options.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace tool {

// The rows the decoder delivers: width pixels of pixel_bytes each in `format`.
struct RowLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t format = 0;
    uint32_t pixel_bytes = 0;
    size_t stride = 0; // bytes per delivered row
};

class PictureWriter {
public:
    virtual ~PictureWriter() = default;
    // Writes one delivered row; false on a write error.
    virtual bool row(const uint8_t *delivered) = 0;
    // Finishes the file; false on a write error.
    virtual bool finish() = 0;
};

// The writer for `kind` over `f`, having written its header; nullptr when that failed. PNG files
// are compressed at zlib level `png_level`, 0 to 9.
std::unique_ptr<PictureWriter> make_writer(Kind kind, std::FILE *f, const RowLayout &layout,
                                           int png_level);

} // namespace tool

#endif
