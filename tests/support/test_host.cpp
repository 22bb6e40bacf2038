// SPDX-License-Identifier: MIT
#include "test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace bmptest {

// ---- Delivery ----------------------------------------------------------------------------------

Delivery Delivery::whole() { return Delivery{}; }

// A one-entry cycle, so next() returns the same size on each call, and a size of 0 becomes 1
// through the clamp in cycle().
Delivery Delivery::fixed(uint32_t size) { return cycle({size}); }

Delivery Delivery::cycle(std::vector<uint32_t> sizes) {
    Delivery d;
    d.kind_ = Kind::Cycle;
    // A zero-length delivery is how stream_req_data reports the end of the data, so a 0 here would
    // look like an early end. {0, 3} is delivered as 1, 3, 1, 3.
    for (uint32_t &s : sizes) s = std::max<uint32_t>(s, 1);
    // next() indexes sizes_ and takes a remainder by its length, so the list must hold at least
    // one entry.
    if (sizes.empty()) sizes.push_back(1);
    d.sizes_ = std::move(sizes);
    return d;
}

Delivery Delivery::random(uint32_t seed, uint32_t max_size) {
    Delivery d;
    d.kind_ = Kind::Random;
    // A xorshift state of 0 stays 0 for good, so seed 0 is replaced by 1. seed_ keeps the starting
    // value for restart() and name(), while rng_ moves on with each draw.
    d.seed_ = d.rng_ = seed ? seed : 1;
    // next() takes a remainder by max_, so it must not be 0.
    d.max_ = std::max<uint32_t>(max_size, 1);
    return d;
}

uint32_t Delivery::next() {
    switch (kind_) {
    // stream_req_data takes the smaller of this and the bytes left, so the largest value means the
    // whole remainder.
    case Kind::Whole: return UINT32_MAX;
    case Kind::Cycle: {
        const uint32_t s = sizes_[index_];
        index_ = (index_ + 1) % sizes_.size();
        return s;
    }
    case Kind::Random:
        // xorshift32: the same seed gives the same cuts on every run.
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 17;
        rng_ ^= rng_ << 5;
        // The remainder lies in 0 to max_ - 1 and the 1 shifts it to 1 to max_: with max_ 9, a
        // state of 20 gives 20 % 9 = 2, so 3 bytes.
        return 1 + rng_ % max_;
    }
    return 1;
}

// Resets the state of both varying kinds without looking at kind_; a whole delivery uses neither
// field.
void Delivery::restart() {
    index_ = 0;
    rng_ = seed_;
}

std::string Delivery::name() const {
    switch (kind_) {
    case Kind::Whole: return "whole";
    case Kind::Random:
        return "random(seed " + std::to_string(seed_) + ", max " + std::to_string(max_) + ")";
    case Kind::Cycle: {
        std::string s = "sizes";
        for (uint32_t v : sizes_) s += " " + std::to_string(v);
        return s;
    }
    }
    return "?";
}

std::vector<Delivery> all_patterns() {
    return {Delivery::fixed(1),         Delivery::fixed(2),
            Delivery::fixed(3),         Delivery::fixed(5),
            Delivery::fixed(7),         Delivery::fixed(4096),
            Delivery::whole(),          Delivery::random(12345, 9),
            Delivery::random(777, 300), Delivery::cycle({1, 13, 2, 64})};
}

// ---- Stream ------------------------------------------------------------------------------------

Stream::Stream(std::vector<uint8_t> bytes, Delivery delivery)
    : ctx{}, data(std::move(bytes)), pattern(std::move(delivery)) {
    // Both callbacks get back to the Stream from the address of ctx, which therefore has to remain
    // the first member.
    ctx.req_data_cb = stream_req_data;
    ctx.seek_cb = stream_seek;
    ctx.max_width = 65535;
    ctx.max_height = 65535;
}

Stream::~Stream() = default;

Stream &Stream::of(BMP_decoder_ctx *ctx) {
    // The record is the first member, so its address is the stream's.
    return *reinterpret_cast<Stream *>(ctx);
}

int Stream::data_calls() const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [](const Event &e) { return e.kind == Event::Data; }));
}

// An event is either Data or Seek, so what is not a data request is a seek.
int Stream::seek_calls() const { return calls() - data_calls(); }

std::vector<Event> Stream::seeks() const {
    std::vector<Event> out;
    for (const Event &e : events)
        if (e.kind == Event::Seek) out.push_back(e);
    return out;
}

void Stream::release() { delivered_.reset(); }

void Stream::allocate_blocks(uint8_t fill) {
    // Blocks from an earlier call go first, so that index i in blocks and block_sizes matches
    // entry i of the memory table.
    free_blocks();
    // The count comes from the record the library filled in, so it is bounded before it indexes
    // mem_blocks.
    const int n = std::clamp(ctx.num_mem_blocks, 0, 5);
    for (int i = 0; i < n; ++i) {
        const int32_t size = ctx.mem_blocks[i].size;
        const size_t bytes = size > 0 ? static_cast<size_t>(size) : 1;
        std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]);
        std::memset(block.get(), fill, bytes);
        ctx.mem_blocks[i].base = block.get();
        blocks.push_back(std::move(block));
        // The listed size is kept, even when it is 0 or negative and the allocation is 1 byte.
        block_sizes.push_back(size);
    }
}

// The base pointers in ctx keep their old values, so allocate_blocks() has to run before the
// library uses this record again.
void Stream::free_blocks() {
    blocks.clear();
    block_sizes.clear();
}

// Clearing the events also sets calls() back to 0, so fail_at counts from the first callback
// again. The record, the blocks and the failure settings stay as they are.
void Stream::rewind() {
    release();
    pos = 0;
    events.clear();
    pattern.restart();
}

namespace {

// Decide whether this callback is the injected failure; counts the call either way.
bool should_fail(const Stream &s) {
    // The current callback is not in events yet, hence the 1. The count holds because both
    // callbacks push exactly one event on each path, failures included.
    const int n = s.calls() + 1;
    if (s.fail_at <= 0) return false;
    // With fail_at 3, call 3 fails and call 4 works again; with fail_forever, calls 3, 4, 5 and so
    // on fail.
    return s.fail_forever ? n >= s.fail_at : n == s.fail_at;
}

} // namespace

int32_t stream_req_data(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx) {
    Stream &s = Stream::of(ctx);
    // The previous buffer is freed before the failure check, so it is gone even when this request
    // fails.
    s.release();
    if (should_fail(s)) {
        // An injected failure leaves buf, len, the position and the delivery pattern untouched.
        s.events.push_back({Event::Data, s.pos, 0, 0, s.fail_code});
        return s.fail_code;
    }
    const int64_t size = static_cast<int64_t>(s.data.size());
    // A seek may have put pos past the end; that counts as nothing left, not as a negative length.
    const int64_t left = s.pos < size ? size - s.pos : 0;
    // With 10 bytes left and a fixed size of 7, the deliveries are 7, then 3, then 0. The
    // comparison is made in 64 bits, where UINT32_MAX from a whole delivery stays positive.
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(left, s.pattern.next()));
    s.events.push_back({Event::Data, s.pos, 0, n, 0});
    if (n == 0) {
        *buf = nullptr; // nothing to read; a read through it is a fault
        *len = 0;
        // The end of the data is a successful call with length 0, not an error code.
        return 0;
    }
    s.delivered_.reset(new uint8_t[n]);
    std::memcpy(s.delivered_.get(), s.data.data() + s.pos, n);
    s.pos += n;
    *buf = s.delivered_.get();
    *len = n;
    return 0;
}

int32_t stream_seek(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin) {
    Stream &s = Stream::of(ctx);
    s.release();
    if (should_fail(s)) {
        s.events.push_back({Event::Seek, offset, origin, 0, s.fail_code});
        return s.fail_code;
    }
    // Checked after fail_at, so when both apply to a call, fail_code is the one returned.
    if (s.seek_fail_code != 0) {
        s.events.push_back({Event::Seek, offset, origin, 0, s.seek_fail_code});
        return s.seek_fail_code;
    }
    // An origin other than BMP_SEEK_SET counts from pos, the byte after the last delivery: at pos
    // 100, an offset of -30 leads to 70. The sum is made in 64 bits.
    const int64_t target = origin == BMP_SEEK_SET ? int64_t{offset} : s.pos + offset;
    if (target < 0) {
        s.saw_negative_seek = true;
        s.events.push_back({Event::Seek, offset, origin, 0, kNegativeSeek});
        return kNegativeSeek;
    }
    s.events.push_back({Event::Seek, offset, origin, 0, 0});
    // There is no upper limit here; a position past the end shows up as an empty delivery at the
    // next data request.
    s.pos = target;
    return 0;
}

void apply(const Settings &settings, BMP_decoder_ctx &ctx) {
    ctx.output_format = settings.format;
    ctx.scale_enable = settings.scale_enable;
    ctx.max_width = settings.max_width;
    ctx.max_height = settings.max_height;
}

std::unique_ptr<Stream> ready(const std::vector<uint8_t> &file, Delivery delivery,
                              const Settings &settings) {
    auto s = std::make_unique<Stream>(file, std::move(delivery));
    apply(settings, s->ctx);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. After a
    // failure the steps go on and the caller still gets a stream.
    EXPECT_EQ(BMP_query_dec_mem(&s->ctx), BMP_OK);
    // Has to sit between the two calls: the query lists the sizes, and init needs the bases.
    s->allocate_blocks();
    EXPECT_EQ(BMP_decoder_init(&s->ctx), BMP_OK);
    return s;
}

std::vector<uint8_t> Decoded::all_rows() const {
    std::vector<uint8_t> out;
    for (const auto &r : rows) out.insert(out.end(), r.begin(), r.end());
    return out;
}

Decoded decode(const std::vector<uint8_t> &file, const Settings &settings, Delivery delivery,
               const DecodeOptions &options) {
    Decoded d;
    Stream s(file, std::move(delivery));
    s.fail_at = options.fail_at;
    s.fail_code = options.fail_code;
    apply(settings, s.ctx);

    d.query = BMP_query_dec_mem(&s.ctx);
    if (d.query == BMP_OK) {
        for (int i = 0; i < s.ctx.num_mem_blocks && i < 5; ++i)
            d.table.push_back(s.ctx.mem_blocks[i].size);
        s.allocate_blocks(options.block_fill);
        d.init = BMP_decoder_init(&s.ctx);
    }
    // init keeps its starting value of -1 when the query failed, so no row is asked for then
    // either.
    if (d.init == BMP_OK) {
        const int limit = s.ctx.out_height + options.extra_row_calls;
        // Bounds the loop should the decoder go on returning BMP_OK: with out_height 10 and
        // extra_row_calls 2, at most 13 calls are made.
        for (int call = 0; call < limit + 1; ++call) {
            const size_t n = row_bytes(s.ctx);
            // A fresh row each call, ending where its buffer ends, so an overrun of the row is
            // caught.
            const size_t before = options.row_offset;
            std::unique_ptr<uint8_t[]> buffer(new uint8_t[before + (n ? n : 1)]);
            std::memset(buffer.get(), options.row_fill, before + (n ? n : 1));
            uint8_t *const row = buffer.get() + before;
            const int32_t r = BMP_decode_row_pp(&s.ctx, row);
            // Recorded before the break, so a decode that ends with a nonzero result has one more
            // entry here than in rows.
            d.row_results.push_back(r);
            d.last = r;
            for (size_t i = 0; i < before; ++i)
                if (buffer[i] != options.row_fill) ADD_FAILURE() << "byte " << i << " before the row changed";
            if (r != BMP_OK) break;
            d.rows.emplace_back(row, row + n);
        }
    }
    d.geometry = s.ctx;
    // The stream and its blocks are destroyed on return, so pointers into them must not leave with
    // the copied record.
    d.geometry.req_data_cb = nullptr;
    d.geometry.seek_cb = nullptr;
    d.geometry.state = nullptr;
    for (BMP_mem_block &b : d.geometry.mem_blocks) b.base = nullptr;
    d.events = s.events;
    return d;
}

std::string hex(const std::vector<uint8_t> &bytes) {
    std::string out;
    // Two digits and the terminating zero need 3 bytes. The bytes 0x42 and 0x4D come out as "42
    // 4D".
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i) out += ' ';
        out += buf;
    }
    return out;
}

} // namespace bmptest
