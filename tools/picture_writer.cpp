// SPDX-License-Identifier: MIT
#include "picture_writer.h"

#include "bmpdec.h"

#include <csetjmp>
#include <cstring>

#ifdef BMPDEC_HAVE_PNG
#include <png.h>
#endif

namespace tool {

namespace {

// Widens a delivered pixel back to 8 bits per channel by repeating its top bits, as a panel does.
void expand_row(const RowLayout &l, const uint8_t *src, uint8_t *rgb) {
    for (uint32_t x = 0; x < l.width; ++x, rgb += 3) {
        const uint8_t *p = src + size_t{x} * l.pixel_bytes;
        if (l.format == BMP_OUT_RGB565 || l.format == BMP_OUT_RGB555) {
            uint16_t w;
            std::memcpy(&w, p, 2); // the library writes native 16-bit words
            const unsigned r = w >> 11;
            // RGB555 leaves bit 0 unused, so green is bits 6 to 10 and blue bits 1 to 5, against
            // bits 5 to 10 and 0 to 4 in RGB565; red is the top five bits in both.
            const unsigned g = l.format == BMP_OUT_RGB565 ? (w >> 5) & 0x3F : (w >> 6) & 0x1F;
            const unsigned b = l.format == BMP_OUT_RGB565 ? w & 0x1F : (w >> 1) & 0x1F;
            // Filling the low bits from the top ones lets full scale reach 255: red 31 gives 248 |
            // 7 = 255, red 16 gives 128 | 4 = 132, and 0 stays 0.
            rgb[0] = static_cast<uint8_t>(r << 3 | r >> 2);
            rgb[1] = l.format == BMP_OUT_RGB565 ? static_cast<uint8_t>(g << 2 | g >> 4)
                                                : static_cast<uint8_t>(g << 3 | g >> 2);
            rgb[2] = static_cast<uint8_t>(b << 3 | b >> 2);
        } else if (l.format == BMP_OUT_RGB666) {
            // Each channel has its own byte with the value in the upper six bits: 0x80 becomes
            // 0x80 | 0x02 = 0x82.
            for (int k = 0; k < 3; ++k) rgb[k] = static_cast<uint8_t>((p[k] & 0xFC) | p[k] >> 6);
        } else {
            std::memcpy(rgb, p, 3); // a fourth byte of 32-bit pixels is not part of the colour
        }
    }
}

class RawWriter final : public PictureWriter {
public:
    RawWriter(std::FILE *f, size_t stride) : f_(f), stride_(stride) {}
    bool row(const uint8_t *delivered) override {
        // The whole stride goes out, with any bytes beyond the pixels; a short count from fwrite()
        // is the error.
        return stride_ == 0 || std::fwrite(delivered, 1, stride_, f_) == stride_;
    }
    // The format needs no trailer, but bytes may still sit in the stdio buffer, so a late write
    // error shows only when the stream is flushed or closed.
    bool finish() override { return true; }

private:
    std::FILE *f_;
    size_t stride_;
};

class PpmWriter final : public PictureWriter {
public:
    // One row buffer serves the whole picture; widening to size_t first keeps width * 3 from
    // wrapping at 32 bits.
    PpmWriter(std::FILE *f, const RowLayout &l) : f_(f), layout_(l), rgb_(size_t{l.width} * 3) {}
    bool header() {
        return std::fprintf(f_, "P6\n%u %u\n255\n", layout_.width, layout_.height) > 0;
    }
    bool row(const uint8_t *delivered) override {
        expand_row(layout_, delivered, rgb_.data());
        return std::fwrite(rgb_.data(), 1, rgb_.size(), f_) == rgb_.size();
    }
    bool finish() override { return true; }

private:
    std::FILE *f_;
    RowLayout layout_;
    std::vector<uint8_t> rgb_;
};

#ifdef BMPDEC_HAVE_PNG
// libpng reports errors by longjmp, so every call into it sits right behind its own setjmp.
class PngWriter final : public PictureWriter {
public:
    PngWriter(std::FILE *f, const RowLayout &l, int level)
        : f_(f), layout_(l), level_(level), rgb_(size_t{l.width} * 3) {}
    // Also runs after a header() that failed part-way, where either pointer may still be null; the
    // stream stays open.
    ~PngWriter() override { png_destroy_write_struct(&png_, &info_); }

    bool header() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png_ == nullptr) return false;
        info_ = png_create_info_struct(png_);
        // An error in the calls below resumes here and returns false. This jump target dies when
        // header() returns, so row() and finish() must each set their own before calling libpng.
        if (info_ == nullptr || setjmp(png_jmpbuf(png_))) return false;
        png_init_io(png_, f_);
        png_set_compression_level(png_, level_);
        // Stored data gains nothing from filters, whose choice costs five passes over a row.
        if (level_ == 0) png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_IHDR(png_, info_, layout_.width, layout_.height, 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Writes the chunks that precede the pixels, so the settings above must be in place and no
        // row may come earlier.
        png_write_info(png_, info_);
        return true;
    }
    bool row(const uint8_t *delivered) override {
        expand_row(layout_, delivered, rgb_.data());
        if (setjmp(png_jmpbuf(png_))) return false;
        png_write_row(png_, rgb_.data());
        return true;
    }
    bool finish() override {
        if (setjmp(png_jmpbuf(png_))) return false;
        // Ends the PNG after the last row; the null info pointer means no further metadata is
        // written.
        png_write_end(png_, nullptr);
        return true;
    }

private:
    std::FILE *f_;
    RowLayout layout_;
    int level_;
    std::vector<uint8_t> rgb_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};
#endif

} // namespace

std::unique_ptr<PictureWriter> make_writer(Kind kind, std::FILE *f, const RowLayout &layout,
                                           [[maybe_unused]] int png_level) {
    switch (kind) {
    case Kind::raw: return std::make_unique<RawWriter>(f, layout.stride);
    case Kind::ppm: {
        auto w = std::make_unique<PpmWriter>(f, layout);
        // On a failed header the writer is destroyed here, but the stream remains the caller's and
        // may already hold part of the header.
        return w->header() ? std::move(w) : nullptr;
    }
    case Kind::png:
#ifdef BMPDEC_HAVE_PNG
    {
        auto w = std::make_unique<PngWriter>(f, layout, png_level);
        return w->header() ? std::move(w) : nullptr;
    }
#else
        return nullptr;
#endif
    }
    return nullptr;
}

} // namespace tool
