// SPDX-License-Identifier: MIT
// The source depths: how each reads its units and turns them into packed pixels.
#ifndef BMPDEC_SOURCE_DEPTHS_H
#define BMPDEC_SOURCE_DEPTHS_H

#include "pixel_formats.h"
#include "pixel_tables.h"

#include <stdint.h>
#include <string.h>

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

// Source depths (the output formats are in pixel_formats.h). A depth reads one unit (a byte for
// 1, 4 and 8 bits, a whole pixel above) and yields the packed pixels it holds; 1- and 4-bit
// depths give their indices and byte groups instead. `Wide` allows reading the byte after a
// 24-bit pixel. kUnroll is how many steps (units, or pairs of pixels) a turn of a row loop takes.
struct Pal1 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 8, kUnroll = 1;
    static uint32_t index(uint8_t b, uint32_t k) { return b >> (7 - k) & 1u; }
    // A whole byte's eight pixels, copied from the table's nibbles (row-writing tables only).
    template <class F> static void put_group(const uint8_t *p, uint8_t *dst, const uint32_t *lut) {
        constexpr uint32_t kNibbleBytes = 4 * F::Out::kBytes;
        const uint8_t *nibbles = reinterpret_cast<const uint8_t *>(lut + kGroupTable);
        memcpy(dst, nibbles + (p[0] >> 4) * kNibbleBytes, kNibbleBytes);
        memcpy(dst + kNibbleBytes, nibbles + (p[0] & 0x0Fu) * kNibbleBytes, kNibbleBytes);
    }
};

struct Pal4 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 2, kUnroll = 4;
    static uint32_t index(uint8_t b, uint32_t k) { return k == 0 ? b >> 4 : b & 0x0Fu; }
    // A whole byte's two pixels, copied from the table's groups (row-writing tables only). Two
    // 3-byte pixels go as 8 bytes: the next pair's bytes overwrite the last 2 in the row.
    template <class F> static void put_group(const uint8_t *p, uint8_t *dst, const uint32_t *lut) {
        constexpr uint32_t kPairBytes = 2 * F::Out::kBytes;
        const uint8_t *pairs = reinterpret_cast<const uint8_t *>(lut + kGroupTable);
        memcpy(dst, pairs + p[0] * kPairBytes, kPairBytes == 6 ? 8 : kPairBytes);
    }
};

struct Pal8 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 1, kUnroll = 8;
    // Box sums take each index's lanes from the table where the host adds 64 bits at once.
    static constexpr bool kSumsLanes = PixelTables::kPaletteLanes;
    template <class F, bool Wide>
    static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut) {
        v[0] = lut[p[0]];
    }
};

// 16-bit pixels, read through their masks.
struct Masked16 {
    static constexpr uint32_t kUnitBytes = 2, kGroup = 1, kUnroll = 8;
    template <class F, bool Wide>
    static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut) {
        v[0] = lut[p[0]] | lut[PixelTables::kHighByte + p[1]];
    }
};

struct Bgr24 {
    static constexpr uint32_t kUnitBytes = 3, kGroup = 1, kUnroll = 8;
    template <class F, bool Wide>
    static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *) {
        const uint32_t bgr = Wide ? load_le32(p) : (p[0] | p[1] << 8 | p[2] << 16);
        v[0] = F::from_bgrx(bgr);
    }
};

struct Bgrx32 {
    static constexpr uint32_t kUnitBytes = 4, kGroup = 1, kUnroll = 8;
    template <class F, bool Wide>
    static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *) {
        v[0] = F::from_bgrx(load_le32(p));
    }
};

// Raw pixel words, also the words box sums take: blue in bits 0-7, green 8-15, red 16-23, the
// order 24- and 32-bit pixels arrive in and the packing of the lookup tables for scaled rows.
struct BgrWord {
    static uint32_t from_bgrx(uint32_t v) { return v; }
};

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
