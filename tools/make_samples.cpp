// SPDX-License-Identifier: MIT
// bmpdec_samples: writes the project's sample BMPs into a directory, one per depth and encoding,
// with the project's BMP writer and run-length encoder, so no binary needs to be committed.
#include "bmp_builder.h"
#include "rle_encode.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// The scene every sample shows: a colour gradient with a disc and, in the top-left corner, a white
// block that tells at a glance whether a preview is the right way up.
Rgb scene(int x, int y, int w, int h) {
    const double u = w > 1 ? double(x) / (w - 1) : 0.0;
    const double v = h > 1 ? double(y) / (h - 1) : 0.0;
    if (u < 0.16 && v < 0.22) return {255, 255, 255};
    const double dx = (u - 0.62) * w;
    const double dy = (v - 0.55) * h;
    const double r = 0.32 * (w < h ? w : h);
    if (dx * dx + dy * dy < r * r) return {250, 200, 40};
    return {uint8_t(255 * u), uint8_t(40 + 180 * v), uint8_t(255 * (1 - u))};
}

// A poster of the scene for the palette and run-length samples: flat bands with long runs, and a
// stippled patch at the bottom right whose pixels never repeat, so absolute runs occur too.
int poster(int x, int y, int w, int h, int colours) {
    const Rgb c = scene(x, y, w, h);
    if (c.r == 255 && c.g == 255 && c.b == 255) return colours - 1;
    if (c.r == 250 && c.g == 200) return colours - 2;
    if (x > w * 3 / 4 && y > h * 3 / 4) return (x * 5 + y * 3) % (colours - 2);
    return (x * (colours - 2) / w + (y * 4 / h)) % (colours - 2);
}

// Colour-table entries as the writer takes them, 0xRRGGBB.
uint32_t entry(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

std::vector<uint32_t> rainbow16() {
    std::vector<uint32_t> p;
    for (int i = 0; i < 14; ++i) {
        const double t = i / 14.0 * 6.283185307;
        p.push_back(
            entry({uint8_t(127 + 120 * std::sin(t)), uint8_t(127 + 120 * std::sin(t + 2.094)),
                   uint8_t(127 + 120 * std::sin(t + 4.189))}));
    }
    p.push_back(entry({250, 200, 40}));  // the disc
    p.push_back(entry({255, 255, 255})); // the corner block
    return p;
}

// 256 colours: red 3 bits, green 3 bits, blue 2 bits.
std::vector<uint32_t> palette332() {
    std::vector<uint32_t> p;
    for (int i = 0; i < 256; ++i)
        p.push_back(entry({uint8_t((i >> 5) * 255 / 7), uint8_t(((i >> 2) & 7) * 255 / 7),
                           uint8_t((i & 3) * 255 / 3)}));
    return p;
}

int index332(Rgb c) { return (c.r >> 5) << 5 | (c.g >> 5) << 2 | c.b >> 6; }

// The 8-bit scene with a stippled patch at the bottom right, so absolute runs occur as well.
int rle8_index(int x, int y, int w, int h) {
    if (x > w * 3 / 4 && y > h * 3 / 4) return (x * 7 + y * 3) & 0xFF;
    return index332(scene(x, y, w, h));
}

using bmptest::Bmp;
using bmptest::Bytes;

// A picture as it is stored: what the headers say and the encoded pixel data.
struct Image {
    int width = 0;
    int height = 0; // rows of the picture
    bool top_down = false;
    uint16_t bits = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> masks; // written after the info header for bit fields
    std::vector<uint32_t> palette;
    Bytes pixels; // encoded pixel data, in stored order
};

using PixelFn = uint32_t (*)(int x, int y, int w, int h);

// Builds an uncompressed image from a per-pixel value function (palette index or packed colour).
Image uncompressed(int w, int h, uint16_t bits, PixelFn fn, bool top_down = false) {
    Image im;
    im.width = w;
    im.height = h;
    im.bits = bits;
    im.top_down = top_down;
    for (int s = 0; s < h; ++s) {
        const int y = top_down ? s : h - 1 - s;
        std::vector<uint32_t> values;
        for (int x = 0; x < w; ++x) values.push_back(fn(x, y, w, h));
        const Bytes row = bmptest::pack(bits, values);
        im.pixels.insert(im.pixels.end(), row.begin(), row.end());
        while (im.pixels.size() % 4 != 0) im.pixels.push_back(0);
    }
    return im;
}

Image run_length(int w, int h, bool four_bit) {
    Image im;
    im.width = w;
    im.height = h;
    im.bits = four_bit ? 4 : 8;
    im.compression = four_bit ? 2 : 1;
    im.palette = four_bit ? rainbow16() : palette332();
    std::vector<uint8_t> idx; // in stored order, bottom row first
    for (int s = 0; s < h; ++s)
        for (int x = 0; x < w; ++x) {
            const int y = h - 1 - s;
            idx.push_back(uint8_t(four_bit ? poster(x, y, w, h, 16) : rle8_index(x, y, w, h)));
        }
    im.pixels = bmptest::rle_encode(four_bit ? bmptest::RleCodes::k4 : bmptest::RleCodes::k8,
                                    idx.data(), w, h);
    return im;
}

// The file as an encoder writes it: a 40-byte info header at 72 dpi that gives the pixel data's
// size and the colour table's length.
Bmp file_of(const Image &im) {
    Bmp bmp = Bmp{}
                  .size(im.width, im.top_down ? -im.height : im.height)
                  .bits(im.bits)
                  .compression(im.compression)
                  .image_size(uint32_t(im.pixels.size()))
                  .resolution(2835, 2835)
                  .colors_used(uint32_t(im.palette.size()))
                  .palette(im.palette)
                  .pixels(im.pixels);
    if (!im.masks.empty()) bmp.masks_after(im.masks[0], im.masks[1], im.masks[2]);
    return bmp;
}

Bytes file_bytes(const Image &im) { return file_of(im); }

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

uint32_t mono(int x, int y, int w, int h) {
    const Rgb c = scene(x, y, w, h);
    return c.r + c.g + c.b > 3 * 150 ? 1 : 0;
}
uint32_t pal4(int x, int y, int w, int h) { return uint32_t(poster(x, y, w, h, 16)); }
uint32_t pal8(int x, int y, int w, int h) { return uint32_t(index332(scene(x, y, w, h))); }
uint32_t rgb555(int x, int y, int w, int h) {
    const Rgb c = scene(x, y, w, h);
    return uint32_t(c.r >> 3) << 10 | uint32_t(c.g >> 3) << 5 | uint32_t(c.b >> 3);
}
uint32_t rgb565(int x, int y, int w, int h) {
    const Rgb c = scene(x, y, w, h);
    return uint32_t(c.r >> 3) << 11 | uint32_t(c.g >> 2) << 5 | uint32_t(c.b >> 3);
}
uint32_t bgr(int x, int y, int w, int h) {
    const Rgb c = scene(x, y, w, h);
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}
uint32_t bgra(int x, int y, int w, int h) { return bgr(x, y, w, h) | 0xFF000000u; }

// A header-only file of a picture whose pixels are all missing.
Bytes header_only(int w, int h, uint16_t bits) {
    Image im;
    im.width = w;
    im.height = h < 0 ? -h : h;
    im.top_down = h < 0;
    im.bits = bits;
    return file_bytes(im);
}

// Files that decode differently from how they were meant to look, or that the decoder refuses,
// one per case the tool warns about or explains.
std::vector<std::pair<const char *, Bytes>> unusual_files() {
    std::vector<std::pair<const char *, Bytes>> files;
    Image im = uncompressed(21, 13, 32, bgra);
    im.compression = 3;
    im.masks = {0x000000FF, 0x0000FF00, 0x00FF0000}; // red in the low byte: not blue-green-red
    files.emplace_back("masks32-rgbx.bmp", file_bytes(im));

    im = uncompressed(21, 13, 1, mono);
    im.palette = {0x000000, 0xFFFFFF};
    im.compression = 3; // how OS/2 marks Huffman-coded 1-bit files
    files.emplace_back("bitfields1.bmp", file_bytes(im));

    Bytes b = file_bytes(uncompressed(20, 10, 24, bgr));
    b.resize(54 + (b.size() - 54) / 2); // cut at half the pixel data
    files.emplace_back("cut24.bmp", b);

    // 16 colour-table entries and then pixels of index 240, with the table's size left to the
    // depth: the decoder's 256 entries run past the end of the file.
    im = uncompressed(16, 16, 8, [](int, int, int, int) { return uint32_t{240}; });
    im.palette.assign(16, entry({200, 100, 50}));
    files.emplace_back("cut-palette.bmp", file_of(im).colors_used(0));

    files.emplace_back(
        "offset-in-header.bmp",
        file_of(uncompressed(8, 8, 24, bgr)).data_offset(30)); // into the info header

    // An sRGB-typed V5 header that still carries colour-space endpoints.
    Bmp v5 = file_of(uncompressed(8, 8, 24, bgr)).header_size(124);
    v5.field(56, bmptest::le32(0x73524742)); // 'sRGB'
    for (uint32_t i = 0; i < 9; ++i) v5.field(60 + 4 * i, bmptest::le32(0x00100001u + i));
    files.emplace_back("v5-endpoints.bmp", v5);

    files.emplace_back("tall.bmp", header_only(1, 40000, 24));

    Image rle;
    rle.width = 5;
    rle.height = 1;
    rle.bits = 8;
    rle.compression = 1;
    rle.palette = palette332();
    rle.pixels = {8, 0x1F, 0, 1}; // a run of 8 in a row of 5, then the end of the bitmap
    files.emplace_back("rle-overrun.bmp", file_bytes(rle));

    // 16 million pixels that decode at once: an end of bitmap for all of its run-length data.
    Image blank;
    blank.width = 4000;
    blank.height = 4000;
    blank.bits = 8;
    blank.compression = 1;
    blank.palette = palette332();
    blank.pixels = {0, 1};
    files.emplace_back("large-blank.bmp", file_bytes(blank));

    files.emplace_back("huge-bottomup.bmp", header_only(65535, 32767, 24));
    files.emplace_back("huge-topdown.bmp", header_only(65535, -32767, 24));
    return files;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--unusual") {
        int status = 0;
        for (const auto &[name, bytes] : unusual_files()) {
            const std::string path = std::string(argv[2]) + "/" + name;
            if (!write_file(path, bytes)) {
                std::perror(path.c_str());
                status = 1;
            }
        }
        return status;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: bmpdec_samples DIR\n       bmpdec_samples --unusual DIR\n");
        return 2;
    }
    const std::string dir = argv[1];

    struct Sample {
        const char *name;
        Image image;
    };
    std::vector<Sample> samples;
    // Odd widths throughout, so row padding and partial bytes are part of every sample.
    Image im = uncompressed(61, 41, 1, mono);
    im.palette = {entry({20, 30, 90}), entry({250, 220, 120})};
    samples.push_back({"pal1.bmp", im});
    im = uncompressed(75, 50, 4, pal4);
    im.palette = rainbow16();
    samples.push_back({"pal4.bmp", im});
    im = uncompressed(121, 81, 8, pal8);
    im.palette = palette332();
    samples.push_back({"pal8.bmp", im});
    samples.push_back({"rgb16-555.bmp", uncompressed(99, 67, 16, rgb555)});
    im = uncompressed(99, 67, 16, rgb565);
    im.compression = 3;
    im.masks = {0xF800, 0x07E0, 0x001F};
    samples.push_back({"rgb16-565.bmp", im});
    samples.push_back({"rgb24.bmp", uncompressed(127, 85, 24, bgr)});
    samples.push_back({"rgb24-topdown.bmp", uncompressed(127, 85, 24, bgr, true)});
    samples.push_back({"rgb32.bmp", uncompressed(101, 75, 32, bgra)});
    samples.push_back({"rgb24-large.bmp", uncompressed(640, 480, 24, bgr)}); // halves at 320x240
    samples.push_back({"rle8.bmp", run_length(161, 120, false)});
    samples.push_back({"rle4.bmp", run_length(161, 120, true)});

    int status = 0;
    for (const Sample &s : samples) {
        const std::string path = dir + "/" + s.name;
        if (!write_file(path, file_bytes(s.image))) {
            std::perror(path.c_str());
            status = 1;
        }
    }
    return status;
}
