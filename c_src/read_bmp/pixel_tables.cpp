// SPDX-License-Identifier: MIT
#include "pixel_tables.h"

#include "box.h"
#include "dither.h"
#include "pixel_formats.h"

#include <string.h>

BMPDEC_SIZE_FIRST_FILE

namespace bmpdec {
namespace {

constexpr uint32_t kMask555[3] = {0x7C00u, 0x03E0u, 0x001Fu};

using PackFn = uint32_t (*)(uint32_t r, uint32_t g, uint32_t b);

void build_palette(const BMP_decoder_state &s, uint32_t *entry, PackFn pack) {
    const uint8_t *pal = s.palette;
    const uint32_t n = 1u << s.bits_per_pixel;
    for (uint32_t i = 0; i < n; ++i, pal += 3) entry[i] = pack(pal[2], pal[1], pal[0]);
}

// Rows of 1- and 4-bit indices are written a group at a time: four 1-bit pixels of a nibble, or
// the two 4-bit pixels of a byte, as their output bytes.
void build_groups(uint32_t bits, uint32_t *entry, uint32_t pixel_bytes) {
    const uint32_t per_group = bits == 1 ? 4 : 2, index_bits = per_group * bits;
    uint8_t *out = reinterpret_cast<uint8_t *>(entry + kGroupTable);
    for (uint32_t group = 0; group < 1u << index_bits; ++group)
        for (uint32_t k = 0; k < per_group; ++k, out += pixel_bytes)
            memcpy(out, &entry[group >> (index_bits - bits * (k + 1)) & ((1u << bits) - 1)],
                   pixel_bytes);
}

// Gathering bits through a mask maps each pixel bit to its own output bit, so a pixel's output
// is the OR of one entry for its low byte and one for its high byte.
void build_16bit(const BMP_decoder_state &s, uint32_t *entry, PackFn pack) {
    uint32_t masks[3];
    masks_16bit(s, masks);
    uint32_t bit_entry[16];
    for (uint32_t k = 0; k < 16; ++k) {
        uint32_t rgb[3];
        for (uint32_t c = 0; c < 3; ++c) rgb[c] = masked_channel(1u << k, masks[c]);
        bit_entry[k] = pack(rgb[0], rgb[1], rgb[2]);
    }
    constexpr uint32_t kHigh = PixelTables::kHighByte;
    entry[0] = 0;
    entry[kHigh] = 0;
    for (uint32_t b = 1; b < 256; ++b) {
        const uint32_t rest = b & (b - 1);
        const uint32_t low = static_cast<uint32_t>(__builtin_ctz(b));
        entry[b] = entry[rest] | bit_entry[low];
        entry[kHigh + b] = entry[kHigh + rest] | bit_entry[8 + low];
    }
}

uint32_t pack_box(uint32_t r, uint32_t g, uint32_t b) { return b | g << 8 | r << 16; }

// How each channel of a 16-bit image's box words comes from its pixels by shifts, if every mask
// allows it. A mask with gaps keeps the table, even where its more than 8 bits give 0.
void build_mask_shifts(const BMP_decoder_state &s, uint32_t *shifts) {
    uint32_t masks[3];
    masks_16bit(s, masks);
    shifts[0] = 1;
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t mask = masks[2 - c]; // blue, green, red
        uint32_t *const channel = shifts + 1 + 3 * c;
        channel[0] = channel[1] = channel[2] = 0;
        if (mask == 0) continue;
        const uint32_t low = static_cast<uint32_t>(__builtin_ctz(mask)), run = mask >> low;
        if ((run & (run + 1)) != 0) {
            shifts[0] = 0;
            return;
        }
        // More than 8 bits: always 0 (bits above the pixel's 16 are 0 in any case).
        if (run > 0xFFu) continue;
        const uint32_t bits = static_cast<uint32_t>(__builtin_ctz(run + 1));
        channel[0] = mask & 0xFFFFu;
        channel[1] = low;
        channel[2] = 8 - bits;
    }
}

// The lanes of `count` box words, a pair of words each.
void build_lanes(const uint32_t *words, uint32_t count, uint32_t *lanes) {
    for (uint32_t i = 0; i < count; ++i) {
        lanes[2 * i] = LaneSums::br_lanes(words[i]);
        lanes[2 * i + 1] = LaneSums::green_lanes(words[i]);
    }
}

// The lanes of each group of `bits`-bit pixels (1 or 4) in a byte.
void build_units(uint32_t bits, uint32_t *entry) {
    const uint32_t per_unit = bits == 1 ? 4 : 2, index_bits = per_unit * bits;
    uint32_t *unit = entry + kUnitTable;
    for (uint32_t group = 0; group < 1u << index_bits; ++group, unit += 2) {
        unit[0] = unit[1] = 0;
        for (uint32_t k = 0; k < per_unit; ++k) {
            const uint32_t word = entry[group >> (bits * k) & ((1u << bits) - 1)];
            unit[0] += LaneSums::br_lanes(word);
            unit[1] += LaneSums::green_lanes(word);
        }
    }
}

// The lanes of each byte of eight 1-bit pixels, from those of its two nibbles.
void build_bit_bytes(uint32_t *entry) {
    const uint32_t *nibble = entry + kUnitTable;
    uint32_t *byte = entry + kLaneTable;
    for (uint32_t b = 0; b < 256; ++b, byte += 2)
        for (uint32_t w = 0; w < 2; ++w)
            byte[w] = nibble[2 * (b >> 4) + w] + nibble[2 * (b & 0x0Fu) + w];
}

template <uint32_t Format> uint32_t pack_dither(uint32_t r, uint32_t g, uint32_t b) {
    return dither_word(Format, r, g, b);
}

// By format code, then box words, then dither words (of RGB565 and RGB555 only).
constexpr PackFn kPack[kDitherPacking + kNumFormats] = {Rgb888::pack,
                                                        Rgb565::pack,
                                                        Rgb555::pack,
                                                        Rgb666::pack,
                                                        pack_box,
                                                        nullptr,
                                                        pack_dither<BMP_OUT_RGB565>,
                                                        pack_dither<BMP_OUT_RGB555>,
                                                        nullptr};

} // namespace

void masks_16bit(const BMP_decoder_state &s, uint32_t masks[3]) {
    const bool fields = s.info_hdr.compression == kBitFields;
    masks[0] = fields ? s.mask_r : kMask555[0];
    masks[1] = fields ? s.mask_g : kMask555[1];
    masks[2] = fields ? s.mask_b : kMask555[2];
}

uint32_t masked_channel(uint32_t value, uint32_t mask) {
    uint32_t out = 0;
    uint32_t n = 0;
    for (uint32_t pos = 0; pos < 32; ++pos) {
        if ((mask >> pos & 1u) == 0) continue;
        out |= (value >> pos & 1u) << n;
        ++n;
    }
    return n > 8 ? 0 : out << (8 - n);
}

const uint32_t *pixel_table(BMP_decoder_state &s, uint32_t format) {
    PixelTables &t = block_of(s).tables;
    if (t.format != format) {
        if (s.bits_per_pixel == 16) {
            build_16bit(s, t.entry, kPack[format]);
            if (format == kBoxPacking) build_mask_shifts(s, t.entry + kMaskShifts);
        } else {
            build_palette(s, t.entry, kPack[format]);
            const bool grouped = (s.bits_per_pixel == 1 || s.bits_per_pixel == 4) &&
                                 !is_run_length(s.info_hdr.compression);
            // Rows and box sums of 4-bit run-length images take their absolute runs a byte at a
            // time too.
            const bool rle4 = s.info_hdr.compression == kRle4;
            // 4-bit codes index 4 bits whatever the depth (8-bit images may have them too).
            const uint32_t bits = rle4 ? 4 : static_cast<uint32_t>(s.bits_per_pixel);
            if ((grouped || rle4) && format < kNumFormats)
                build_groups(bits, t.entry, kFormatBytes[format]);
            const bool units = grouped || (rle4 && kRle4Units);
            if (units && format == kBoxPacking) {
                build_units(bits, t.entry);
                if (kBitGroupTable != kUnitTable && bits == 1) build_bit_bytes(t.entry);
            }
            if (!units && format == kBoxPacking && PixelTables::kPaletteLanes)
                build_lanes(t.entry, 1u << s.bits_per_pixel, t.entry + kLaneTable);
        }
        t.format = format;
    }
    return t.entry;
}

} // namespace bmpdec
