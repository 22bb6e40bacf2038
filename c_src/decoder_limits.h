// SPDX-License-Identifier: MIT
// The codes the decoder reads from a file and the limits it holds them to, shared across its
// files.
#ifndef BMPDEC_DECODER_LIMITS_H
#define BMPDEC_DECODER_LIMITS_H

#include <stdint.h>

namespace bmpdec {

constexpr uint16_t kSignature = 0x4D42; // "BM"
// Info headers up to this size are the core form: 16-bit width and height, 3-byte colour entries.
constexpr uint32_t kCoreFormMax = 12;
constexpr int32_t kMaxScale = 2901; // largest s with s * s * 255 in a signed 32-bit cell
constexpr int32_t kMaxWidth = 65535;
constexpr int32_t kMinHeight = -32768;
constexpr int32_t kMaxHeight = 32767;
constexpr int kNumFormats = 4;
constexpr uint32_t kNoFormat = 0xFFFFFFFFu;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

// Whether run-length coding is in force, and with it the run-length row buffer.
constexpr bool is_run_length(uint32_t compression) {
    return compression == kRle8 || compression == kRle4;
}

} // namespace bmpdec

#endif
