// SPDX-License-Identifier: MIT
// bmpdec for C++ hosts: a header-only layer over the C interface of bmpdec.h.
//
// It owns what a C host has to manage by hand: the decoder record, the memory blocks the query
// lists (zeroed), and a stream over a memory span or a file with a read buffer of a chosen size.
// Results are the library's codes (or the host codes below), returned as values; nothing here
// throws.
//
//     bmp::FileSource src;
//     int32_t rc = src.open("pal8.bmp", 4096);
//     bmp::Decoder dec(src, bmp::Settings{});
//     if (rc == BMP_OK) rc = dec.open();              // query, blocks, init
//     std::vector<uint8_t> row(dec.row_bytes());
//     while (rc == BMP_OK && (rc = dec.next_row(row.data())) == BMP_OK) { ... }
//     // rc == BMP_ROWS_DONE once every row is out
//
// Requires C++17.
#ifndef BMPDEC_HPP
#define BMPDEC_HPP

#include "bmpdec.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

namespace bmp {

// Failures of this layer's own, kept clear of 1 and 54..64 so they never read as library codes.
constexpr int32_t kHostNoMemory = 100;  // a memory block could not be allocated
constexpr int32_t kHostReadError = 101; // the file could not be read
constexpr int32_t kHostSeekError = 102; // the file could not be positioned
constexpr int32_t kHostOpenError = 103; // the file could not be opened
constexpr int32_t kHostBadSeek = 104;   // the decoder asked for a negative or unknown seek

// The name of a result code, or nullptr for a value that is neither the library's nor this layer's.
inline const char *result_name(int32_t code) {
#define BMPDEC_RESULT_NAME_CASE(name, text)                                                        \
    case name: return #name;
    switch (code) {
        BMPDEC_RESULT_CODES(BMPDEC_RESULT_NAME_CASE)
    case kHostNoMemory: return "host: no memory";
    case kHostReadError: return "host: read error";
    case kHostSeekError: return "host: seek error";
    case kHostOpenError: return "host: open error";
    case kHostBadSeek: return "host: bad seek";
    default: return nullptr;
    }
#undef BMPDEC_RESULT_NAME_CASE
}

// What a result code means, in a few words fit for an error line: the library's own text for its
// codes and for a stream's failures, this layer's for its codes.
inline const char *result_meaning(int32_t code) {
    switch (code) {
    case kHostNoMemory: return "out of memory";
    case kHostReadError: return "read error";
    case kHostSeekError: return "seek error";
    case kHostOpenError: return "cannot open file";
    case kHostBadSeek: return "the decoder asked for an impossible seek";
    default: return BMP_result_text(code);
    }
}

// The library's two callbacks as a C++ interface. read() follows BMP_req_data_fn: store the next
// bytes and return 0, store a length of 0 at the end of the data, or return a failure.
class Source {
public:
    virtual int32_t read(const uint8_t **buf, uint32_t *len) = 0;
    virtual int32_t seek(int32_t offset, int32_t origin) = 0;

protected:
    ~Source() = default;
};

// A stream over bytes in memory, delivered `chunk` bytes at a time (0: all at once).
class MemorySource final : public Source {
public:
    MemorySource(const uint8_t *data, size_t size, uint32_t chunk = 0)
        : data_(data), size_(size), chunk_(chunk) {}

    int32_t read(const uint8_t **buf, uint32_t *len) override {
        const size_t left = pos_ < size_ ? size_ - pos_ : 0;
        size_t n = chunk_ == 0 ? left : (left < chunk_ ? left : chunk_);
        if (n > UINT32_MAX) n = UINT32_MAX;
        *buf = data_ + (pos_ < size_ ? pos_ : size_);
        *len = static_cast<uint32_t>(n);
        pos_ += n;
        return BMP_OK;
    }

    int32_t seek(int32_t offset, int32_t origin) override {
        if (offset < 0) return kHostBadSeek;
        if (origin == BMP_SEEK_SET) pos_ = static_cast<size_t>(offset);
        else if (origin == BMP_SEEK_CUR)
            pos_ += static_cast<size_t>(offset);
        else
            return kHostBadSeek;
        return BMP_OK;
    }

private:
    const uint8_t *data_;
    size_t size_;
    uint32_t chunk_;
    size_t pos_ = 0; // may pass size_: a seek beyond the end makes every later read empty
};

// A stream over a FILE*, read through a buffer of `chunk` bytes. Opened by path it closes the file
// itself; handed a FILE* it leaves the file to the caller.
class FileSource final : public Source {
public:
    FileSource() = default;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;
    ~FileSource() { reset(); }

    int32_t open(const char *path, uint32_t chunk = 4096) {
        reset();
        std::FILE *f = std::fopen(path, "rb");
        if (f == nullptr) return kHostOpenError;
        const int32_t rc = attach(f, chunk);
        if (rc == BMP_OK) owned_ = true;
        else
            std::fclose(f);
        return rc;
    }

    int32_t attach(std::FILE *file, uint32_t chunk = 4096) {
        reset();
        if (file == nullptr || chunk == 0) return BMP_ERR_BAD_CALL;
        buf_ = new (std::nothrow) uint8_t[chunk];
        if (buf_ == nullptr) return kHostNoMemory;
        file_ = file;
        chunk_ = chunk;
        return BMP_OK;
    }

    // The errno of the last failed read or seek, for messages.
    int last_errno() const { return errno_; }

    int32_t read(const uint8_t **buf, uint32_t *len) override {
        const size_t n = std::fread(buf_, 1, chunk_, file_);
        if (n < chunk_ && std::ferror(file_)) {
            errno_ = errno;
            return kHostReadError;
        }
        *buf = buf_;
        *len = static_cast<uint32_t>(n);
        return BMP_OK;
    }

    int32_t seek(int32_t offset, int32_t origin) override {
        if (offset < 0 || (origin != BMP_SEEK_SET && origin != BMP_SEEK_CUR)) return kHostBadSeek;
        // fread has consumed exactly what was delivered, so SEEK_CUR starts after the last byte.
        if (std::fseek(file_, offset, origin == BMP_SEEK_SET ? SEEK_SET : SEEK_CUR) != 0) {
            errno_ = errno;
            return kHostSeekError;
        }
        return BMP_OK;
    }

private:
    void reset() {
        if (owned_ && file_ != nullptr) std::fclose(file_);
        delete[] buf_;
        file_ = nullptr;
        buf_ = nullptr;
        owned_ = false;
    }

    std::FILE *file_ = nullptr;
    uint8_t *buf_ = nullptr;
    uint32_t chunk_ = 0;
    bool owned_ = false;
    int errno_ = 0;
};

// The caller's settings of the decoder record.
struct Settings {
    int32_t format = BMP_OUT_RGB888; // BMP_OUT_*
    bool scale = true;               // shrink by a whole factor to fit max_width x max_height
    uint16_t max_width = 320;
    uint16_t max_height = 240;
    bool dither = false; // BMP_OUT_DITHER: ordered dithering in RGB565, RGB555 and RGB666
};

// Bytes per output pixel for a format, given the decoded geometry: BMP_row_bytes() of the same
// image one pixel wide (RGB888 carries the fourth byte of 32-bit pixels when it is not scaled).
inline uint32_t bytes_per_pixel(int32_t format, const BMP_decoder_ctx &ctx) {
    BMP_decoder_ctx one_pixel = ctx;
    one_pixel.out_width = 1;
    one_pixel.image_width = ctx.out_width == ctx.image_width ? 1 : 2; // scaled or not, as before
    return BMP_row_bytes(&one_pixel, format);
}

// Bytes per output row for the record's geometry and its output_format: the size of the buffer
// every row call needs, by bmpdec.h's one rule.
inline size_t row_bytes(const BMP_decoder_ctx &ctx) {
    return BMP_row_bytes(&ctx, ctx.output_format);
}

// The scale factor the decoder uses, by bmpdec.h's rule from the published geometry and the
// settings.
inline int32_t scale_factor(const BMP_decoder_ctx &ctx) {
    const int32_t h = ctx.image_height;
    return static_cast<int32_t>(
        BMP_scale_factor(&ctx, ctx.image_width, static_cast<uint16_t>(h < 0 ? -h : h)));
}

// One image from one source: query, blocks, init, then rows. A Decoder is used once.
class Decoder {
public:
    Decoder(Source &source, const Settings &settings) {
        stream_.source = &source;
        BMP_decoder_ctx &c = stream_.ctx;
        c.output_format = settings.format | (settings.dither ? BMP_OUT_DITHER : 0);
        c.scale_enable = settings.scale ? 1 : 0;
        c.max_width = settings.max_width;
        c.max_height = settings.max_height;
        c.req_data_cb = &Decoder::on_read;
        c.seek_cb = &Decoder::on_seek;
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    ~Decoder() { free_blocks(); }

    // Reads the headers and fills the memory table; the source must stand at the file's start.
    int32_t query() {
        free_blocks();
        return BMP_query_dec_mem(&stream_.ctx);
    }

    // Allocates every listed block and initialises; needs a successful query().
    int32_t init() {
        BMP_decoder_ctx &c = stream_.ctx;
        for (int32_t i = 0; i < c.num_mem_blocks && i < kMaxBlocks; ++i) {
            const size_t size =
                c.mem_blocks[i].size > 0 ? static_cast<size_t>(c.mem_blocks[i].size) : 1;
            // max_align_t units give the alignment the decoder needs for integers and pointers;
            // zeroed, though the decoder clears what it reads before it reads it.
            const size_t units = (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
            blocks_[i] = new (std::nothrow) std::max_align_t[units]();
            if (blocks_[i] == nullptr) return kHostNoMemory;
            c.mem_blocks[i].base = blocks_[i];
        }
        return BMP_decoder_init(&c);
    }

    // query() then init().
    int32_t open() {
        const int32_t rc = query();
        return rc != BMP_OK ? rc : init();
    }

    // The next output row, in stored order, into a buffer of at least row_bytes() bytes.
    // BMP_OK per row, BMP_ROWS_DONE at the end, or a failure, after which every call refuses
    // with BMP_ERR_BAD_CALL: the image ends there.
    int32_t next_row(uint8_t *row) { return BMP_decode_row_pp(&stream_.ctx, row); }

    // Applies from the next row on; row_bytes() follows it.
    // The format code (BMP_OUT_*) and dithering on or off; each keeps the other's setting.
    void set_format(int32_t format) {
        stream_.ctx.output_format = format | (stream_.ctx.output_format & BMP_OUT_DITHER);
    }
    void set_dither(bool on) {
        stream_.ctx.output_format =
            (stream_.ctx.output_format & ~BMP_OUT_DITHER) | (on ? BMP_OUT_DITHER : 0);
    }

    const BMP_decoder_ctx &record() const { return stream_.ctx; }
    int32_t format() const { return stream_.ctx.output_format & ~BMP_OUT_DITHER; }
    bool dither() const { return (stream_.ctx.output_format & BMP_OUT_DITHER) != 0; }
    uint32_t width() const { return stream_.ctx.out_width; }
    uint32_t height() const { return stream_.ctx.out_height; }
    bool bottom_up() const { return stream_.ctx.image_height > 0; }
    int32_t scale() const { return scale_factor(stream_.ctx); }
    size_t row_bytes() const { return bmp::row_bytes(stream_.ctx); }

private:
    static constexpr int32_t kMaxBlocks = 5;

    // The record comes first so the callbacks can turn its address back into the stream.
    struct Stream {
        BMP_decoder_ctx ctx{};
        Source *source = nullptr;
    };
    static_assert(std::is_standard_layout_v<Stream>);
    static_assert(offsetof(Stream, ctx) == 0);

    static Stream &stream_of(BMP_decoder_ctx *ctx) { return *reinterpret_cast<Stream *>(ctx); }

    static int32_t on_read(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx) {
        return stream_of(ctx).source->read(buf, len);
    }
    static int32_t on_seek(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin) {
        return stream_of(ctx).source->seek(offset, origin);
    }

    void free_blocks() {
        for (int32_t i = 0; i < kMaxBlocks; ++i) {
            delete[] blocks_[i];
            blocks_[i] = nullptr;
        }
    }

    Stream stream_;
    std::max_align_t *blocks_[kMaxBlocks] = {};
};

} // namespace bmp

#endif
