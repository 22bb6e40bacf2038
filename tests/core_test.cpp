// SPDX-License-Identifier: MIT
// Memory query, initialisation, the byte source and the header, colour table and padding readers.
#include "bmp_builder.h"
#include "bmpdec.h"
#include "decoder_state.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using bmptest::Bmp;
using bmptest::Bytes;
using bmptest::Delivery;
using bmptest::Event;
using bmptest::Stream;
using bmptest::hex;
using bmptest::le16;
using bmptest::le32;

// Drives the decoder's two entry points and its low-level readers against in-memory BMP files and
// compares results, context fields and recorded callbacks with expected values. A fixture is
// described with Bmp, served by a Stream that hands out bytes in pieces set by Delivery, and then
// passes through query, block allocation and init in that order. That order matters because init
// works on the block table the query filled and on the memory attached afterwards. Tests of the
// readers skip both calls and put a state of their own behind the context. Preset marker values in
// context fields, blocks and destinations show which of them a call left alone.
constexpr int32_t kInt32Max = 2147483647;

// The defaults allow the largest 16-bit limits with scaling off, so a test that passes only a file
// sees no effect from the scale rule.
std::unique_ptr<Stream> stream(Bytes file, Delivery d = Delivery::whole(), uint16_t max_w = 65535,
                               uint16_t max_h = 65535, int32_t scale_enable = 0) {
    auto s = std::make_unique<Stream>(std::move(file), std::move(d));
    s->ctx.max_width = max_w;
    s->ctx.max_height = max_h;
    s->ctx.scale_enable = scale_enable;
    return s;
}

// Query, attach blocks, init; stops at the first failure and returns its code.
int32_t query_and_init(Stream &s, uint8_t fill = 0) {
    // No rewind is needed between the two calls, because a successful query ends by seeking back
    // to offset 0, where init starts reading the headers again.
    const int32_t q = BMP_query_dec_mem(&s.ctx);
    if (q != BMP_OK) return q;
    // The fill byte is what the blocks contain before init; a nonzero fill shows up wherever init
    // fails to write.
    s.allocate_blocks(fill);
    return BMP_decoder_init(&s.ctx);
}

// Leaves out entry 0, whose size is that of the decoder state and so depends on the target. The
// limit of 5 keeps a wrong count from running past the block array, and a count of 1 or less gives
// an empty list.
std::vector<int32_t> listed_sizes(const BMP_decoder_ctx &ctx) {
    std::vector<int32_t> out;
    for (int i = 1; i < ctx.num_mem_blocks && i < 5; ++i) out.push_back(ctx.mem_blocks[i].size);
    return out;
}

// Joins the recorded seeks in call order into one string, such as "SET 0, CUR 5", so that a single
// comparison covers their number, origin, offset and order.
std::string seeks_text(const Stream &s) {
    std::string out;
    for (const Event &e : s.seeks())
        out += (out.empty() ? "" : ", ") + std::string(e.origin == BMP_SEEK_SET ? "SET " : "CUR ") +
               std::to_string(e.offset);
    return out;
}

// ---- The builder itself: every fixture depends on it ---------------------------------------------

TEST(Builder, LaysOutHeadersPaletteAndPaddedRows) {
    // The negative height marks rows stored top first, and the two rows of one byte each make
    // padding necessary: 14 + 40 header bytes, 8 for two palette entries and 8 for the rows give a
    // file of 70 bytes with its pixels at 62.
    const Bytes file =
        Bmp{}.size(1, -2).bits(8).palette({0x302010, 0x605040}).rows({{0x01}, {0x00}});
    // Written out field by field without using the builder, so an error in the builder cannot
    // cancel itself out. The height -2 appears as 0xFFFFFFFE.
    const Bytes expected = bmptest::cat({
        {'B', 'M'},
        le32(14 + 40 + 8 + 8),
        {0, 0, 0, 0},
        le32(14 + 40 + 8), // file header
        le32(40),
        le32(1),
        le32(0xFFFFFFFE),
        le16(1),
        le16(8),
        le32(0), // info header
        le32(0),
        le32(0),
        le32(0),
        le32(0),
        le32(0),
        {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x00}, // colour table, blue first
        {0x01, 0, 0, 0, 0x00, 0, 0, 0},                   // two rows padded to 4 bytes
    });
    EXPECT_EQ(hex(file), hex(expected));
}

// ---- Memory table ----------------------------------------------------------------------------

struct TableCase {
    const char *what;
    Bmp bmp;
    // Limits on the output; they change the listed sizes only when scale_enable is set, as the
    // 5000-wide case with a limit of 320 shows.
    uint16_t max_w, max_h;
    int32_t scale_enable;
    std::vector<int32_t> sizes; // entries 1 .. n-1
};

// Runs the query for each kind of image, checks the sizes and the untouched remainder of the
// table, then lets init use the blocks to confirm that each one ends up in the role the header
// gives it.
TEST(MemoryQuery, ListsTheBlocksEachKindOfImageNeeds) {
    // Planes take 12 bytes per output column, a run-length row one byte per source column, and a
    // colour table 3 bytes for each of 2^depth entries. For 1000 x 700 into 320 x 240 the factors
    // are 4 and 3, the larger wins, and 1000 / 4 = 250 columns need 3000 bytes, while the
    // run-length row stays at 1000.
    const TableCase cases[] = {
        // clang-format off
        {"24-bit: state and planes", Bmp{}.size(10, 3).bits(24), 65535, 65535, 0, {120}},
        {"32-bit: state and planes", Bmp{}.size(10, 3).bits(32), 65535, 65535, 0, {120}},
        {"16-bit 5-5-5: no extra block", Bmp{}.size(10, 3).bits(16), 65535, 65535, 0, {120}},
        {"16-bit bit fields: a 16-byte block", Bmp{}.size(10, 3).bits(16).compression(3), 65535, 65535, 0, {120, 16}},
        {"1-bit: a 6-byte colour table", Bmp{}.size(10, 3).bits(1), 65535, 65535, 0, {120, 6}},
        {"4-bit: a 48-byte colour table", Bmp{}.size(10, 3).bits(4), 65535, 65535, 0, {120, 48}},
        {"8-bit: a 768-byte colour table", Bmp{}.size(10, 3).bits(8), 65535, 65535, 0, {120, 768}},
        {"8-bit with bit fields: colour table, no 16-byte block", Bmp{}.size(10, 3).bits(8).compression(3), 65535, 65535, 0, {120, 768}},
        {"8-bit run-length: four entries", Bmp{}.size(10, 3).bits(8).compression(1), 65535, 65535, 0, {120, 10, 768}},
        {"4-bit run-length: row buffer and 48-byte table", Bmp{}.size(10, 3).bits(4).compression(2), 65535, 65535, 0, {120, 10, 48}},
        {"8-bit with 4-bit codes", Bmp{}.size(10, 3).bits(8).compression(2), 65535, 65535, 0, {120, 10, 768}},
        {"planes 0: depth 0 and a 3-byte colour table", Bmp{}.size(10, 3).bits(24).planes(0), 65535, 65535, 0, {120, 3}},
        {"scale 4 shrinks the planes", Bmp{}.size(1000, 700).bits(8).compression(1), 320, 240, 1, {3000, 1000, 768}},
        {"no scaling: 5000 wide gives 60000 bytes", Bmp{}.size(5000, 5000).bits(24), 320, 240, 0, {60000}},
        {"scale 10 on width 1 lists planes of size 0", Bmp{}.size(1, 1000).bits(24), 100, 100, 1, {0}},
        {"negative height counts by magnitude", Bmp{}.size(1000, -700).bits(24), 320, 240, 1, {3000}},
        {"core header: 1-bit", Bmp{}.header_size(12).size(7, 2).bits(1), 65535, 65535, 0, {84, 6}},
        // clang-format on
    };
    // Holds -1 until the first case sets it, after which later cases must list the same size. Its
    // address also serves as a recognisable non-null base in the sentinel below.
    int32_t state_size = -1;
    for (const TableCase &c : cases) {
        SCOPED_TRACE(c.what);
        auto s = stream(c.bmp, Delivery::fixed(3), c.max_w, c.max_h, c.scale_enable);
        const BMP_mem_block sentinel{-7, -7, -7, &state_size};
        // All five entries are marked beforehand, so the loop over the unused tail can tell an
        // entry the query skipped from one it wrote.
        for (BMP_mem_block &b : s->ctx.mem_blocks) b = sentinel;
        ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
        // The listed sizes omit the state entry, hence the added 1. This has to be fatal, since
        // the loops below use the count as an index limit.
        ASSERT_EQ(s->ctx.num_mem_blocks, static_cast<int32_t>(c.sizes.size() + 1));
        // Entries beyond the state are compared as a whole list, so a block of the right size in
        // the wrong place also fails.
        EXPECT_EQ(listed_sizes(s->ctx), c.sizes);
        // Entry 0 holds the decoder state; its size does not depend on the image.
        EXPECT_GE(s->ctx.mem_blocks[0].size, static_cast<int32_t>(sizeof(BMP_decoder_state)));
        if (state_size < 0) state_size = s->ctx.mem_blocks[0].size;
        EXPECT_EQ(s->ctx.mem_blocks[0].size, state_size);
        // The query only describes the memory: bases are null until the caller attaches blocks,
        // which replaces the sentinel pointer in the listed entries.
        for (int i = 0; i < s->ctx.num_mem_blocks; ++i) {
            EXPECT_EQ(s->ctx.mem_blocks[i].attr_a, 0);
            EXPECT_EQ(s->ctx.mem_blocks[i].attr_b, 2);
            EXPECT_EQ(s->ctx.mem_blocks[i].base, nullptr);
        }
        for (int i = s->ctx.num_mem_blocks; i < 5; ++i) {
            EXPECT_EQ(s->ctx.mem_blocks[i].size, -7) << "entry " << i << " was written";
            EXPECT_EQ(s->ctx.mem_blocks[i].base, &state_size);
        }
        // The query ends back at the start and reads nothing past the headers.
        EXPECT_EQ(seeks_text(*s), "SET 0");
        // Stops the test before back() is called on an empty event list.
        ASSERT_GE(s->calls(), 1);
        // A seek as the last event means no data was requested after the return to the start.
        EXPECT_EQ(s->events.back().kind, Event::Seek);

        // The header's role of each entry is the block init keeps that in.
        s->allocate_blocks();
        ASSERT_EQ(BMP_decoder_init(&s->ctx), BMP_OK);
        const BMP_decoder_state &st = *s->state();
        // Translates a role into the pointer init stored for it, so the loop below can compare
        // that pointer with the base of the table entry.
        const auto kept_in = [&st](int32_t role) -> const void * {
            switch (role) {
            case BMP_BLOCK_STATE: return &st;
            case BMP_BLOCK_PLANES: return st.accum;
            case BMP_BLOCK_RLE_ROW: return st.rle_row;
            case BMP_BLOCK_COLOUR_TABLE: return st.palette;
            default: return nullptr; // the masks go into the state; their block stays unused
            }
        };
        // Goes one step past the last entry on purpose: the role at index num_mem_blocks must be
        // BMP_BLOCK_NONE, which shows that the role function and the query agree on the count.
        for (int i = 0; i <= s->ctx.num_mem_blocks; ++i) {
            // The depth comes from the state and not from the header's bit count. They differ for
            // planes 0, where 24 bits times 0 planes gives depth 0 and entry 2 is a colour table
            // of one entry.
            const int32_t role = BMP_block_role(st.bits_per_pixel, s->ctx.compression, i);
            SCOPED_TRACE("entry " + std::to_string(i) + ", role " + std::to_string(role));
            if (i == s->ctx.num_mem_blocks) EXPECT_EQ(role, BMP_BLOCK_NONE);
            else if (role == BMP_BLOCK_MASKS)
                EXPECT_EQ(s->ctx.mem_blocks[i].size, 16);
            else
                EXPECT_EQ(kept_in(role), s->ctx.mem_blocks[i].base);
        }
    }
}

// One-byte deliveries turn the number of data requests into the number of bytes consumed, so a
// request that went on into the palette would show up in the count.
TEST(MemoryQuery, ReadsOnlyTheHeadersThenSeeksToZeroAndLeavesStateNull) {
    auto s = stream(
        Bmp{}.size(4, 4).bits(8).palette(std::vector<uint32_t>(256, 0x123456)).rows({{1, 2, 3, 4}}),
        Delivery::fixed(1));
    // bytes_read is a running total that the query adds to without resetting: 1000 + 14 + 40 =
    // 1054. The three fields after it hold odd values to show that the query publishes no
    // geometry.
    s->ctx.bytes_read = 1000;
    s->ctx.image_width = 11;
    s->ctx.out_height = 12;
    s->ctx.rows_decoded = 13;
    ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
    EXPECT_EQ(s->data_calls(), 54);
    EXPECT_EQ(seeks_text(*s), "SET 0");
    EXPECT_EQ(s->ctx.bytes_read, 1054);
    // The state pointer is set up by init; after the query alone there is no memory to point at.
    EXPECT_EQ(s->ctx.state, nullptr);
    EXPECT_EQ(s->ctx.image_width, 11);
    EXPECT_EQ(s->ctx.out_height, 12);
    EXPECT_EQ(s->ctx.rows_decoded, 13);
}

// The table is filled before the seek back to the start, so a failing seek returns the host's own
// code while the sizes are already in place: 4 columns x 12 bytes = 48.
TEST(MemoryQuery, FinalSeekFailureComesBackWithTheTableFilled) {
    auto s = stream(Bmp{}.size(4, 4).bits(24));
    s->seek_fail_code = 9;
    EXPECT_EQ(BMP_query_dec_mem(&s->ctx), 9);
    EXPECT_EQ(s->ctx.num_mem_blocks, 2);
    EXPECT_EQ(s->ctx.mem_blocks[1].size, 48);
}

// ---- Header tests, at the query and at init ----------------------------------------------------

struct HeaderCase {
    // Printed with a failing case; where two tests could refuse the same header, the text tells
    // which of them is expected to win.
    const char *what;
    Bmp bmp;
    int32_t code;
    // Defaults let most rows name only a file and a code; rows that test the scale factor give
    // their own limits and turn scaling on.
    uint16_t max_w = 65535, max_h = 65535;
    int32_t scale_enable = 0;
};

// Built on first use and shared by the query test and the init test, so both judge the same
// headers by the same codes.
const std::vector<HeaderCase> &header_cases() {
    // Rows with two faults pin the order: depth above 32 before compression, compression before
    // width, the extension words before width, width before height, height before an unsupported
    // depth, and that before the run-length test. 65535 planes x 65535 bits wraps to -131071 as a
    // signed 32-bit value, so it passes the upper limit and is refused later. A scale factor may
    // be at most 2901: 63822 / 22 is exactly that, while 65535 / 22 rounds up to 2979.
    static const std::vector<HeaderCase> cases = {
        // clang-format off
        {"not BM", Bmp{}.signature(0x4D41), BMP_ERR_NOT_BMP},
        {"BM byte-swapped", Bmp{}.signature(0x424D), BMP_ERR_NOT_BMP},
        {"compression 4", Bmp{}.compression(4), BMP_ERR_COMPRESSION},
        {"compression 2^32-1", Bmp{}.compression(0xFFFFFFFF), BMP_ERR_COMPRESSION},
        {"compression before width", Bmp{}.compression(7).size(0, 1), BMP_ERR_COMPRESSION},
        {"depth 48 before everything", Bmp{}.planes(2).bits(24).compression(9).size(0, 0), BMP_ERR_DEPTH_TOO_LARGE},
        {"bit count 33", Bmp{}.bits(33), BMP_ERR_DEPTH_TOO_LARGE},
        {"bit count 65535", Bmp{}.bits(65535), BMP_ERR_DEPTH_TOO_LARGE},
        {"planes 65535 x 24 bits", Bmp{}.planes(65535).bits(24), BMP_ERR_DEPTH_TOO_LARGE},
        {"planes x bits wraps negative, fails later", Bmp{}.planes(65535).bits(65535), BMP_ERR_BAD_DEPTH},
        {"ext16[2] set", Bmp{}.header_size(124).field(60, {0, 1}), BMP_ERR_EXT_WORD},
        {"ext32[2] set", Bmp{}.header_size(124).field(75, {0x80}), BMP_ERR_EXT_LONG},
        // The pixel data starts right after the header with the bytes 01 00.
        {"ext16[2] beyond a 60-byte header is not read", Bmp{}.header_size(60).rows({{1, 0, 5, 6}}), BMP_OK},
        {"ext16[2] before ext32[2] and width", Bmp{}.header_size(64).field(61, {1}).field(72, {1}).size(0, 1), BMP_ERR_EXT_WORD},
        {"other extension fields are ignored", Bmp{}.header_size(80).field(56, {1, 1, 1, 1}).field(62, {1, 1, 1, 1, 1, 1, 1, 1, 1}).field(76, {1, 1, 1, 1}), BMP_OK},
        {"width 0", Bmp{}.size(0, 1), BMP_ERR_WIDTH},
        {"width -1", Bmp{}.size(-1, 1), BMP_ERR_WIDTH},
        {"width 65536", Bmp{}.size(65536, 1), BMP_ERR_WIDTH},
        {"width 65535", Bmp{}.size(65535, 1), BMP_OK},
        {"width INT32_MIN", Bmp{}.size(INT32_MIN, 1), BMP_ERR_WIDTH},
        {"width INT32_MAX, scaled to 1 x 1", Bmp{}.size(INT32_MAX, 1), BMP_ERR_WIDTH, 1, 1, 1},
        {"width 0 before planes 2", Bmp{}.planes(2).bits(8).size(0, 1), BMP_ERR_WIDTH},
        {"height 0", Bmp{}.size(1, 0), BMP_ERR_HEIGHT},
        {"height 0 before bit count 12", Bmp{}.bits(12).size(1, 0), BMP_ERR_HEIGHT},
        {"height 32768", Bmp{}.size(1, 32768), BMP_ERR_HEIGHT},
        {"height -32769", Bmp{}.size(1, -32769), BMP_ERR_HEIGHT},
        {"height 32767", Bmp{}.size(1, 32767), BMP_OK},
        {"height -32768", Bmp{}.size(1, -32768), BMP_OK},
        {"height INT32_MIN", Bmp{}.size(1, INT32_MIN), BMP_ERR_HEIGHT},
        {"height INT32_MAX, where the scale's ceiling would overflow", Bmp{}.size(1, INT32_MAX), BMP_ERR_HEIGHT, 1, 65535, 1},
        {"planes 2", Bmp{}.planes(2).bits(8), BMP_ERR_BAD_DEPTH},
        {"bit count 12", Bmp{}.bits(12), BMP_ERR_BAD_DEPTH},
        {"bit count 2", Bmp{}.bits(2), BMP_ERR_BAD_DEPTH},
        {"bit count 0", Bmp{}.bits(0), BMP_ERR_BAD_DEPTH},
        {"planes 0 passes", Bmp{}.planes(0).bits(24), BMP_OK},
        {"8-bit codes need depth 8: 4 bits", Bmp{}.bits(4).compression(1), BMP_ERR_COMPRESSION},
        {"8-bit codes need depth 8: 16 bits", Bmp{}.bits(16).compression(1), BMP_ERR_COMPRESSION},
        {"8-bit codes need depth 8: 24 bits", Bmp{}.bits(24).compression(1), BMP_ERR_COMPRESSION},
        {"8-bit codes need depth 8: planes 0", Bmp{}.bits(8).planes(0).compression(1), BMP_ERR_COMPRESSION},
        {"4-bit codes at depth 1", Bmp{}.bits(1).compression(2), BMP_ERR_COMPRESSION},
        {"4-bit codes at depth 32", Bmp{}.bits(32).compression(2), BMP_ERR_COMPRESSION},
        {"4-bit codes at depth 24", Bmp{}.bits(24).compression(2), BMP_ERR_COMPRESSION},
        {"run-length test after the depth tests", Bmp{}.bits(12).compression(1), BMP_ERR_BAD_DEPTH},
        {"4-bit codes at depth 4", Bmp{}.bits(4).compression(2), BMP_OK},
        {"4-bit codes at depth 8", Bmp{}.bits(8).compression(2), BMP_OK},
        {"8-bit codes at depth 8", Bmp{}.bits(8).compression(1), BMP_OK},
        {"32-bit with bit fields passes", Bmp{}.bits(32).compression(3), BMP_OK},
        {"scale 2979 horizontally", Bmp{}.size(65535, 1), BMP_ERR_WIDTH, 22, 65535, 1},
        {"scale too big both ways: width wins", Bmp{}.size(65535, 32767), BMP_ERR_WIDTH, 22, 11, 1},
        {"scale 2902 horizontally at maximum 1", Bmp{}.size(2902, 1), BMP_ERR_WIDTH, 1, 1, 1},
        {"2902 x -2902: the horizontal factor decides", Bmp{}.size(2902, -2902), BMP_ERR_WIDTH, 1, 1, 1},
        {"scale 2902 vertically at maximum 1", Bmp{}.size(1, 2902), BMP_ERR_HEIGHT, 1, 1, 1},
        {"2901 wide at maximum 1", Bmp{}.size(2901, 1), BMP_OK, 1, 1, 1},
        {"5800 wide at maximum 2 is factor 2900", Bmp{}.size(5800, 1), BMP_OK, 2, 1, 1},
        {"scale 2979 vertically", Bmp{}.size(1, 32767), BMP_ERR_HEIGHT, 65535, 11, 1},
        {"scale exactly 2901", Bmp{}.size(2901 * 22, 1), BMP_OK, 22, 65535, 1},
        {"large factor ignored without scaling", Bmp{}.size(65535, 32767), BMP_OK, 22, 11, 0},
        {"core header: width FFFF is -1", Bmp{}.header_size(12).size(-1, 1), BMP_ERR_WIDTH},
        {"core header: negative height", Bmp{}.header_size(12).size(5, -3), BMP_OK},
        // clang-format on
    };
    return cases;
}

// Each header is judged under three delivery patterns, because the code must not depend on where a
// buffer happens to end inside a field.
TEST(HeaderTests, QueryReturnsTheFirstFailingTestsCode) {
    for (const HeaderCase &c : header_cases()) {
        for (Delivery d : {Delivery::whole(), Delivery::fixed(1), Delivery::fixed(5)}) {
            SCOPED_TRACE(std::string(c.what) + ", " + d.name());
            auto s = stream(c.bmp, d, c.max_w, c.max_h, c.scale_enable);
            // An impossible count and size, so any write to the table by a refused query is
            // visible.
            s->ctx.num_mem_blocks = -3;
            s->ctx.mem_blocks[1].size = -3;
            EXPECT_EQ(BMP_query_dec_mem(&s->ctx), c.code);
            if (c.code != BMP_OK) {
                EXPECT_EQ(s->ctx.num_mem_blocks, -3)
                    << "a refused header must leave the table alone";
                EXPECT_EQ(s->ctx.mem_blocks[1].size, -3);
                // Seeks relative to the current position are still allowed here, since skipping
                // the tail of a long info header can cause one before the header is judged.
                for (const Event &e : s->seeks())
                    EXPECT_NE(e.origin, BMP_SEEK_SET) << "no seek back to the start";
            }
        }
    }
}

// Init parses the headers again and must not rely on what the query concluded about the stream.
TEST(HeaderTests, InitMakesTheSameTestsOnTheStreamItReads) {
    // The query saw a good file; init then reads another one and must judge it itself.
    for (const HeaderCase &c : header_cases()) {
        // Accepted headers are left out because the blocks are allocated for a 1 x 1 image; one
        // 65535 wide, for example, would be refused for its block size instead.
        if (c.code == BMP_OK) continue;
        SCOPED_TRACE(c.what);
        auto s =
            stream(Bmp{}.size(1, 1).bits(24), Delivery::fixed(3), c.max_w, c.max_h, c.scale_enable);
        // A 1 x 1 image has scale factor 1 under each pair of limits in the table, so the query
        // succeeds even with the limits of the case to come.
        ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
        s->allocate_blocks();
        s->data = c.bmp.build();
        // The data was exchanged behind the decoder's back, so the stream has to stand at the
        // start of the new bytes before init reads.
        s->rewind();
        EXPECT_EQ(BMP_decoder_init(&s->ctx), c.code);
    }
}

// With one byte per delivery, 14 requests mean the signature is judged after the whole file header
// but before the first byte of the info header.
TEST(HeaderTests, NotBmpStopsAfterTheFourteenByteFileHeader) {
    auto s = stream(Bmp{}.signature(0x0000), Delivery::fixed(1));
    EXPECT_EQ(BMP_query_dec_mem(&s->ctx), BMP_ERR_NOT_BMP);
    EXPECT_EQ(s->data_calls(), 14);
    EXPECT_EQ(s->seek_calls(), 0);
}

// ---- Caller obligations ----------------------------------------------------------------------

TEST(BadCall, QueryRefusesBrokenRecordsWithoutCallingBack) {
    // The null context is tested on its own, as the cases below each need a record to spoil.
    EXPECT_EQ(BMP_query_dec_mem(nullptr), BMP_ERR_BAD_CALL);
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*spoil)(BMP_decoder_ctx &);
    } cases[] = {
        // clang-format off
        {"no data callback", [](BMP_decoder_ctx &c) { c.req_data_cb = nullptr; }},
        {"no seek callback", [](BMP_decoder_ctx &c) { c.seek_cb = nullptr; }},
        {"max_width 0", [](BMP_decoder_ctx &c) { c.max_width = 0; }},
        {"max_height 0", [](BMP_decoder_ctx &c) { c.max_height = 0; }},
        {"max 0 also without scaling", [](BMP_decoder_ctx &c) { c.scale_enable = 0; c.max_width = 0; c.max_height = 0; }},
        // clang-format on
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto s = stream(Bmp{}.size(2, 2));
        // The record is spoiled after stream() has set the limits, which would otherwise overwrite
        // the zeros.
        c.spoil(s->ctx);
        s->ctx.num_mem_blocks = -3;
        EXPECT_EQ(BMP_query_dec_mem(&s->ctx), BMP_ERR_BAD_CALL);
        // Arguments are checked before any callback runs, so a refused call leaves the stream
        // where it was.
        EXPECT_EQ(s->calls(), 0);
        EXPECT_EQ(s->ctx.num_mem_blocks, -3);
    }
}

// Starts each case from a valid query with all blocks attached and breaks one or two things. Rows
// with two faults fix which code comes first: the count test precedes the null-base test, and a
// null base precedes the size test.
TEST(BadCall, InitRefusesBrokenRecordsInItsDocumentedOrder) {
    EXPECT_EQ(BMP_decoder_init(nullptr), BMP_ERR_BAD_CALL);
    struct Case {
        const char *what;
        void (*spoil)(BMP_decoder_ctx &);
        int32_t code;
        // True where the fault is visible in the record alone. The other refusals need the image's
        // dimensions or depth, so init has to read the headers first.
        bool before_reading = false;
    } cases[] = {
        // clang-format off
        {"no data callback", [](BMP_decoder_ctx &c) { c.req_data_cb = nullptr; c.mem_blocks[0].base = nullptr; }, BMP_ERR_BAD_CALL, true},
        {"no seek callback", [](BMP_decoder_ctx &c) { c.seek_cb = nullptr; }, BMP_ERR_BAD_CALL, true},
        {"max_width 0", [](BMP_decoder_ctx &c) { c.max_width = 0; }, BMP_ERR_BAD_CALL, true},
        {"max_height 0", [](BMP_decoder_ctx &c) { c.max_height = 0; }, BMP_ERR_BAD_CALL, true},
        {"block count 1, before the null-base test", [](BMP_decoder_ctx &c) { c.num_mem_blocks = 1; c.mem_blocks[0].base = nullptr; }, BMP_ERR_BAD_CALL, true},
        {"block count 5", [](BMP_decoder_ctx &c) { c.num_mem_blocks = 5; }, BMP_ERR_BAD_CALL, true},
        {"block count 0", [](BMP_decoder_ctx &c) { c.num_mem_blocks = 0; }, BMP_ERR_BAD_CALL, true},
        {"null base of the colour table", [](BMP_decoder_ctx &c) { c.mem_blocks[3].base = nullptr; }, BMP_ERR_MEM_MISSING, true},
        {"null base wins over a short state entry", [](BMP_decoder_ctx &c) { c.mem_blocks[0].size = 4; c.mem_blocks[2].base = nullptr; }, BMP_ERR_MEM_MISSING, true},
        {"state entry smaller than the state", [](BMP_decoder_ctx &c) { c.mem_blocks[0].size = 4; }, BMP_ERR_BAD_CALL, true},
        {"planes entry one byte short", [](BMP_decoder_ctx &c) { c.mem_blocks[1].size -= 1; }, BMP_ERR_BAD_CALL},
        {"colour table entry one byte short", [](BMP_decoder_ctx &c) { c.mem_blocks[3].size -= 1; }, BMP_ERR_BAD_CALL},
        {"count changed since the query", [](BMP_decoder_ctx &c) { c.num_mem_blocks = 3; }, BMP_ERR_BAD_CALL},
        {"larger blocks than listed are fine", [](BMP_decoder_ctx &c) { c.mem_blocks[1].size += 100; }, BMP_OK},
        // clang-format on
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An 8-bit run-length image uses all four entries.
        auto s =
            stream(Bmp{}.size(20, 2).bits(8).compression(1).pixels({0, 1}), Delivery::fixed(7));
        ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
        ASSERT_EQ(s->ctx.num_mem_blocks, 4);
        // The planes are allocated with 100 bytes more than needed and the listed size is then put
        // back. When the last case adds 100 again, the entry describes memory that really exists.
        s->ctx.mem_blocks[1].size += 100; // room for the "larger" case
        s->allocate_blocks();
        s->ctx.mem_blocks[1].size -= 100;
        // Drops the callbacks made by the query, so the count checked below belongs to init alone.
        s->events.clear();
        // Done after allocation so that the spoiled bases and sizes are what init sees.
        c.spoil(s->ctx);
        const int32_t r = BMP_decoder_init(&s->ctx);
        EXPECT_EQ(r, c.code);
        if (c.before_reading) {
            EXPECT_EQ(s->calls(), 0) << "refused before any callback";
        }
    }
}

// The callbacks and limits are valid here, so the refusal comes from the block table that no query
// has filled, and it comes before any callback.
TEST(BadCall, InitWithoutAQueryIsRefused) {
    auto s = stream(Bmp{}.size(2, 2));
    EXPECT_EQ(BMP_decoder_init(&s->ctx), BMP_ERR_BAD_CALL);
    EXPECT_EQ(s->calls(), 0);
}

// Init works out the sizes again from the current settings and compares them with the listed
// blocks. At scale 4 there are 20 / 4 = 5 columns and 60 bytes; unscaled, 20 columns need 240.
TEST(BadCall, InitWithSettingsChangedSinceTheQueryIsRefused) {
    auto s =
        stream(Bmp{}.size(20, 2).bits(24), Delivery::whole(), 5, 65535, 1); // scale 4: 60 bytes
    ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
    ASSERT_EQ(s->ctx.mem_blocks[1].size, 60);
    s->allocate_blocks();
    s->rewind();
    s->ctx.scale_enable = 0; // now 240 bytes of planes
    EXPECT_EQ(BMP_decoder_init(&s->ctx), BMP_ERR_BAD_CALL);
}

// Valid headers are not enough for init: the image must also fit the blocks that were listed.
// Without this comparison the wider image would write past planes allocated for 4 columns.
TEST(BadCall, InitWithAnotherImageThanQueriedIsRefused) {
    auto s = stream(Bmp{}.size(4, 2).bits(24));
    ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
    s->allocate_blocks();
    s->data = Bmp{}.size(40, 2).bits(24).build(); // planes now need 480 bytes, 48 listed
    s->rewind();
    EXPECT_EQ(BMP_decoder_init(&s->ctx), BMP_ERR_BAD_CALL);
}

// ---- Initialisation ----------------------------------------------------------------------------

struct GeometryCase {
    // A negative height means rows stored top first; only its magnitude enters the scale rule.
    int32_t w, h;
    uint16_t max_w, max_h;
    int32_t scale_enable;
    // The expected factor is the larger of the two rounded-up quotients, while the output sizes
    // below are rounded down and so may be 0.
    int32_t scale;
    uint16_t out_w, out_h;
};

// Checks what init publishes in the context and keeps in the state, under limits that make width,
// height or neither decide the factor.
TEST(Init, PublishesGeometryByTheScaleRule) {
    // For 641 x 480 into 640 x 480 one extra column raises the factor to 2, and 641 / 2 gives 320
    // columns. For 321 x 1 the factor is also 2, so the output height is 1 / 2 = 0; init still
    // accepts the image.
    const GeometryCase cases[] = {
        {1000, 700, 320, 240, 1, 4, 250, 175}, {1000, -700, 320, 240, 1, 4, 250, 175},
        {640, 480, 640, 480, 1, 1, 640, 480},  {641, 480, 640, 480, 1, 2, 320, 240},
        {100, 100, 320, 240, 1, 1, 100, 100},  {1000, 700, 320, 240, 0, 1, 1000, 700},
        {321, 1, 320, 240, 1, 2, 160, 0},      {640, -480, 640, 240, 1, 2, 320, 240},
        {1, 1000, 100, 100, 1, 10, 0, 100},    {7, 7, 3, 100, 1, 3, 2, 2},
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " max " +
                     std::to_string(c.max_w) + "x" + std::to_string(c.max_h) + " scale_enable " +
                     std::to_string(c.scale_enable));
        auto s = stream(Bmp{}.size(c.w, c.h).bits(32).file_size(0x12345678), Delivery::fixed(4096),
                        c.max_w, c.max_h, c.scale_enable);
        // A context can be used for one image after another, so init has to reset the row count
        // itself.
        s->ctx.rows_decoded = 99; // from an earlier image
        ASSERT_EQ(query_and_init(*s), BMP_OK);
        EXPECT_EQ(s->ctx.image_width, c.w);
        // The context keeps the sign of the height as the file has it. The state holds the
        // magnitude and a separate top_down flag, which the checks below confirm for -700 and
        // -480.
        EXPECT_EQ(s->ctx.image_height, c.h);
        EXPECT_EQ(s->ctx.out_width, c.out_w);
        EXPECT_EQ(s->ctx.out_height, c.out_h);
        EXPECT_EQ(s->ctx.bit_count, 32);
        EXPECT_EQ(s->ctx.compression, 0);
        EXPECT_EQ(s->ctx.file_size, 0x12345678u);
        EXPECT_EQ(s->ctx.info_a, 3);
        EXPECT_EQ(s->ctx.info_b, 3);
        EXPECT_EQ(s->ctx.rows_decoded, 0);
        ASSERT_NE(s->state(), nullptr);
        EXPECT_EQ(static_cast<void *>(s->state()), s->ctx.mem_blocks[0].base);
        EXPECT_EQ(s->state()->scale, c.scale);
        EXPECT_EQ(s->state()->top_down, c.h < 0 ? 1 : 0);
        EXPECT_EQ(s->state()->info_hdr.height, c.h < 0 ? -c.h : c.h);
        EXPECT_EQ(static_cast<void *>(s->state()->accum), s->ctx.mem_blocks[1].base);
        // Both are 0 because init has moved the stream to the pixel data; bytes buffered before
        // that seek no longer match the position.
        EXPECT_EQ(s->state()->in_len, 0u);
        EXPECT_EQ(s->state()->in_pos, 0u);
    }
}

// The scale rule's divisions over a spread of widths and limits (on ARMv6 they go through the
// library's own division helpers): the listed planes are 12 bytes per whole box.
TEST(MemoryQuery, PlaneSizesFollowTheScaleRuleForManyWidthsAndLimits) {
    // The limits mix 1, powers of two, values next to them and numbers with no such pattern, so
    // that exact and inexact quotients both occur.
    const uint16_t limits[] = {1, 2, 3, 7, 10, 22, 255, 256, 320, 1000, 4097, 65535};
    // Takes each width up to 64 and then growing steps, 64 to 170 for instance, which covers the
    // 16-bit range without running through all of it.
    for (uint32_t w = 1; w <= 65535; w += w < 64 ? 1 : 97 + w / 7) {
        for (uint16_t max_w : limits) {
            // Adding max_w - 1 rounds the quotient up: width 7 with limit 3 gives 9 / 3 = 3.
            const uint32_t scale = (w + max_w - 1) / max_w;
            // Larger factors are refused by the query, so there would be no size to compare.
            if (scale > 2901) continue;
            auto s = stream(Bmp{}.size(static_cast<int32_t>(w), 3).bits(24), Delivery::whole(),
                            max_w, 2, 1);
            // The fixed height of 3 against a limit of 2 forces a factor of at least 2, even when
            // the width fits as it is.
            const uint32_t expected_scale = std::max(scale, 2u); // height 3 over at most 2 rows
            ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK) << w << " / " << max_w;
            // Columns are rounded down after the factor was rounded up: width 7 at factor 3 leaves
            // 2 whole boxes and 24 bytes, and the last source column adds nothing.
            ASSERT_EQ(s->ctx.mem_blocks[1].size, static_cast<int32_t>(12 * (w / expected_scale)))
                << "width " << w << ", max width " << max_w;
        }
    }
}

// A firmware sizes static blocks from the header's bounds, knowing only the widest source image
// and the widest output row (max_width when it scales): every listed block must fit them, for
// every kind of image, on every target the suite runs on.
TEST(MemoryQuery, BuildTimeBoundsHoldEveryListedBlock) {
    // Queries a grid of image kinds, limits and dimensions and checks each listed size against the
    // macro for that entry.
    struct Kind {
        const char *what;
        uint16_t bits, planes;
        uint32_t compression;
    };
    const Kind kinds[] = {
        {"1-bit", 1, 1, 0},
        {"4-bit", 4, 1, 0},
        {"8-bit", 8, 1, 0},
        {"16-bit", 16, 1, 0},
        {"16-bit bit fields", 16, 1, 3},
        {"24-bit", 24, 1, 0},
        {"32-bit", 32, 1, 0},
        {"32-bit bit fields", 32, 1, 3},
        {"8-bit run-length", 8, 1, 1},
        {"4-bit run-length", 4, 1, 2},
        {"8-bit, 4-bit codes", 8, 1, 2},
        {"8-bit bit fields", 8, 1, 3},
        {"planes 0", 24, 0, 0},
    };
    struct Limit {
        uint16_t max_w, max_h;
        int32_t scale_enable;
    };
    // Covers a limit smaller than most widths, the smallest possible limit, a wider one, and
    // scaling off, where the output is as wide as the source.
    const Limit limits[] = {{320, 240, 1}, {1, 1, 1}, {800, 480, 1}, {320, 240, 0}};
    // Entry 2 can be a run-length row of one byte per source column or a colour table of up to 768
    // bytes, so the widths 767, 768 and 769 sit where the larger of the two changes.
    const int32_t widths[] = {1, 3, 255, 256, 767, 768, 769, 1000, 2900, 65535};
    const int32_t heights[] = {1, -7, 32767};
    // The bounds are constant expressions: a C array can be sized with them.
    static_assert(sizeof(char[BMPDEC_STATE_BYTES]) + sizeof(char[BMPDEC_PLANES_BYTES(320)]) +
                      sizeof(char[BMPDEC_BLOCK2_BYTES(161)]) + sizeof(char[BMPDEC_BLOCK3_BYTES]) >
                  0);
    int checked = 0;
    for (const Kind &k : kinds) {
        for (const Limit &l : limits) {
            for (const int32_t w : widths) {
                for (const int32_t h : heights) {
                    SCOPED_TRACE(std::string(k.what) + ", " + std::to_string(w) + " x " +
                                 std::to_string(h) + " into " + std::to_string(l.max_w) + " x " +
                                 std::to_string(l.max_h) + (l.scale_enable ? " scaled" : ""));
                    auto s = stream(
                        Bmp{}.size(w, h).bits(k.bits).planes(k.planes).compression(k.compression),
                        Delivery::whole(), l.max_w, l.max_h, l.scale_enable);
                    // With the 1 x 1 limit, a width of 65535 or a height of 32767 needs a factor
                    // above 2901 and has no table to check.
                    if (BMP_query_dec_mem(&s->ctx) != BMP_OK) continue; // a scale too large
                    // Without scaling the limits do not bound the row, so the planes must be sized
                    // from the source width.
                    const uint32_t out_w = l.scale_enable ? l.max_w : static_cast<uint32_t>(w);
                    const uint32_t src_w = static_cast<uint32_t>(w);
                    // Ordered like the table entries. The planes depend on the output width, but
                    // entry 2 on the source width, because run-length rows are kept before
                    // scaling.
                    const uint32_t bound[] = {BMPDEC_STATE_BYTES, BMPDEC_PLANES_BYTES(out_w),
                                              BMPDEC_BLOCK2_BYTES(src_w), BMPDEC_BLOCK3_BYTES};
                    // The bound array has four elements, so a larger count must stop the test
                    // before the loop reads beyond it.
                    ASSERT_LE(s->ctx.num_mem_blocks, 4);
                    for (int i = 0; i < s->ctx.num_mem_blocks; ++i) {
                        EXPECT_LE(static_cast<uint32_t>(s->ctx.mem_blocks[i].size), bound[i])
                            << "entry " << i;
                    }
                    // Counts the accepted combinations, so the test cannot pass merely because the
                    // queries were refused.
                    ++checked;
                }
            }
        }
    }
    // There are 13 kinds x 4 limits x 10 widths x 3 heights = 1560 combinations, which leaves
    // ample room for the refused ones.
    EXPECT_GT(checked, 300); // most combinations are images the decoder takes
}

// With planes 0 the effective depth is 8 x 0 = 0, and the decoder goes by that: one colour table
// entry and no row padding. The context still reports the 8 from the file.
TEST(Init, ReportsHeaderBitCountNotTheEffectiveDepth) {
    auto s = stream(Bmp{}.size(3, 1).bits(8).planes(0).compression(0).palette({0x0A0B0C}));
    ASSERT_EQ(query_and_init(*s, 0xA5), BMP_OK);
    EXPECT_EQ(s->ctx.bit_count, 8);
    EXPECT_EQ(s->state()->bits_per_pixel, 0);
    EXPECT_EQ(s->state()->row_padding, 0);
    ASSERT_EQ(s->ctx.num_mem_blocks, 3);
    // The single entry 0x0A0B0C is stored blue first, and the fill of 0xA5 shows that these bytes
    // were written by init.
    EXPECT_EQ(hex(Bytes(s->state()->palette, s->state()->palette + 3)), "0C 0B 0A");
}

// The gap puts the pixel data at 14 + 40 + 3 = 57, so a decoder that simply read on after the
// headers would start three bytes early.
TEST(Init, SeeksToTheDataOffsetAndEndsWithAnEmptyBuffer) {
    auto s = stream(Bmp{}.size(2, 1).bits(24).gap({9, 9, 9}).rows({{1, 2, 3, 4, 5, 6}}),
                    Delivery::fixed(5));
    ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
    s->allocate_blocks();
    ASSERT_EQ(BMP_decoder_init(&s->ctx), BMP_OK);
    EXPECT_EQ(seeks_text(*s), "SET 0, SET 57");
    // Init requests nothing after its last seek; the first data request at the new position is
    // left to decoding.
    EXPECT_EQ(s->events.back().kind, Event::Seek);
}

TEST(Init, SeekFailureComesBackUnchanged) {
    auto s = stream(Bmp{}.size(2, 1).bits(24));
    ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
    s->allocate_blocks();
    // Set only now, because the query ends with a seek too and would have failed first.
    s->seek_fail_code = 5;
    EXPECT_EQ(BMP_decoder_init(&s->ctx), 5);
}

// The file's offset is an unsigned 32-bit value, but one step carries at most 2^31 - 1. The first
// step is absolute and the rest relative: 0xFFFFFFFF becomes 2147483647 twice and then 1.
TEST(Init, HandsDataOffsetsBeyondInt32MaxOverInForwardSteps) {
    struct Case {
        uint32_t offset;
        const char *seeks;
    } cases[] = {
        {0x7FFFFFFFu, "SET 0, SET 2147483647"},
        {0x80000000u, "SET 0, SET 2147483647, CUR 1"},
        {0xFFFFFFFFu, "SET 0, SET 2147483647, CUR 2147483647, CUR 1"},
        {0xFFFFFFFEu, "SET 0, SET 2147483647, CUR 2147483647"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        auto s = stream(Bmp{}.size(2, 1).bits(24).data_offset(c.offset));
        ASSERT_EQ(query_and_init(*s), BMP_OK);
        EXPECT_EQ(seeks_text(*s), c.seeks);
        // A direct conversion of an offset from 0x80000000 upward to a signed 32-bit value would
        // come out negative; this check catches it.
        EXPECT_FALSE(s->saw_negative_seek);
        // Compares the stream's final position in 64 bits, which proves that the steps add up to
        // the full offset.
        EXPECT_EQ(s->pos, int64_t{c.offset});
    }
}

// Each case compares the complete block, so entries the file does not supply are checked as well.
// The long header form uses 4 bytes per entry and drops the fourth, the core form uses 3.
TEST(Init, ReadsTheColourTableIntoThreeByteEntries) {
    struct Case {
        const char *what;
        Bmp bmp;
        Bytes expected; // the whole colour table block
    } cases[] = {
        // clang-format off
        {"1-bit, long form: 4-byte entries, fourth byte skipped",
         Bmp{}.size(1, 1).bits(1).palette({0x302010, 0x605040}, 0xEE), {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}},
        {"1-bit, core form: 3-byte entries",
         Bmp{}.header_size(12).size(1, 1).bits(1).palette({0x302010, 0x605040}), {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}},
        {"4-bit with colors_used 2 still takes 16 entries, the rest from the pixel data",
         Bmp{}.size(2, 1).bits(4).colors_used(2).palette({0x030201, 0x060504})
             .pixels({0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24}),
         bmptest::cat({{1, 2, 3, 4, 5, 6, 0x11, 0x12, 0x13, 0x21, 0x22, 0x23}, Bytes(36, 0)})},
        {"data ending inside the table leaves the rest black",
         Bmp{}.size(1, 1).bits(4).palette({0x030201}).pixels({0x07, 0x08}),
         bmptest::cat({{1, 2, 3, 7, 8}, Bytes(43, 0)})},
        {"a header size ending inside red_mask moves the table two bytes on",
         Bmp{}.header_size(42).size(1, 1).bits(1).palette_raw({0xAA, 0xBB, 1, 2, 3, 0, 4, 5, 6, 0}),
         {1, 2, 3, 4, 5, 6}},
        {"a 108-byte header is skipped to its end",
         Bmp{}.header_size(108).size(1, 1).bits(1).palette({0x030201, 0x060504}), {1, 2, 3, 4, 5, 6}},
        // clang-format on
    };
    // The same table whatever the block held before init.
    for (const Case &c : cases) {
        // Two fills tell bytes that init cleared from bytes that happened to be zero already,
        // which matters for the cases where the data ends early.
        for (const uint8_t fill : {0x00, 0xA5})
            for (Delivery d : {Delivery::whole(), Delivery::fixed(1), Delivery::fixed(3)}) {
                SCOPED_TRACE(std::string(c.what) + ", " + d.name() + ", fill " +
                             std::to_string(fill));
                auto s = stream(c.bmp, d);
                ASSERT_EQ(query_and_init(*s, fill), BMP_OK);
                // In each of these cases the colour table is the last listed block. The size must
                // match before the comparison below reads that many bytes from it.
                ASSERT_EQ(static_cast<size_t>(s->ctx.mem_blocks[s->ctx.num_mem_blocks - 1].size),
                          c.expected.size());
                const uint8_t *p = s->state()->palette;
                ASSERT_EQ(static_cast<void *>(s->state()->palette),
                          s->ctx.mem_blocks[s->ctx.num_mem_blocks - 1].base);
                EXPECT_EQ(hex(Bytes(p, p + c.expected.size())), hex(c.expected));
            }
    }
}

// Masks in the header count if at least one of the three colour masks is nonzero; otherwise the 12
// bytes after the header are taken. Counting the bytes read tells the two sources apart even when
// the values alone would not.
TEST(Init, TakesBitFieldMasksFromTheHeaderOrFromTheBytesAfterIt) {
    struct Case {
        const char *what;
        Bmp bmp;
        uint32_t r, g, b;
        // Either 12, for three 4-byte masks read after the header, or 0 when the header supplied
        // them.
        int32_t mask_reads; // byte reads for the masks
    } cases[] = {
        // clang-format off
        {"40-byte header: the 12 bytes after it", Bmp{}.bits(16).compression(3).masks_after(0xF800, 0x07E0, 0x001F), 0xF800, 0x07E0, 0x001F, 12},
        {"56-byte header with zero masks: the bytes after it",
         Bmp{}.header_size(56).bits(16).compression(3).masks_after(0x7C00, 0x03E0, 0x001F), 0x7C00, 0x03E0, 0x001F, 12},
        {"alpha alone does not count", Bmp{}.header_size(56).bits(16).compression(3).alpha_mask(0xFF).masks_after(1, 2, 3), 1, 2, 3, 12},
        {"108-byte header holding masks: taken, nothing read",
         Bmp{}.header_size(108).bits(16).compression(3).masks(0x7C00, 0x03E0, 0x001F).masks_after(1, 2, 3), 0x7C00, 0x03E0, 0x001F, 0},
        {"one nonzero header mask is enough", Bmp{}.header_size(52).bits(16).compression(3).masks(0, 0, 0x1F).masks_after(1, 2, 3), 0, 0, 0x1F, 0},
        {"masks in a 40-byte header's place are not header masks",
         Bmp{}.header_size(40).bits(16).compression(3).masks(9, 9, 9).masks_after(0xF00, 0xF0, 0xF), 0xF00, 0xF0, 0xF, 12},
        // clang-format on
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto s = stream(c.bmp, Delivery::fixed(1));
        ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
        // The nonzero fill makes the check for zeros in the reserved block meaningful.
        s->allocate_blocks(0xA5);
        // Taken after the query, which reads the headers too and adds them to the same total.
        const int32_t before = s->ctx.bytes_read;
        ASSERT_EQ(BMP_decoder_init(&s->ctx), BMP_OK);
        // The block listed for bit-field images holds nothing, and nothing of the host's.
        ASSERT_EQ(s->ctx.num_mem_blocks, 3);
        const auto *reserved = static_cast<const uint8_t *>(s->ctx.mem_blocks[2].base);
        EXPECT_EQ(Bytes(reserved, reserved + 16), Bytes(16, 0));
        EXPECT_EQ(s->state()->mask_r, c.r);
        EXPECT_EQ(s->state()->mask_g, c.g);
        EXPECT_EQ(s->state()->mask_b, c.b);
        // Only the first 80 bytes of an info header are read; the rest is skipped and does not
        // count. For the 108-byte header this gives 14 + 80 = 94.
        const int32_t header_reads = 14 + std::min<int32_t>(s->state()->info_hdr.size, 80);
        EXPECT_EQ(s->ctx.bytes_read - before, header_reads + c.mask_reads);
    }
}

TEST(Init, CountsEveryByteReadOfTheHeadersAndTheColourTable) {
    // 14 + 40 header bytes, 256 entries of 3 read bytes (the fourth is skipped, not read).
    auto s = stream(Bmp{}.size(2, 2).bits(8).palette(std::vector<uint32_t>(256, 0x010203)),
                    Delivery::fixed(2));
    // A nonzero start shows that both calls add to the total: 5, then 54 for the query, then 54 +
    // 768 for init, which makes 881.
    s->ctx.bytes_read = 5;
    ASSERT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
    EXPECT_EQ(s->ctx.bytes_read, 5 + 54);
    s->allocate_blocks();
    ASSERT_EQ(BMP_decoder_init(&s->ctx), BMP_OK);
    EXPECT_EQ(s->ctx.bytes_read, 5 + 54 + 54 + 768);
}

// ---- The byte source and the readers, on a state of the test's own -----------------------------

// The readers need only the buffer state, so these tests give them a state without init.
struct Reader {
    // Declared before the stream and so destroyed after it, which keeps the state alive for as
    // long as the context points at it.
    std::unique_ptr<bmpdec::DecoderBlock> block = std::make_unique<bmpdec::DecoderBlock>();
    Stream s;
    explicit Reader(Bytes data, Delivery d = Delivery::whole()) : s(std::move(data), std::move(d)) {
        // The one link to the decoder that init would otherwise make; the readers find in_pos and
        // in_len through it.
        s.ctx.state = &block->state;
    }
    BMP_decoder_state &st() { return block->state; }
    BMP_decoder_ctx *ctx() { return &s.ctx; }
};

// Reads the five integer types in a row, with top bits set so that a wrong sign extension or byte
// order changes the value: 01 80 is 0x8001 unsigned, and FE FF FF FF is -2.
TEST(ByteSource, OneByteDeliveriesAssembleLittleEndianValues) {
    Reader r({0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0x01, 0x80, 0xFE, 0xFF, 0xFF, 0xFF, 0x80},
             Delivery::fixed(1));
    uint32_t u32 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    int8_t i8 = 0;
    ASSERT_EQ(iReadUINT32little(r.ctx(), &u32), BMP_OK);
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_EQ(r.s.data_calls(), 4);
    // in_pos equal to in_len means the one-byte buffer is used up, so the next read has to ask for
    // data.
    EXPECT_EQ(r.st().in_pos, 1u);
    EXPECT_EQ(r.st().in_len, 1u);
    ASSERT_EQ(iReadINT16little(r.ctx(), &i16), BMP_OK);
    EXPECT_EQ(i16, -1);
    ASSERT_EQ(iReadUINT16little(r.ctx(), &u16), BMP_OK);
    EXPECT_EQ(u16, 0x8001);
    ASSERT_EQ(iReadINT32little(r.ctx(), &i32), BMP_OK);
    EXPECT_EQ(i32, -2);
    ASSERT_EQ(iReadINT8little(r.ctx(), &i8), BMP_OK);
    EXPECT_EQ(i8, -128);
    EXPECT_EQ(r.s.ctx.bytes_read, 13);
    EXPECT_EQ(r.s.calls(), 13);
}

TEST(ByteSource, ValueStraddlingTwoBuffersReadsTheSame) {
    // The first delivery ends after 1, 2 or 3 bytes of the value and the second brings the rest,
    // hence exactly two requests.
    for (uint32_t first : {1u, 2u, 3u}) {
        SCOPED_TRACE(first);
        Reader r({0xDD, 0xCC, 0xBB, 0xAA}, Delivery::cycle({first, 10}));
        uint32_t v = 0;
        ASSERT_EQ(iReadUINT32little(r.ctx(), &v), BMP_OK);
        EXPECT_EQ(v, 0xAABBCCDDu);
        EXPECT_EQ(r.s.data_calls(), 2);
    }
}

// The value is handed over only when all its bytes have arrived. The third callback fails, so two
// bytes were counted and the destination keeps its old contents.
TEST(ByteSource, FailureInsideAValueKeepsTheDestinationAndCountsOnlyGoodReads) {
    Reader r({1, 2, 3, 4}, Delivery::fixed(1));
    r.s.fail_at = 3;
    r.s.fail_code = 77;
    uint32_t v = 0xCAFEBABE;
    EXPECT_EQ(iReadUINT32little(r.ctx(), &v), 77);
    EXPECT_EQ(v, 0xCAFEBABEu);
    EXPECT_EQ(r.s.ctx.bytes_read, 2);
    EXPECT_EQ(r.st().in_pos, 1u) << "a failed request leaves in_pos";
}

// The ended condition is in_len 0 together with a nonzero in_pos. Reads then succeed, leave the
// destination as it was and make no request, so callers must not take BMP_OK as proof that a byte
// arrived.
TEST(ByteSource, EndedStreamReadsSucceedWithoutAskingAgain) {
    Reader r({0x11, 0x22, 0x33});
    uint8_t b = 0;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(BMP_read_byte_header(r.ctx(), &b), BMP_OK);
    EXPECT_EQ(b, 0x33);
    b = 0x5A;
    ASSERT_EQ(BMP_read_byte_header(r.ctx(), &b), BMP_OK); // the host answers with no bytes
    EXPECT_EQ(b, 0x5A);
    EXPECT_EQ(r.st().in_len, 0u);
    EXPECT_EQ(r.st().in_pos, 3u);
    const int calls = r.s.calls();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(iReadUINT8little(r.ctx(), &b), BMP_OK);
    EXPECT_EQ(b, 0x5A);
    EXPECT_EQ(r.s.calls(), calls) << "an ended stream is not asked again";
    // Reads that delivered nothing count too: 3 with data, 1 that found the end and 5 after it.
    EXPECT_EQ(r.s.ctx.bytes_read, 9);
    ASSERT_EQ(BMP_skip_bytes(r.ctx(), 1000), BMP_OK);
    // In this condition a skip only moves in_pos, 3 + 1000, and the host is not asked to seek.
    EXPECT_EQ(r.st().in_pos, 1003u);
    EXPECT_EQ(r.s.seek_calls(), 0);
}

// With no byte ever delivered, in_pos stays 0 and the ended condition cannot be recognised, so
// each read asks the host again.
TEST(ByteSource, EmptyStreamAsksOnEveryRead) {
    Reader r({});
    uint8_t b = 9;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(BMP_read_byte_header(r.ctx(), &b), BMP_OK);
    EXPECT_EQ(b, 9);
    EXPECT_EQ(r.s.data_calls(), 3);
    EXPECT_EQ(r.st().in_pos, 0u);
    EXPECT_EQ(r.s.ctx.bytes_read, 3);
}

// Bytes that are not there take the value of the last one delivered: 12 34 read as 32 bits gives
// 0x34343412. With no data at all the result is 0 and not the old destination.
TEST(ByteSource, DataEndingInsideAValueRepeatsTheLastDeliveredByte) {
    struct Case {
        Bytes data;
        uint32_t u32;
        uint16_t u16;
    } cases[] = {
        {{}, 0, 0},
        {{0x12}, 0x12121212u, 0x1212},
        {{0x12, 0x34}, 0x34343412u, 0x3412},
        {{0x12, 0x34, 0x56}, 0x56563412u, 0x3412},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hex(c.data));
        Reader r32(c.data, Delivery::fixed(1));
        uint32_t v = 0xDEADBEEF;
        ASSERT_EQ(iReadUINT32little(r32.ctx(), &v), BMP_OK);
        EXPECT_EQ(v, c.u32);
        // A second reader, so that the 16-bit value also starts at the first byte.
        Reader r16(c.data, Delivery::fixed(1));
        uint16_t w = 0xBEEF;
        ASSERT_EQ(iReadUINT16little(r16.ctx(), &w), BMP_OK);
        EXPECT_EQ(w, c.u16);
    }
}

// Bytes still in the buffer are skipped by moving in_pos, and only the remainder becomes a
// relative seek, since the host already stands at the end of what it delivered.
TEST(ByteSource, SkipStaysInTheBufferOrSeeksForTheRest) {
    Bytes data(40);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    Reader r(data, Delivery::fixed(10));
    uint8_t b = 0;
    ASSERT_EQ(BMP_read_byte_header(r.ctx(), &b), BMP_OK); // buffer 0..9, in_pos 1
    ASSERT_EQ(BMP_skip_bytes(r.ctx(), 0), BMP_OK);
    EXPECT_EQ(r.st().in_pos, 1u);
    ASSERT_EQ(BMP_skip_bytes(r.ctx(), 9), BMP_OK); // exactly what is left
    EXPECT_EQ(r.st().in_pos, 10u);
    EXPECT_EQ(r.s.calls(), 1);
    ASSERT_EQ(BMP_read_byte_header(r.ctx(), &b), BMP_OK); // asks for 10..19
    EXPECT_EQ(b, 10);
    // The host stands at 20 with 9 bytes unread in the buffer; skipping 14 uses those up and seeks
    // 5 further, so the next byte read is 25.
    ASSERT_EQ(BMP_skip_bytes(r.ctx(), 9 + 5), BMP_OK); // 9 left, 5 beyond
    EXPECT_EQ(seeks_text(r.s), "CUR 5");
    // Both values go to 0, which means an empty buffer and not an ended stream; otherwise the next
    // read would not ask for data.
    EXPECT_EQ(r.st().in_len, 0u);
    EXPECT_EQ(r.st().in_pos, 0u);
    ASSERT_EQ(BMP_read_byte_header(r.ctx(), &b), BMP_OK);
    EXPECT_EQ(b, 25);
}

// The buffer is given up before the result of the seek is known, so a caller that goes on after
// the error does not read bytes it meant to skip.
TEST(ByteSource, FailedSkipSeekStillEmptiesTheBuffer) {
    Reader r({1, 2, 3, 4});
    uint8_t b = 0;
    ASSERT_EQ(BMP_read_byte_header(r.ctx(), &b), BMP_OK);
    r.s.seek_fail_code = 31;
    EXPECT_EQ(BMP_skip_bytes(r.ctx(), 10), 31);
    EXPECT_EQ(r.st().in_len, 0u);
    EXPECT_EQ(r.st().in_pos, 0u);
}

// With in_len 0 and in_pos 3 the unsigned difference in_len - in_pos wraps to 0xFFFFFFFD, and the
// skip treats that as the number of bytes left. Only a count above it reaches the host: 0xFFFFFFFF
// leaves 2.
TEST(ByteSource, SkipInTheEndedConditionWrapsAroundTwoToThe32) {
    struct Case {
        uint32_t count;
        const char *seeks;
    } cases[] = {
        {0xFFFFFFFFu - 3, ""},      // fewer than 2^32 - in_pos: in_pos advances
        {0xFFFFFFFFu - 2, ""},      // exactly 2^32 - in_pos: still no seek
        {0xFFFFFFFFu - 1, "CUR 1"}, // one more: the rest goes to the host
        {0xFFFFFFFFu, "CUR 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        Reader r({1, 2, 3});
        uint8_t b = 0;
        // Three reads use up the data and the fourth finds the end, which sets in_len to 0 and
        // keeps in_pos at 3.
        for (int i = 0; i < 4; ++i) ASSERT_EQ(BMP_read_byte_header(r.ctx(), &b), BMP_OK);
        ASSERT_EQ(r.st().in_pos, 3u);
        ASSERT_EQ(r.st().in_len, 0u);
        ASSERT_EQ(BMP_skip_bytes(r.ctx(), c.count), BMP_OK);
        EXPECT_EQ(seeks_text(r.s), c.seeks);
        if (std::string(c.seeks).empty()) {
            // The sum wraps as the decoder's does: for 0xFFFFFFFD it is 0.
            EXPECT_EQ(r.st().in_pos, 3u + c.count);
        }
    }
}

TEST(ByteSource, SkipBeyondInt32MaxGoesInForwardStepsLargestFirst) {
    Reader r({1, 2, 3, 4});
    uint8_t b = 0;
    ASSERT_EQ(BMP_read_byte_header(r.ctx(), &b), BMP_OK); // 3 left
    ASSERT_EQ(BMP_skip_bytes(r.ctx(), 0xFFFFFFF0u), BMP_OK);
    // 3 bytes were buffered; the other 0xFFFFFFED go to the host as 2^31 - 1 and the rest.
    const uint64_t rest = 0xFFFFFFF0ull - 3 - kInt32Max;
    EXPECT_EQ(seeks_text(r.s), "CUR 2147483647, CUR " + std::to_string(rest));
}

TEST(ByteSource, RequestKeepsPositionOnFailureAndResetsItOnData) {
    Reader r({1, 2});
    // Values a real buffer would not have here, so that an unwanted reset on failure can be seen.
    r.st().in_pos = 7;
    r.st().in_len = 7;
    r.s.fail_at = 1;
    r.s.fail_code = 12;
    EXPECT_EQ(BMP_req_data(r.ctx()), 12);
    EXPECT_EQ(r.st().in_pos, 7u);
    EXPECT_EQ(BMP_req_data(r.ctx()), BMP_OK);
    EXPECT_EQ(r.st().in_pos, 0u);
    EXPECT_EQ(r.st().in_len, 2u);
    // Marks both bytes as used, so the next request meets the end of the data with a nonzero
    // in_pos and enters the ended condition.
    r.st().in_pos = 2;
    EXPECT_EQ(BMP_req_data(r.ctx()), BMP_OK); // no more data: ended, in_pos kept
    EXPECT_EQ(r.st().in_len, 0u);
    EXPECT_EQ(r.st().in_pos, 2u);
}

// ---- Header readers -----------------------------------------------------------------------------

TEST(HeaderReaders, FileHeaderFailureKeepsTheFieldsNotYetRead) {
    const Bytes data =
        bmptest::cat({{'B', 'M'}, le32(0x11223344), le16(0x5566), le16(0x7788), le32(0x99AABBCC)});
    Reader r(data, Delivery::fixed(1));
    // The type takes 2 bytes and the file size 4, so byte 8 is the second one of the next field.
    r.s.fail_at = 8; // the second byte of reserved1
    r.s.fail_code = 40;
    BMP_file_header h{0x1111, 0x2222, 0x3333, 0x4444, 0x5555};
    EXPECT_EQ(iReadBitmapFileHeader(r.ctx(), &h), 40);
    EXPECT_EQ(h.type, 0x4D42);
    EXPECT_EQ(h.file_size, 0x11223344u);
    EXPECT_EQ(h.reserved1, 0x3333);
    EXPECT_EQ(h.reserved2, 0x4444);
    EXPECT_EQ(h.data_offset, 0x5555u);
    Reader ok(data, Delivery::fixed(3));
    ASSERT_EQ(iReadBitmapFileHeader(ok.ctx(), &h), BMP_OK);
    EXPECT_EQ(h.reserved1, 0x5566);
    EXPECT_EQ(h.reserved2, static_cast<int16_t>(0x7788));
    EXPECT_EQ(h.data_offset, 0x99AABBCCu);
}

// An info header whose byte at offset i is i + 1 (after the size), so each field shows where it
// came from.
Bytes numbered_info(uint32_t size, size_t length) {
    Bytes b = le32(size);
    for (size_t i = 4; i < length; ++i) b.push_back(static_cast<uint8_t>(i + 1));
    return b;
}

// A field that starts before the declared size is read whole, even if it ends after it: size 41
// reaches into red_mask at offset 40 and takes 44 bytes. Sizes up to 12 use 16-bit dimensions, and
// the width is read even for size 0, which gives the minimum of 6. Beyond offset 80 the remainder
// is skipped to exactly the declared size.
TEST(HeaderReaders, InfoHeaderTakesWholeFieldsUpToTheDeclaredSize) {
    struct Case {
        uint32_t size;
        uint32_t taken;
    } cases[] = {
        {0, 6},   {4, 6},   {6, 6},   {7, 8},     {8, 8},     {9, 10},  {11, 12}, {12, 12},
        {13, 14}, {14, 14}, {15, 16}, {17, 20},   {40, 40},   {41, 44}, {42, 44}, {52, 52},
        {56, 56}, {57, 58}, {60, 60}, {62, 62},   {63, 64},   {64, 64}, {65, 68}, {76, 76},
        {79, 80}, {80, 80}, {81, 81}, {108, 108}, {124, 124},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        Reader r(numbered_info(c.size, 200), Delivery::fixed(1));
        BMP_info_header h;
        // Fills the record with a nonzero pattern, so a field past the declared size reads 0 only
        // if the reader cleared it.
        std::memset(&h, 0x5C, sizeof h);
        ASSERT_EQ(iReadBitmapHeader(r.ctx(), &h), BMP_OK);
        uint8_t next = 0;
        ASSERT_EQ(BMP_read_byte_header(r.ctx(), &next), BMP_OK);
        // Each byte equals its offset plus 1, so the next byte shows how far the reader moved,
        // skipped bytes included.
        EXPECT_EQ(next, c.taken + 1) << "the next byte after the header is at offset " << c.taken;
        EXPECT_EQ(h.size, c.size);
        // Fields past the declared size are 0, fields before it hold their bytes.
        if (c.size <= 12) {
            EXPECT_EQ(h.width, 0x0605);
            EXPECT_EQ(h.height, c.taken >= 8 ? 0x0807 : 0);
            EXPECT_EQ(h.planes, c.taken >= 10 ? 0x0A09 : 0);
            EXPECT_EQ(h.bit_count, c.taken >= 12 ? 0x0C0B : 0);
            EXPECT_EQ(h.compression, 0u);
        } else {
            EXPECT_EQ(h.width, 0x08070605);
            EXPECT_EQ(h.height, 0x0C0B0A09);
            EXPECT_EQ(h.planes, 0x0E0D);
            EXPECT_EQ(h.bit_count, c.taken >= 16 ? 0x100F : 0);
            EXPECT_EQ(h.compression, c.taken >= 20 ? 0x14131211u : 0u);
            EXPECT_EQ(h.colors_important, c.taken >= 40 ? 0x28272625u : 0u);
            EXPECT_EQ(h.red_mask, c.taken >= 44 ? 0x2C2B2A29u : 0u);
            EXPECT_EQ(h.alpha_mask, c.taken >= 56 ? 0x38373635u : 0u);
            EXPECT_EQ(h.ext16_0, c.taken >= 58 ? 0x3A39 : 0);
            EXPECT_EQ(h.ext16_1, c.taken >= 60 ? 0x3C3B : 0);
            EXPECT_EQ(h.ext16_2, c.taken >= 62 ? 0x3E3D : 0);
            EXPECT_EQ(h.ext16_3, c.taken >= 64 ? 0x403F : 0);
            EXPECT_EQ(h.ext32_0, c.taken >= 68 ? 0x44434241u : 0u);
            EXPECT_EQ(h.ext32_1, c.taken >= 72 ? 0x48474645u : 0u);
            EXPECT_EQ(h.ext32_2, c.taken >= 76 ? 0x4C4B4A49u : 0u);
            EXPECT_EQ(h.ext32_3, c.taken >= 80 ? 0x504F4E4Du : 0u);
        }
    }
}

// The core form stores 16-bit dimensions that are treated as signed: FF FF must become -1 in the
// 32-bit field, not 65535, which the width test would accept.
TEST(HeaderReaders, CoreFormSignExtendsWidthAndHeight) {
    Reader r(bmptest::cat({le32(12), {0xFF, 0xFF, 0xFE, 0xFF}, le16(1), le16(24)}));
    BMP_info_header h{};
    ASSERT_EQ(iReadBitmapHeader(r.ctx(), &h), BMP_OK);
    EXPECT_EQ(h.width, -1);
    EXPECT_EQ(h.height, -2);
}

// The 90 bytes delivered hold the 80 that are read and 10 of the tail; 124 - 90 = 34 are left for
// the host to skip.
TEST(HeaderReaders, LongTailIsSkippedBySeekWhenPastTheBuffer) {
    Reader r(numbered_info(124, 124), Delivery::fixed(90));
    BMP_info_header h{};
    ASSERT_EQ(iReadBitmapHeader(r.ctx(), &h), BMP_OK);
    EXPECT_EQ(seeks_text(r.s), "CUR 34"); // 10 of the 44 tail bytes were in the buffer
}

// Callback 18 brings the second byte of compression at offset 16. The half-read field and those
// after it are 0 and not the preset pattern, so the record is cleared before reading starts.
TEST(HeaderReaders, FailureLeavesLaterFieldsZero) {
    Reader r(numbered_info(40, 40), Delivery::fixed(1));
    r.s.fail_at = 18; // inside compression
    r.s.fail_code = 3000;
    BMP_info_header h;
    std::memset(&h, 0x5C, sizeof h);
    EXPECT_EQ(iReadBitmapHeader(r.ctx(), &h), 3000);
    EXPECT_EQ(h.bit_count, 0x100F);
    EXPECT_EQ(h.compression, 0u);
    EXPECT_EQ(h.colors_used, 0u);
}

// ---- Colour table and padding readers ----------------------------------------------------------

TEST(ColourTable, EntrySizesAndCountsTakeTheDocumentedBytes) {
    struct Case {
        int32_t count, entry_size;
        Bytes stored; // the first 9 bytes of the table
        // Equals the bytes taken plus 1, because the data is numbered from 1: two entries of 4
        // bytes give 9.
        uint8_t next; // the byte that follows what was taken
    } cases[] = {
        {2, 4, {1, 2, 3, 5, 6, 7, 0xEE, 0xEE, 0xEE}, 9},
        {3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},
        {2, 2, {1, 2, 0xEE, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}, 5},
        {2, 1, {1, 0xEE, 0xEE, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 3},
        {2, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 1},
        {0, 4, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 1},
        {-5, 4, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 1},
        {1, 6, {1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + ", entry size " +
                     std::to_string(c.entry_size));
        Reader r({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, Delivery::fixed(2));
        Bytes table(9, 0xEE);
        ASSERT_EQ(iReadColorTable(r.ctx(), table.data(), c.count, c.entry_size), BMP_OK);
        EXPECT_EQ(hex(table), hex(c.stored));
        uint8_t next = 0;
        ASSERT_EQ(BMP_read_byte_header(r.ctx(), &next), BMP_OK);
        EXPECT_EQ(next, c.next);
    }
}

TEST(ColourTable, FailureStopsAtTheEntryItHit) {
    Reader r({1, 2, 3, 4, 5, 6, 7, 8}, Delivery::fixed(1));
    // Seeks count towards fail_at as well: callbacks 1 to 3 bring entry 0, the fourth is the seek
    // over its last byte, the fifth brings 5 and the sixth fails.
    r.s.fail_at = 6; // the second byte of entry 1
    r.s.fail_code = 66;
    Bytes table(9, 0xEE);
    EXPECT_EQ(iReadColorTable(r.ctx(), table.data(), 3, 4), 66);
    EXPECT_EQ(hex(table), hex({1, 2, 3, 5, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// The buffer holds exactly the three colour bytes, so the fourth has to be skipped by the host.
// The second entry then starts at 05, which shows that the buffer was refilled from the right
// position.
TEST(ColourTable, FourthByteSkipPastTheBufferSeeksOne) {
    Reader r({1, 2, 3, 4, 5, 6, 7, 8}, Delivery::fixed(3));
    uint8_t entry[3];
    ASSERT_EQ(iReadRgb(r.ctx(), entry, 4), BMP_OK);
    EXPECT_EQ(seeks_text(r.s), "CUR 1");
    ASSERT_EQ(iReadRgb(r.ctx(), entry, 4), BMP_OK);
    EXPECT_EQ(hex(Bytes(entry, entry + 3)), "05 06 07");
}

// A row takes its bits rounded up to whole bytes and is padded to a multiple of 4: 5 pixels of 4
// bits are 20 bits, so 3 bytes and 1 of padding. Depths outside 1, 4, 8, 16, 24 and 32 give 0,
// even where the same sum would not, as for 12 bits and width 3.
TEST(Padding, FollowsTheStoredRowLengthPerDepth) {
    struct Case {
        int32_t bpp;
        uint16_t width;
        int32_t padding;
    } cases[] = {
        {1, 1, 3},  {4, 1, 3},  {8, 1, 3},  {16, 1, 2}, {24, 1, 1}, {32, 1, 0}, {1, 3, 3},
        {4, 3, 2},  {8, 3, 1},  {16, 3, 2}, {24, 3, 3}, {32, 3, 0}, {1, 33, 3}, {24, 65535, 3},
        {1, 32, 0}, {1, 25, 0}, {1, 17, 1}, {1, 9, 2},  {4, 8, 0},  {4, 7, 0},  {4, 5, 1},
        {8, 4, 0},  {16, 2, 0}, {24, 4, 0}, {0, 3, 0},  {2, 3, 0},  {12, 3, 0}, {48, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.bpp) + ", width " + std::to_string(c.width));
        Reader r({});
        // Only the width and the depth enter the result, so the stream can be empty and neither
        // init nor any read is needed.
        r.s.ctx.image_width = c.width;
        r.st().bits_per_pixel = c.bpp;
        EXPECT_EQ(iGetNumPaddingBytes(r.ctx()), c.padding);
    }
}

} // namespace
