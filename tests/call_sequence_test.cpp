// SPDX-License-Identifier: MIT
// A host that keeps calling after a failure, reuses a record, calls out of order or writes the
// record's geometry: each case under every image kind, the exactly sized blocks and buffers of the
// test host showing any access the decoder should not make.
#include "bmp_builder.h"
#include "decoder_state.h"
#include "image_kinds.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using bmptest::Bytes;
using bmptest::Decoded;
using bmptest::Settings;
using bmptest::Stream;

using Image = bmptest::KindImage;
using bmptest::every_kind;

std::unique_ptr<Stream> stream(const Image &img,
                               bmptest::Delivery delivery = bmptest::Delivery::whole()) {
    auto s = std::make_unique<Stream>(img.file, std::move(delivery));
    bmptest::apply(img.settings, s->ctx);
    return s;
}

// Query, blocks and init, all expected to succeed.
void open(Stream &s) {
    ASSERT_EQ(BMP_query_dec_mem(&s.ctx), BMP_OK);
    s.allocate_blocks();
    ASSERT_EQ(BMP_decoder_init(&s.ctx), BMP_OK);
}

Bytes block_bytes(const BMP_decoder_ctx &ctx, int i) {
    const auto *b = static_cast<const uint8_t *>(ctx.mem_blocks[i].base);
    return b == nullptr ? Bytes{} : Bytes(b, b + ctx.mem_blocks[i].size);
}

// Everything a call that must touch nothing could change: the record, the blocks it lists, a row
// buffer and the host's callback log.
struct Everything {
    BMP_decoder_ctx ctx;
    std::vector<Bytes> blocks;
    Bytes row;
    size_t callbacks;

    Everything(const Stream &s, const Bytes &row_buffer)
        : ctx(s.ctx), row(row_buffer), callbacks(s.events.size()) {
        for (int i = 0; i < s.ctx.num_mem_blocks && i < 5; ++i)
            blocks.push_back(block_bytes(s.ctx, i));
    }
    bool operator==(const Everything &o) const {
        return std::memcmp(&ctx, &o.ctx, sizeof ctx) == 0 && blocks == o.blocks && row == o.row &&
               callbacks == o.callbacks;
    }
};

// A row call that must be refused without touching anything, however many rows are left.
void expect_row_refused(Stream &s) {
    Bytes row(64, 0xCD);
    const Everything before(s, row);
    EXPECT_EQ(BMP_decode_row_pp(&s.ctx, row.data()), BMP_ERR_BAD_CALL);
    EXPECT_TRUE(before == Everything(s, row)) << "a refused row call touched something";
    EXPECT_EQ(BMP_decode_compressed(&s.ctx), BMP_ERR_BAD_CALL);
    EXPECT_TRUE(before == Everything(s, row)) << "a refused band call touched something";
}

// Every row the image has, each compared with a clean decode.
void expect_rows_as_clean(Stream &s, const Decoded &clean, size_t from) {
    for (size_t r = from; r < clean.rows.size(); ++r) {
        Bytes row(clean.rows[r].size(), 0xCD);
        ASSERT_EQ(BMP_decode_row_pp(&s.ctx, row.data()), BMP_OK) << "row " << r;
        EXPECT_EQ(row, clean.rows[r]) << "row " << r;
    }
    Bytes row(64, 0xCD);
    EXPECT_EQ(BMP_decode_row_pp(&s.ctx, row.data()), BMP_ROWS_DONE);
}

// 1. Init fails in its final seek; the host returns its code and frees the buffer it delivered
// last (the test host frees it at every callback), then asks for rows.
void failed_final_seek(const Image &img, const Decoded &) {
    auto s = stream(img);
    ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
    s->allocate_blocks();
    s->seek_fail_code = 77; // the query's seek is behind; init's only seek is its last step
    ASSERT_EQ(BMP_decoder_init(&s->ctx), 77);
    EXPECT_EQ(s->ctx.state, nullptr);
    // The buffer state was emptied before the seek, so nothing refers to the freed buffer.
    const auto &st = *reinterpret_cast<const BMP_decoder_state *>(s->ctx.mem_blocks[0].base);
    EXPECT_EQ(st.in_len, 0u);
    EXPECT_EQ(st.in_pos, 0u);
    expect_row_refused(*s);
}

// 2. A record that decoded one row of image A is reused: B's query succeeds, B's init fails on
// its first read, and the host asks for a row while rows_decoded still says A has rows left.
void reused_record_failed_init(const Image &img, const Decoded &) {
    const Image other = every_kind()[0];
    auto s = stream(img);
    open(*s);
    Bytes row(bmptest::row_bytes(s->ctx), 0);
    ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
    s->data = other.file;
    s->rewind();
    ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
    s->allocate_blocks();
    s->fail_at = s->calls() + 1;
    s->fail_code = 1234;
    ASSERT_EQ(BMP_decoder_init(&s->ctx), 1234);
    ASSERT_LT(s->ctx.rows_decoded, s->ctx.out_height);
    s->fail_at = 0;
    expect_row_refused(*s);
}

// 3. Init called twice without putting the stream back: the second reads pixel data as headers.
void second_init_unrewound(const Image &img, const Decoded &) {
    auto s = stream(img);
    open(*s);
    EXPECT_EQ(BMP_decoder_init(&s->ctx), BMP_ERR_NOT_BMP);
    expect_row_refused(*s);
}

// 3b. A new query, refused or not, ends the image the record was ready for.
void query_without_init(const Image &img, const Decoded &) {
    auto s = stream(img);
    open(*s);
    s->rewind();
    ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
    expect_row_refused(*s);

    auto r = stream(img);
    open(*r);
    r->ctx.max_width = 0;
    ASSERT_EQ(BMP_query_dec_mem(&r->ctx), BMP_ERR_BAD_CALL);
    r->ctx.max_width = img.settings.max_width;
    expect_row_refused(*r);
}

// Every building block that takes the record, each expected to refuse without touching the
// record, the blocks, `bytes`, the headers or the host's stream.
void expect_building_blocks_refused(Stream &s) {
    uint8_t bytes[16];
    std::memset(bytes, 0xEE, sizeof bytes);
    BMP_file_header file{};
    file.type = 0x1111;
    BMP_info_header info{};
    info.size = 0x2222;
    const std::vector<std::pair<const char *, std::function<int32_t()>>> calls = {
        // clang-format off
        {"BMP_req_data", [&] { return BMP_req_data(&s.ctx); }},
        {"BMP_skip_bytes", [&] { return BMP_skip_bytes(&s.ctx, 5); }},
        {"BMP_read_byte_header", [&] { return BMP_read_byte_header(&s.ctx, bytes); }},
        {"iReadINT8little", [&] { return iReadINT8little(&s.ctx, reinterpret_cast<int8_t *>(bytes)); }},
        {"iReadUINT8little", [&] { return iReadUINT8little(&s.ctx, bytes); }},
        {"iReadINT16little", [&] { return iReadINT16little(&s.ctx, reinterpret_cast<int16_t *>(bytes)); }},
        {"iReadUINT16little", [&] { return iReadUINT16little(&s.ctx, reinterpret_cast<uint16_t *>(bytes)); }},
        {"iReadINT32little", [&] { return iReadINT32little(&s.ctx, reinterpret_cast<int32_t *>(bytes)); }},
        {"iReadUINT32little", [&] { return iReadUINT32little(&s.ctx, reinterpret_cast<uint32_t *>(bytes)); }},
        {"iReadBitmapFileHeader", [&] { return iReadBitmapFileHeader(&s.ctx, &file); }},
        {"iReadBitmapHeader", [&] { return iReadBitmapHeader(&s.ctx, &info); }},
        {"iReadRgb", [&] { return iReadRgb(&s.ctx, bytes, 4); }},
        {"iReadRgb of no bytes", [&] { return iReadRgb(&s.ctx, bytes, 0); }},
        {"iReadColorTable", [&] { return iReadColorTable(&s.ctx, bytes, 2, 3); }},
        {"iReadColorTable of no entries", [&] { return iReadColorTable(&s.ctx, bytes, 0, 3); }},
        {"BMP_decode_compressed", [&] { return BMP_decode_compressed(&s.ctx); }},
        // clang-format on
    };
    for (const auto &[name, call] : calls) {
        SCOPED_TRACE(name);
        const Everything before(s, Bytes(bytes, bytes + sizeof bytes));
        EXPECT_EQ(call(), BMP_ERR_BAD_CALL);
        EXPECT_TRUE(before == Everything(s, Bytes(bytes, bytes + sizeof bytes)))
            << "touched something";
        EXPECT_EQ(file.type, 0x1111);
        EXPECT_EQ(info.size, 0x2222u);
    }
}

// 4. Every building block that takes the record, between the query and init (state NULL).
void building_blocks_without_state(const Image &img, const Decoded &) {
    auto s = stream(img);
    ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
    ASSERT_EQ(s->ctx.state, nullptr);
    s->allocate_blocks();
    expect_building_blocks_refused(*s);
    {
        SCOPED_TRACE("iGetNumPaddingBytes");
        const Everything before(*s, Bytes{});
        EXPECT_EQ(iGetNumPaddingBytes(&s->ctx), BMP_ERR_BAD_CALL);
        EXPECT_TRUE(before == Everything(*s, Bytes{})) << "touched something";
    }
    // And with no record at all.
    uint8_t bytes[4] = {};
    BMP_info_header info{};
    EXPECT_EQ(BMP_req_data(nullptr), BMP_ERR_BAD_CALL);
    EXPECT_EQ(BMP_skip_bytes(nullptr, 1), BMP_ERR_BAD_CALL);
    EXPECT_EQ(BMP_read_byte_header(nullptr, bytes), BMP_ERR_BAD_CALL);
    EXPECT_EQ(iReadBitmapHeader(nullptr, &info), BMP_ERR_BAD_CALL);
    EXPECT_EQ(iReadColorTable(nullptr, bytes, 0, 3), BMP_ERR_BAD_CALL);
    EXPECT_EQ(iGetNumPaddingBytes(nullptr), BMP_ERR_BAD_CALL);
}

// 4b. The host clears a callback after init, part way through the image: the row call and every
// building block that may call back refuse, touching nothing; iGetNumPaddingBytes, which never
// calls back, still answers. With the callback back in place the image decodes as a clean one.
void callback_cleared_after_init(const Image &img, const Decoded &clean) {
    for (const bool clear_seek : {false, true}) {
        SCOPED_TRACE(clear_seek ? "seek_cb cleared" : "req_data_cb cleared");
        auto s = stream(img);
        open(*s);
        Bytes row(clean.rows[0].size(), 0xCD);
        ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
        const BMP_decoder_ctx kept = s->ctx;
        if (clear_seek) s->ctx.seek_cb = nullptr;
        else
            s->ctx.req_data_cb = nullptr;
        expect_building_blocks_refused(*s);
        expect_row_refused(*s);
        EXPECT_EQ(iGetNumPaddingBytes(&s->ctx), s->state()->row_padding);
        s->ctx.req_data_cb = kept.req_data_cb;
        s->ctx.seek_cb = kept.seek_cb;
        expect_rows_as_clean(*s, clean, 1);
    }
}

// 5. Block 0 or block 1 at an address that is not a multiple of 4 (the blocks lie inside
// allocations of exactly offset + size bytes).
void misaligned_block(const Image &img, const Decoded &) {
    for (const int entry : {0, 1}) {
        for (const size_t offset : {size_t{1}, size_t{2}, size_t{3}}) {
            SCOPED_TRACE("entry " + std::to_string(entry) + " at offset " + std::to_string(offset));
            auto s = stream(img);
            ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
            s->allocate_blocks();
            const size_t size = static_cast<size_t>(s->ctx.mem_blocks[entry].size);
            std::unique_ptr<uint8_t[]> shifted(new uint8_t[offset + size]);
            std::memset(shifted.get(), 0x3C, offset + size);
            s->ctx.mem_blocks[entry].base = shifted.get() + offset;
            Bytes none;
            const Everything before(*s, none);
            EXPECT_EQ(BMP_decoder_init(&s->ctx), BMP_ERR_BAD_CALL);
            Everything after(*s, none);
            after.ctx.state = before.ctx.state; // NULL already, as the query left it
            EXPECT_TRUE(before == after) << "init touched something before refusing";
            expect_row_refused(*s);
        }
    }
}

// 5b. Blocks that share bytes with each other or with the record: block j starting at block i,
// or inside block i's last word (both in one allocation that holds them), or a block at the
// record's own address. Init refuses each before touching anything.
void overlapping_blocks(const Image &img, const Decoded &) {
    auto probe = stream(img);
    ASSERT_EQ(BMP_query_dec_mem(&probe->ctx), BMP_OK);
    const int n = probe->ctx.num_mem_blocks;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const size_t size_i = static_cast<size_t>(probe->ctx.mem_blocks[i].size);
            const size_t size_j = static_cast<size_t>(probe->ctx.mem_blocks[j].size);
            if (i == j || size_i == 0 || size_j == 0) continue;
            for (const size_t at : {size_t{0}, (size_i - 1) & ~size_t{7}}) {
                SCOPED_TRACE("block " + std::to_string(j) + " at byte " + std::to_string(at) +
                             " of block " + std::to_string(i));
                auto s = stream(img);
                ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
                s->allocate_blocks();
                std::unique_ptr<uint64_t[]> both(new uint64_t[(size_i + size_j) / 8 + 1]);
                auto *base = reinterpret_cast<uint8_t *>(both.get());
                s->ctx.mem_blocks[i].base = base;
                s->ctx.mem_blocks[j].base = base + at;
                const Everything before(*s, Bytes{});
                EXPECT_EQ(BMP_decoder_init(&s->ctx), BMP_ERR_BAD_CALL);
                EXPECT_TRUE(before == Everything(*s, Bytes{})) << "touched something";
            }
        }
        SCOPED_TRACE("block " + std::to_string(i) + " at the record");
        auto s = stream(img);
        ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
        s->allocate_blocks();
        s->ctx.mem_blocks[i].base = &s->ctx;
        const BMP_decoder_ctx before = s->ctx;
        EXPECT_EQ(BMP_decoder_init(&s->ctx), BMP_ERR_BAD_CALL);
        EXPECT_EQ(std::memcmp(&before, &s->ctx, sizeof before), 0) << "touched the record";
    }
}

// 5c. The data callback answers success with a NULL buffer and a length above 0, at calls spread
// over a clean decode (one byte a delivery), the first and the last among them: the call running
// refuses with BMP_ERR_BAD_CALL and reads nothing through it.
int g_null_at = 0;
int32_t null_answer_at(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx) {
    const int32_t result = bmptest::stream_req_data(buf, len, ctx);
    if (bmptest::Stream::of(ctx).data_calls() != g_null_at) return result;
    *buf = nullptr;
    *len = 7;
    return BMP_OK;
}
void null_buffer_refused(const Image &img, const Decoded &) {
    const auto events = bmptest::decode(img.file, img.settings, bmptest::Delivery::fixed(1)).events;
    const auto data_calls = std::count_if(events.begin(), events.end(), [](const auto &e) {
        return e.kind == bmptest::Event::Data;
    });
    std::vector<int> at;
    for (int n = 1; n < data_calls; n += static_cast<int>(data_calls / 12 + 1)) at.push_back(n);
    at.push_back(static_cast<int>(data_calls));
    for (const int n : at) {
        g_null_at = n;
        SCOPED_TRACE("NULL answer at callback " + std::to_string(g_null_at));
        auto s = stream(img, bmptest::Delivery::fixed(1));
        s->ctx.req_data_cb = null_answer_at;
        int32_t rc = BMP_query_dec_mem(&s->ctx);
        if (rc == BMP_OK) {
            s->allocate_blocks();
            rc = BMP_decoder_init(&s->ctx);
        }
        Bytes row(bmptest::row_bytes(s->ctx) + 1, 0);
        while (rc == BMP_OK) rc = BMP_decode_row_pp(&s->ctx, row.data());
        EXPECT_EQ(rc, BMP_ERR_BAD_CALL);
        EXPECT_EQ(s->data_calls(), g_null_at) << "asked again after the NULL answer";
    }
    g_null_at = 0;
}

// 6. The host writes a geometry field after init, before every row call: the decoder works from
// its own copies, so the rows, their count and the end come out as in a clean decode.
void geometry_written_by_host(const Image &img, const Decoded &clean) {
    const std::vector<std::pair<const char *, std::function<void(BMP_decoder_ctx &)>>> writes = {
        // clang-format off
        {"image_width 65535", [](BMP_decoder_ctx &c) { c.image_width = 65535; }},
        {"image_width 1", [](BMP_decoder_ctx &c) { c.image_width = 1; }},
        {"out_width 65535", [](BMP_decoder_ctx &c) { c.out_width = 65535; }},
        {"out_height 65535", [](BMP_decoder_ctx &c) { c.out_height = 65535; }},
        {"out_height 0", [](BMP_decoder_ctx &c) { c.out_height = 0; }},
        {"image_height flipped", [](BMP_decoder_ctx &c) { c.image_height = static_cast<int16_t>(-c.image_height); }},
        {"bit_count 32", [](BMP_decoder_ctx &c) { c.bit_count = 32; }},
        {"compression flipped", [](BMP_decoder_ctx &c) { c.compression = c.compression == 0 ? 1 : 0; }},
        {"all at once", [](BMP_decoder_ctx &c) {
             c.image_width = 65535;
             c.out_width = 65535;
             c.out_height = 65535;
             c.image_height = -32768;
             c.bit_count = 1;
             c.compression = 2;
         }},
        // clang-format on
    };
    for (const auto &[name, write] : writes) {
        SCOPED_TRACE(name);
        auto s = stream(img);
        open(*s);
        const BMP_decoder_ctx published = s->ctx;
        const size_t bytes = bmptest::row_bytes(published);
        for (size_t r = 0; r < clean.rows.size(); ++r) {
            write(s->ctx);
            Bytes row(bytes, 0xCD);
            ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK) << "row " << r;
            EXPECT_EQ(row, clean.rows[r]) << "row " << r;
        }
        write(s->ctx);
        Bytes row(bytes, 0xCD);
        EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_ROWS_DONE);
    }
}

// Whether a row call asks the host for anything: the rows of planes 0 read nothing.
bool row_reads(const Image &img) {
    auto s = stream(img);
    open(*s);
    const int before = s->calls();
    Bytes row(bmptest::row_bytes(s->ctx), 0);
    EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
    return s->calls() != before;
}

// 7. Refusals that take nothing (a format outside 0..3, a NULL row) leave the record ready. A row
// call that fails once it has taken a byte of its band (the host's read fails once, part way
// through the first row's band, and then would succeed) leaves it unready: every later row call
// refuses, touching nothing, until a new query and init, which decode the image as a clean one.
void failed_row_is_sticky(const Image &img, const Decoded &clean) {
    if (!row_reads(img)) return; // planes 0: no read to fail
    // Two bytes a delivery, so that the second read of the first row comes part way into it.
    auto s = stream(img, bmptest::Delivery::fixed(2));
    open(*s);
    Bytes row(clean.rows[0].size(), 0xCD);
    s->ctx.output_format = 7;
    EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_ERR_BAD_CALL);
    s->ctx.output_format = img.settings.format;
    EXPECT_EQ(BMP_decode_row_pp(&s->ctx, nullptr), BMP_ERR_BAD_CALL);
    ASSERT_NE(s->ctx.state, nullptr) << "a refusal made the record unready";

    s->fail_at = s->calls() + 2;
    s->fail_code = 4321;
    ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), 4321);
    EXPECT_EQ(s->ctx.rows_decoded, 0);
    for (int i = 0; i < 3; ++i) expect_row_refused(*s);

    s->fail_at = 0;
    s->rewind();
    open(*s);
    expect_rows_as_clean(*s, clean, 0);
}

// 7b. A host whose source answers "not yet" at the start of every row (one byte a delivery, so
// each row call starts with the buffer used up): the call fails having taken nothing, the record
// stays ready and unchanged, and the call made again delivers the row of a clean decode. The
// band call of run-length images behaves alike.
void failed_row_that_took_nothing(const Image &img, const Decoded &clean) {
    if (!row_reads(img)) return;
    auto s = stream(img, bmptest::Delivery::fixed(1));
    open(*s);
    const bool rle = s->ctx.compression == 1 || s->ctx.compression == 2;
    int failed = 0;
    for (size_t r = 0; r < clean.rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        Bytes row(clean.rows[r].size(), 0xCD);
        s->fail_at = s->calls() + 1;
        s->fail_code = 4321;
        const Everything before(*s, Bytes{});
        // Alternately the band call, where there is one, and the row call.
        const bool band = rle && r % 2 == 1;
        const int32_t rc = band ? BMP_decode_compressed(&s->ctx)
                                : BMP_decode_row_pp(&s->ctx, row.data());
        s->fail_at = 0;
        if (rc == BMP_OK) { // a blank run-length row asks for nothing
            if (band) {
                ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
            } else {
                EXPECT_EQ(row, clean.rows[r]);
            }
            continue;
        }
        ASSERT_EQ(rc, 4321);
        ++failed;
        ASSERT_NE(s->ctx.state, nullptr) << "a failure that took nothing made the record unready";
        // What a call may change without taking input: the planes (its scratch), the lookup
        // tables after the state in block 0 (built once, on first use) and bytes_read (reset by
        // every row).
        Everything after(*s, Bytes{});
        after.callbacks = before.callbacks;
        after.blocks[1] = before.blocks[1];
        std::copy(before.blocks[0].begin() + sizeof(BMP_decoder_state), before.blocks[0].end(),
                  after.blocks[0].begin() + sizeof(BMP_decoder_state));
        after.ctx.bytes_read = before.ctx.bytes_read;
        EXPECT_TRUE(before == after) << "a failure that took nothing changed the record";
        ASSERT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_OK);
        EXPECT_EQ(row, clean.rows[r]);
    }
    EXPECT_GT(failed, 0);
    Bytes row(64, 0xCD);
    EXPECT_EQ(BMP_decode_row_pp(&s->ctx, row.data()), BMP_ROWS_DONE);
}

// 8. In every format, each row call writes every one of BMP_row_bytes() bytes (the row is the same
// from a buffer of another fill) and none past them.
void rows_are_as_long_as_the_header_says(const Image &img, const Decoded &) {
    for (int32_t format = BMP_OUT_RGB888; format <= BMP_OUT_RGB666; ++format) {
        SCOPED_TRACE("format " + std::to_string(format));
        auto a = stream(img);
        auto b = stream(img);
        a->ctx.output_format = b->ctx.output_format = format;
        open(*a);
        open(*b);
        const size_t n = BMP_row_bytes(&a->ctx, format);
        ASSERT_GT(n, 0u);
        for (int r = 0;; ++r) {
            Bytes row_a(n + 4, 0xCD), row_b(n + 4, 0x32);
            const int32_t rc = BMP_decode_row_pp(&a->ctx, row_a.data());
            ASSERT_EQ(BMP_decode_row_pp(&b->ctx, row_b.data()), rc);
            if (rc != BMP_OK) break;
            EXPECT_EQ(Bytes(row_a.begin(), row_a.begin() + static_cast<long>(n)),
                      Bytes(row_b.begin(), row_b.begin() + static_cast<long>(n)))
                << "row " << r << ": a byte of the row was not written";
            EXPECT_EQ(Bytes(row_a.begin() + static_cast<long>(n), row_a.end()), Bytes(4, 0xCD))
                << "row " << r << ": written past the row";
        }
    }
}

// Every exported call that takes a record, as a callback would make it on its own record. A
// call that is not refused gets room for a whole row and a colour table.
struct RecordCall {
    const char *name;
    int32_t (*call)(BMP_decoder_ctx *);
};
uint8_t g_scratch[1 << 18];
const RecordCall kRecordCalls[] = {
    // clang-format off
    {"BMP_query_dec_mem", [](BMP_decoder_ctx *c) { return BMP_query_dec_mem(c); }},
    {"BMP_decoder_init", [](BMP_decoder_ctx *c) { return BMP_decoder_init(c); }},
    {"BMP_decode_row_pp", [](BMP_decoder_ctx *c) { return BMP_decode_row_pp(c, g_scratch); }},
    {"BMP_decode_compressed", [](BMP_decoder_ctx *c) { return BMP_decode_compressed(c); }},
    {"BMP_req_data", [](BMP_decoder_ctx *c) { return BMP_req_data(c); }},
    {"BMP_skip_bytes", [](BMP_decoder_ctx *c) { return BMP_skip_bytes(c, 3); }},
    {"BMP_read_byte_header", [](BMP_decoder_ctx *c) { return BMP_read_byte_header(c, g_scratch); }},
    {"iReadINT8little", [](BMP_decoder_ctx *c) { int8_t v; return iReadINT8little(c, &v); }},
    {"iReadUINT8little", [](BMP_decoder_ctx *c) { uint8_t v; return iReadUINT8little(c, &v); }},
    {"iReadINT16little", [](BMP_decoder_ctx *c) { int16_t v; return iReadINT16little(c, &v); }},
    {"iReadUINT16little", [](BMP_decoder_ctx *c) { uint16_t v; return iReadUINT16little(c, &v); }},
    {"iReadINT32little", [](BMP_decoder_ctx *c) { int32_t v; return iReadINT32little(c, &v); }},
    {"iReadUINT32little", [](BMP_decoder_ctx *c) { uint32_t v; return iReadUINT32little(c, &v); }},
    {"iReadBitmapFileHeader", [](BMP_decoder_ctx *c) { BMP_file_header h; return iReadBitmapFileHeader(c, &h); }},
    {"iReadBitmapHeader", [](BMP_decoder_ctx *c) { BMP_info_header h; return iReadBitmapHeader(c, &h); }},
    {"iReadRgb", [](BMP_decoder_ctx *c) { return iReadRgb(c, g_scratch, 4); }},
    {"iReadColorTable", [](BMP_decoder_ctx *c) { return iReadColorTable(c, g_scratch, 256, 4); }},
    {"iGetNumPaddingBytes", [](BMP_decoder_ctx *c) { return iGetNumPaddingBytes(c); }},
    // clang-format on
};

// The call the callbacks make before they answer, and how often they made it.
struct Armed {
    const RecordCall *call = nullptr;
    bool inside = false;
    int made = 0;
};
Armed g_armed;

void call_from_inside(BMP_decoder_ctx *ctx) {
    if (g_armed.call == nullptr || g_armed.inside) return;
    g_armed.inside = true; // a call that is not refused may call back
    bmptest::Stream &s = bmptest::Stream::of(ctx);
    const Everything before(s, Bytes{});
    const int32_t result = g_armed.call->call(ctx);
    // Compared in place rather than copied again: this runs at every callback of every decode.
    bool same = std::memcmp(&before.ctx, &s.ctx, sizeof s.ctx) == 0 &&
                before.callbacks == s.events.size();
    for (size_t i = 0; same && i < before.blocks.size(); ++i) {
        same = before.blocks[i].empty() ||
               std::memcmp(before.blocks[i].data(), s.ctx.mem_blocks[i].base,
                           before.blocks[i].size()) == 0;
    }
    if (result != BMP_ERR_BAD_CALL || !same) {
        ADD_FAILURE() << "at callback " << s.calls() + 1 << ": returned " << result
                      << (same ? "" : ", and touched something");
    }
    ++g_armed.made;
    g_armed.inside = false;
}
int32_t req_data_calling_in(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx) {
    call_from_inside(ctx);
    return bmptest::stream_req_data(buf, len, ctx);
}
int32_t seek_calling_in(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin) {
    call_from_inside(ctx);
    return bmptest::stream_seek(ctx, offset, origin);
}

// 9. Each callback, at every callback of the query, init and every row (two bytes a delivery,
// so that every header value and most pixel bytes have a callback of their own), makes one
// exported call on its own record: each is refused, touching nothing, and the image decodes as a
// clean one.
void calls_from_inside_callbacks(const Image &img, const Decoded &clean) {
    for (const RecordCall &call : kRecordCalls) {
        SCOPED_TRACE(call.name);
        auto s = stream(img, bmptest::Delivery::fixed(2));
        s->ctx.req_data_cb = req_data_calling_in;
        s->ctx.seek_cb = seek_calling_in;
        g_armed = Armed{&call};
        open(*s);
        expect_rows_as_clean(*s, clean, 0);
        const int made = g_armed.made;
        g_armed = Armed{};
        EXPECT_EQ(made, s->calls()) << "not made at every callback";
    }
}

TEST(CallSequence, EveryCaseUnderEveryImageKind) {
    const std::vector<std::pair<const char *, void (*)(const Image &, const Decoded &)>> cases = {
        // clang-format off
        {"init fails in its final seek", failed_final_seek},
        {"reused record whose second init fails", reused_record_failed_init},
        {"second init without rewinding", second_init_unrewound},
        {"new query without init", query_without_init},
        {"building blocks without a state", building_blocks_without_state},
        {"callback cleared after init", callback_cleared_after_init},
        {"misaligned block", misaligned_block},
        {"overlapping blocks", overlapping_blocks},
        {"NULL buffer from the data callback", null_buffer_refused},
        {"host writes the geometry", geometry_written_by_host},
        {"failed row call", failed_row_is_sticky},
        {"failed row call that took nothing", failed_row_that_took_nothing},
        {"row size", rows_are_as_long_as_the_header_says},
        {"calls from inside callbacks", calls_from_inside_callbacks},
        // clang-format on
    };
    for (const Image &img : every_kind()) {
        const Decoded clean = bmptest::decode(img.file, img.settings);
        ASSERT_EQ(clean.last, BMP_ROWS_DONE) << img.name;
        ASSERT_GE(clean.rows.size(), 2u) << img.name;
        for (const auto &[name, run] : cases) {
            SCOPED_TRACE(img.name + ": " + name);
            run(img, clean);
        }
    }
}

} // namespace
