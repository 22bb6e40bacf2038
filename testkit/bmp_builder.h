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
#include <vector>

namespace bmptest {

using Bytes = std::vector<uint8_t>;

class Bmp {
public:
    Bmp &size(int32_t width, int32_t height);
    Bmp &bits(uint16_t bit_count);
    Bmp &planes(uint16_t planes);
    Bmp &compression(uint32_t compression);
    Bmp &header_size(uint32_t size);   // 12 for the core form; any other value
    Bmp &signature(uint16_t type);     // default 0x4D42 ("BM")
    Bmp &file_size(uint32_t size);     // default: the built length
    Bmp &data_offset(uint32_t offset); // default: where the pixel data starts
    Bmp &colors_used(uint32_t n);
    Bmp &image_size(uint32_t bytes);                // the pixel data's size, as encoders write it
    Bmp &resolution(int32_t x_ppm, int32_t y_ppm);  // pixels per metre (2835 is 72 dpi)
    Bmp &masks(uint32_t r, uint32_t g, uint32_t b); // in the info header (offsets 40..51)
    Bmp &alpha_mask(uint32_t a);
    Bmp &masks_after(uint32_t r, uint32_t g, uint32_t b); // 12 bytes after the info header
    // Poke bytes into the full 80-byte long-form field image at an info header offset (ext16[2]
    // is at 60, ext32[2] at 72); bytes beyond the declared size are not written out.
    Bmp &field(uint32_t offset, Bytes bytes);
    // Colour table, entries as 0xRRGGBB; written as blue, green, red (and a fourth byte `pad`
    // in the long form).
    Bmp &palette(std::vector<uint32_t> entries, uint8_t pad = 0);
    Bmp &palette_raw(Bytes bytes);      // the table bytes as they stand in the file
    Bmp &gap(Bytes bytes);              // bytes between the colour table and the pixel data
    Bmp &rows(std::vector<Bytes> rows); // each row's pixel bytes; padded to 4 bytes with `fill`
    Bmp &row_fill(uint8_t fill);        // padding byte for rows(), default 0
    Bmp &pixels(Bytes bytes);           // pixel data exactly as given (run-length codes, ...)
    Bmp &trailer(Bytes bytes);          // bytes after the pixel data

    Bytes build() const;
    operator Bytes() const { return build(); }

private:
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
