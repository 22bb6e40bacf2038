// SPDX-License-Identifier: MIT
// The project's one BMP writer: it builds the tests' streams in a test's own lines, and the
// samples, the benchmark's images and the fuzzer's seeds.
//
//   std::vector<uint8_t> file = bmptest::Bmp{}.size(3, -2).bits(24).rows({
//       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09},
//       {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12}});
//
// Defaults: a 40-byte info header, 1 plane, 24 bits, compression 0, width and height 1, image
// size and resolution 0, no palette, no pixel data. The file header's size and data offset are
// computed from what follows unless set. Layout: file header, info header (exactly
// max(header_size, 4) bytes: a size that ends inside a field cuts that field short; a size above
// 65536 is written as 80 bytes), masks_after, the colour table, gap, pixel data.
#ifndef BMPDEC_BMP_BUILDER_H
#define BMPDEC_BMP_BUILDER_H

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace bmptest {

using Bytes = std::vector<uint8_t>;

class Bmp {
public:
    Bmp &size(int32_t width, int32_t height) { return set(width_, width).set(height_, height); }
    Bmp &bits(uint16_t bit_count) { return set(bits_, bit_count); }
    Bmp &planes(uint16_t planes) { return set(planes_, planes); }
    Bmp &compression(uint32_t compression) { return set(compression_, compression); }
    // 12 for the core form; any other value as the long form's size field.
    Bmp &header_size(uint32_t size) { return set(header_size_, size); }
    Bmp &signature(uint16_t type) { return set(type_, type); }      // default 0x4D42 ("BM")
    Bmp &file_size(uint32_t size) { return set(file_size_, size); } // default: the built length
    // Default: where the pixel data starts.
    Bmp &data_offset(uint32_t offset) { return set(data_offset_, offset); }
    Bmp &colors_used(uint32_t n) { return set(colors_used_, n); }
    // The pixel data's size, as encoders write it.
    Bmp &image_size(uint32_t bytes) { return set(image_size_, bytes); }
    // Pixels per metre (2835 is 72 dpi).
    Bmp &resolution(int32_t x_ppm, int32_t y_ppm) { return set(x_ppm_, x_ppm).set(y_ppm_, y_ppm); }
    // In the info header (offsets 40..51).
    Bmp &masks(uint32_t r, uint32_t g, uint32_t b) {
        return set(masks_[0], r).set(masks_[1], g).set(masks_[2], b);
    }
    Bmp &alpha_mask(uint32_t a) { return set(masks_[3], a); }
    // 12 bytes after the info header.
    Bmp &masks_after(uint32_t r, uint32_t g, uint32_t b) {
        return set(masks_after_, std::vector<uint32_t>{r, g, b});
    }
    // Poke bytes into the full 80-byte long-form field image at an info header offset (ext16[2]
    // is at 60, ext32[2] at 72); bytes beyond the declared size are not written out.
    Bmp &field(uint32_t offset, Bytes bytes) {
        pokes_.emplace_back(offset, std::move(bytes));
        return *this;
    }
    // Colour table, entries as 0xRRGGBB; written as blue, green, red (and a fourth byte `pad`
    // in the long form).
    Bmp &palette(std::vector<uint32_t> entries, uint8_t pad = 0) {
        return set(palette_entries_, std::move(entries))
            .set(palette_pad_, pad)
            .set(palette_is_raw_, false);
    }
    // The table bytes as they stand in the file.
    Bmp &palette_raw(Bytes bytes) {
        return set(palette_, std::move(bytes)).set(palette_is_raw_, true);
    }
    // Bytes between the colour table and the pixel data.
    Bmp &gap(Bytes bytes) { return set(gap_, std::move(bytes)); }
    // Each row's pixel bytes; padded to 4 bytes with `row_fill` (default 0).
    Bmp &rows(std::vector<Bytes> rows) { return set(rows_, std::move(rows)).set(use_rows_, true); }
    Bmp &row_fill(uint8_t fill) { return set(row_fill_, fill); }
    // Pixel data exactly as given (run-length codes, ...).
    Bmp &pixels(Bytes bytes) { return set(pixels_, std::move(bytes)).set(use_rows_, false); }
    Bmp &trailer(Bytes bytes) { return set(trailer_, std::move(bytes)); } // after the pixel data

    Bytes build() const;
    operator Bytes() const { return build(); }

private:
    template <class Field, class Value> Bmp &set(Field &field, Value &&value) {
        field = std::forward<Value>(value);
        return *this;
    }

    int32_t width_ = 1, height_ = 1;
    uint16_t planes_ = 1, bits_ = 24;
    uint32_t compression_ = 0, header_size_ = 40, colors_used_ = 0, image_size_ = 0;
    int32_t x_ppm_ = 0, y_ppm_ = 0;
    uint16_t type_ = 0x4D42;
    std::optional<uint32_t> file_size_, data_offset_;
    uint32_t masks_[4] = {0, 0, 0, 0};
    std::vector<std::pair<uint32_t, Bytes>> pokes_;
    std::optional<std::vector<uint32_t>> masks_after_;
    Bytes palette_;
    std::vector<uint32_t> palette_entries_;
    uint8_t palette_pad_ = 0;
    bool palette_is_raw_ = false;
    Bytes gap_, pixels_, trailer_;
    std::vector<Bytes> rows_;
    bool use_rows_ = false;
    uint8_t row_fill_ = 0;
};

// Little-endian pieces and pixel packers for writing rows.
Bytes le16(uint16_t v);
Bytes le32(uint32_t v);
Bytes cat(std::initializer_list<Bytes> parts);
// One row of pixel values of `bits` each, unpadded: below 8 bits packed with the first pixel in
// the highest bits, from 8 bits on little-endian (24 bits: blue, green, red of 0xRRGGBB).
Bytes pack(uint16_t bits, const std::vector<uint32_t> &values);
Bytes pack1(const std::vector<int> &bits);          // 1 bit per pixel, first pixel in bit 7
Bytes pack4(const std::vector<int> &nibbles);       // 4 bits per pixel, first pixel high nibble
Bytes px16(std::initializer_list<uint16_t> values); // 16-bit pixels, little-endian

} // namespace bmptest

#endif
