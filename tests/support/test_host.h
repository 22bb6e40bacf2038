// SPDX-License-Identifier: MIT
// A test host for the decoder: a stream over a byte vector, blocks from the memory table, and a
// helper that runs a whole decode.
//
//   bmptest::Stream s(file, bmptest::Delivery::fixed(3));
//   s.ctx.max_width = s.ctx.max_height = 100;
//   ASSERT_EQ(BMP_query_dec_mem(&s.ctx), BMP_OK);
//   s.allocate_blocks();
//   ASSERT_EQ(BMP_decoder_init(&s.ctx), BMP_OK);
//   std::vector<uint8_t> row(bmptest::row_bytes(s.ctx));
//   BMP_decode_row_pp(&s.ctx, row.data());
//
// or, up to the first row, `auto s = bmptest::ready(file, Delivery::fixed(3), settings);`, or a
// whole decode in one line, `bmptest::Decoded d = bmptest::decode(file, settings, Delivery::whole());`.
//
// Every delivery is a fresh allocation of exactly the delivered length, freed at the next
// callback, so AddressSanitizer reports any read past in_len or of a buffer the decoder should
// have let go. Blocks are allocated one by one at exactly their listed size for the same reason.
#ifndef BMPDEC_TEST_HOST_H
#define BMPDEC_TEST_HOST_H

#include "bmpdec.h"
#include "bmpdec.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bmptest {

// The sizes of the buffers a host hands out, one after the other. Sizes are at least 1; the
// stream's end cuts the last one short, and past the end every delivery has length 0.
class Delivery {
public:
    static Delivery whole();                                       // everything that is left
    static Delivery fixed(uint32_t size);                          // size, size, size, ...
    static Delivery cycle(std::vector<uint32_t> sizes);            // the list, repeated
    static Delivery random(uint32_t seed, uint32_t max_size = 64); // seeded mix of 1..max_size
    uint32_t next();
    void restart();
    std::string name() const;

private:
    enum class Kind { Whole, Cycle, Random } kind_ = Kind::Whole;
    std::vector<uint32_t> sizes_;
    size_t index_ = 0;
    uint32_t seed_ = 0, rng_ = 0, max_ = 0;
};

// The delivery patterns that tests run the same image through: 1, 2, 3, 5, 7, 4096, whole and
// two random mixes.
std::vector<Delivery> all_patterns();

// One callback as the host saw it.
struct Event {
    enum Kind { Data, Seek } kind;
    int64_t offset;  // Data: stream offset of the delivery; Seek: the offset argument
    int32_t origin;  // Seek only
    uint32_t length; // Data only: bytes delivered
    int32_t result;  // what the callback returned
};

// What the host returns for a seek that would move before the start of the stream.
constexpr int32_t kNegativeSeek = 0x7E57;

// The host's stream. The decoder record comes first, so a callback finds the stream from the
// record's address. Construct, set the ctx fields a test needs (max_width and max_height default
// to 65535, everything else 0), then call the library with &ctx.
struct Stream {
    BMP_decoder_ctx ctx;

    std::vector<uint8_t> data;
    int64_t pos = 0; // the next byte to deliver; may lie past the end after a seek
    Delivery pattern;
    std::vector<Event> events;

    // Fail the Nth callback (1-based, data requests and seeks counted together) with fail_code.
    // 0 never fails. Later callbacks behave normally unless fail_forever is set.
    int fail_at = 0;
    int32_t fail_code = 0;
    bool fail_forever = false;
    int seek_fail_code = 0; // when nonzero, every seek fails with this code
    // A seek that would put the stream before its start is refused with kNegativeSeek, the
    // position stays, and this is set: the decoder must never ask for one.
    bool saw_negative_seek = false;

    // Blocks allocated for the memory table, and the sizes they were listed with.
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::vector<int32_t> block_sizes;

    explicit Stream(std::vector<uint8_t> bytes, Delivery delivery = Delivery::whole());
    ~Stream();
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    static Stream &of(BMP_decoder_ctx *ctx); // the stream whose record ctx is

    int calls() const { return static_cast<int>(events.size()); }
    int data_calls() const;
    int seek_calls() const;
    std::vector<Event> seeks() const;

    // Allocate every listed block (entries 0 .. num_mem_blocks - 1) at exactly its listed size
    // (a 1-byte allocation for a size of 0 or less), fill it with `fill`, store its base.
    void allocate_blocks(uint8_t fill = 0);
    void free_blocks();

    // The decoder state, reachable once init has succeeded.
    BMP_decoder_state *state() const { return ctx.state; }
    // The state in block 0, also after a failed row has left the record unready (`state` NULL).
    BMP_decoder_state *block_state() const {
        return static_cast<BMP_decoder_state *>(ctx.mem_blocks[0].base);
    }

    // Put the stream back at its start and forget the delivery history (the pattern restarts).
    void rewind();

private:
    std::unique_ptr<uint8_t[]> delivered_; // the buffer handed out last
    void release();
    friend int32_t stream_req_data(const uint8_t **, uint32_t *, BMP_decoder_ctx *);
    friend int32_t stream_seek(BMP_decoder_ctx *, int32_t, int32_t);
};

// The callbacks Stream installs; exposed so a test can wrap them.
int32_t stream_req_data(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx);
int32_t stream_seek(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin);

// Bytes per output row for the record's current geometry and output_format, by bmpdec.h's rule.
inline size_t row_bytes(const BMP_decoder_ctx &ctx) {
    return BMP_row_bytes(&ctx, ctx.output_format);
}

struct Settings {
    int32_t format = BMP_OUT_RGB888;
    int32_t scale_enable = 0;
    uint16_t max_width = 65535;
    uint16_t max_height = 65535;
};

// The settings into the record, as a host sets them before its query.
void apply(const Settings &settings, BMP_decoder_ctx &ctx);

// A stream on `file` with the settings applied, queried, its blocks allocated and initialised: set
// up for its first row. A query or init that fails is a test failure.
std::unique_ptr<Stream> ready(const std::vector<uint8_t> &file,
                              Delivery delivery = Delivery::whole(), const Settings &settings = {});

struct DecodeOptions {
    uint8_t block_fill = 0;  // every block is filled with this before init
    uint8_t row_fill = 0xCD; // the row buffer is filled with this before each row call
    int extra_row_calls = 2; // calls allowed past out_height before the helper gives up
    uint32_t row_offset = 0; // the row starts this many bytes into its buffer (a failure if the
                             // bytes before it change)
    int fail_at = 0;         // passed to the stream
    int32_t fail_code = 0;
};

// Everything one decode produced.
struct Decoded {
    int32_t query = -1;         // result of the query
    int32_t init = -1;          // result of init, -1 when not called
    std::vector<int32_t> table; // listed sizes, entries 0 .. num_mem_blocks - 1
    BMP_decoder_ctx geometry{}; // the record after init (callbacks, blocks and state cleared)
    std::vector<std::vector<uint8_t>> rows; // bytes of every row call that returned BMP_OK
    std::vector<int32_t> row_results;       // the result of every row call, in order
    int32_t last = -1;                      // result of the last row call, -1 when none was made
    std::vector<Event> events;
    std::vector<uint8_t> all_rows() const; // rows concatenated in delivery order
};

// Query, block allocation, init, then row calls until one returns nonzero.
Decoded decode(const std::vector<uint8_t> &file, const Settings &settings,
               Delivery delivery = Delivery::whole(), const DecodeOptions &options = {});

// Readable dumps for failure messages.
std::string hex(const std::vector<uint8_t> &bytes);

} // namespace bmptest

#endif
