// SPDX-License-Identifier: MIT
// One table of small images of every kind the decoder reads (every depth, 16-bit coding and
// run-length mode, core and long headers, short colour tables, gaps, planes 0), each with the
// settings it is decoded at, for the tests that run a case under every kind of image.
#ifndef BMPDEC_IMAGE_KINDS_H
#define BMPDEC_IMAGE_KINDS_H

#include "bmp_builder.h"
#include "test_host.h"

#include <cstddef>
#include <string>
#include <vector>

namespace bmptest {

struct KindImage {
    std::string name;
    Bytes file;
    Settings settings; // each gives at least two output rows
    // Offset just past the last multi-byte header value (info header, masks after it). From
    // here on a missing byte means the same as a 0 byte: palette bytes keep the block's fill (0),
    // pixel bytes read as 0, and run-length data ends as if the rest were end-of-line codes.
    size_t values_end;
};

// None of the images' pixel data starts with "BM", so headers read from it are refused.
std::vector<KindImage> every_kind();

} // namespace bmptest

#endif
