// SPDX-License-Identifier: MIT
// libFuzzer harness over the public decoder API.
//
// Input layout: an 11-byte prefix of settings, then the BMP stream.
//   byte 0      bits 0-1 output format, bit 2 scale_enable, bit 3 change the format every row,
//               bit 4 an invalid output format (the first row call must refuse it untouched),
//               bit 5 an invalid format slipped in before every third row call, then put back,
//               bit 6 two more run-length bands decoded directly after the row calls,
//               bit 7 keep going: the host goes on after every failure (rows after a failed init
//               or a failed row must be refused untouched), calls the building
//               blocks between the query and init, overwrites a geometry field before some row
//               calls, then reuses the record: init again without rewinding, and a second image
//               with scale_enable flipped and the next output format
//   bytes 1-2   max_width, little-endian (0 must be refused before any callback)
//   bytes 3-4   max_height, little-endian
//   bytes 5-8   four delivery sizes used in turn; 0 means "everything that is left"
//   bytes 9-10  callback failure point N, little-endian: the Nth callback (data request or seek)
//               fails; 0 means none
//
// What a run proves, besides the sanitizers staying silent:
// - every delivered buffer is a heap copy of exactly its length, freed at the next callback, so
//   a read past in_len or a read of a stale buffer is caught, and the library never writes to it;
// - each memory block is allocated separately at exactly its listed size, and the row buffer at
//   exactly the bytes the format needs;
// - no seek goes to a negative offset or backwards with BMP_SEEK_CUR;
// - an injected callback failure comes back unchanged from the running call, which makes no
//   further callback;
// - a row call once every row is out returns BMP_ROWS_DONE and touches nothing at all;
// - RGB555 words keep bit 0 clear and RGB666 bytes bits 1-0;
// - without an injected failure, the same stream delivered whole, with other bytes in the
//   blocks before init, gives the same results and the same row bytes as under the input's
//   delivery pattern: the output depends neither on how the stream is cut nor on memory the
//   decoder did not write first;
// - a query, an init that failed and a row call or band that failed leave the record not ready:
//   `state` is NULL, and (in the keep-going mode) every row call and building block is refused
//   and touches nothing, whatever rows_decoded and the geometry fields hold;
// - in the keep-going mode, the reference run (delivered whole) overwrites no geometry field, so
//   the same rows from both runs show that the fields the host writes change nothing.
#include "bmpdec.h"
#include "bmpdec.hpp"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

constexpr int32_t kInjected = 0x5EED; // not 1 nor 54..64: the library's own codes
constexpr size_t kPrefix = 11;
// Stop decoding once the work the decoder may take (see Work) reaches this: a large output is
// slow to make but no fault. A decoder slower than the budget allows is a finding, caught by the
// fuzzer's timeout: a 65535 x 32767 header on a few bytes of data, fit to 320 x 240, gets all 159
// of its rows within it, which take milliseconds when the work follows the bytes supplied and
// the output, and minutes when it follows the claimed size.
constexpr uint64_t kWorkBudget = uint64_t{1} << 22;

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "bmp_fuzzer: %s\n", what);
    abort();
}

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

struct Host {
    BMP_decoder_ctx ctx; // first member: the callbacks get its address
    const uint8_t *data = nullptr;
    size_t size = 0;
    uint64_t pos = 0; // may lie beyond the end after a seek
    uint32_t chunks[4] = {0, 0, 0, 0};
    unsigned next_chunk = 0;
    uint32_t fail_at = 0; // 1-based callback number that fails; 0: none
    uint32_t calls = 0;
    uint32_t answers = 0; // data requests answered with success
    bool failed = false;     // the injected failure has been returned
    bool frozen = false;     // any callback now is a fault
    uint8_t *live = nullptr; // the copy delivered last
    size_t live_len = 0;
    uint64_t live_from = 0;

    void release() {
        if (live != nullptr) {
            check(memcmp(live, data + live_from, live_len) == 0,
                  "library wrote into a delivered buffer");
            free(live);
            live = nullptr;
            live_len = 0;
        }
    }

    // Counts the callback; true when this one must fail.
    bool enter() {
        check(!frozen, "callback after BMP_ROWS_DONE or after a bad call");
        check(!failed, "callback after an injected failure");
        release();
        ++calls;
        if (fail_at != 0 && calls == fail_at) {
            failed = true;
            return true;
        }
        return false;
    }
};

Host *host_of(BMP_decoder_ctx *ctx) { return reinterpret_cast<Host *>(ctx); }

int32_t req_data(const uint8_t **buf, uint32_t *len, BMP_decoder_ctx *ctx) {
    Host &h = *host_of(ctx);
    if (h.enter()) return kInjected;
    ++h.answers;
    if (h.pos >= h.size) {
        *buf = nullptr; // nothing may be read from an empty delivery
        *len = 0;
        return 0;
    }
    size_t left = h.size - static_cast<size_t>(h.pos);
    uint32_t want = h.chunks[h.next_chunk++ % 4];
    size_t n = (want == 0 || want > left) ? left : want;
    h.live = static_cast<uint8_t *>(malloc(n));
    check(h.live != nullptr, "out of memory");
    memcpy(h.live, h.data + h.pos, n);
    h.live_len = n;
    h.live_from = h.pos;
    h.pos += n;
    *buf = h.live;
    *len = static_cast<uint32_t>(n);
    return 0;
}

int32_t seek(BMP_decoder_ctx *ctx, int32_t offset, int32_t origin) {
    Host &h = *host_of(ctx);
    if (h.enter()) return kInjected;
    if (origin == BMP_SEEK_SET) {
        check(offset >= 0, "seek to a negative offset");
        h.pos = static_cast<uint64_t>(offset);
    } else {
        check(origin == BMP_SEEK_CUR, "seek with an unknown origin");
        check(offset > 0, "relative seek that is not forward");
        h.pos += static_cast<uint64_t>(offset);
    }
    return 0;
}

struct Settings {
    int32_t format;
    int32_t scale_enable;
    bool vary_format;
    bool bad_format;
    bool bad_format_between;
    bool extra_bands;
    uint16_t max_width;
    uint16_t max_height;
    uint32_t chunks[4];
    uint32_t fail_at;
    bool keep_going;
    bool overwrite_geometry;   // in the keep-going mode, except for the reference run
    uint32_t seed;             // the keep-going mode's choices
    uint8_t block_fill = 0xA5; // every block is filled with this before init
};

// What a run gives: every result code and every row's bytes, in order.
struct Outcome {
    std::vector<int32_t> results;
    std::vector<uint8_t> rows;
};

struct Snapshot {
    BMP_decoder_ctx ctx;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint8_t> row;
};

Snapshot take(const BMP_decoder_ctx &ctx, const uint8_t *row, size_t row_len) {
    Snapshot s;
    memcpy(&s.ctx, &ctx, sizeof ctx);
    for (int32_t i = 0; i < ctx.num_mem_blocks; ++i) {
        const uint8_t *b = static_cast<const uint8_t *>(ctx.mem_blocks[i].base);
        if (b == nullptr) continue; // listed, not yet provided
        s.blocks.emplace_back(b, b + ctx.mem_blocks[i].size);
    }
    s.row.assign(row, row + row_len);
    return s;
}

void same(const Snapshot &a, const Snapshot &b) {
    check(memcmp(&a.ctx, &b.ctx, sizeof a.ctx) == 0,
          "a call that must touch nothing changed the record");
    check(a.blocks == b.blocks, "a call that must touch nothing changed a block");
    check(a.row == b.row, "a call that must touch nothing wrote the row buffer");
}

// The injected failure, when it fires, must be the result of the call that was running.
bool stop_on(Host &h, int32_t rc, Outcome &out) {
    out.results.push_back(rc);
    if (h.failed) {
        check(rc == kInjected, "injected callback failure not returned unchanged");
        return true;
    }
    check(rc != kInjected, "injected code returned without an injected failure");
    return rc != BMP_OK;
}

// A deterministic stream of choices for the keep-going mode, seeded from the input's bytes (not
// its delivery sizes, so that the whole-delivery run makes the same choices).
struct Choices {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// The record's geometry fields, which the keep-going mode overwrites between calls.
using GeometryWrite = void (*)(BMP_decoder_ctx &c, uint32_t value);
constexpr GeometryWrite kGeometryWrites[] = {
    [](BMP_decoder_ctx &c, uint32_t v) { c.image_width = static_cast<uint16_t>(v); },
    [](BMP_decoder_ctx &c, uint32_t v) { c.image_height = static_cast<int16_t>(v); },
    [](BMP_decoder_ctx &c, uint32_t v) { c.out_width = static_cast<uint16_t>(v); },
    [](BMP_decoder_ctx &c, uint32_t v) { c.out_height = static_cast<uint16_t>(v); },
    [](BMP_decoder_ctx &c, uint32_t v) { c.bit_count = static_cast<int32_t>(v); },
    [](BMP_decoder_ctx &c, uint32_t v) { c.compression = static_cast<int32_t>(v); },
};

void put_geometry(BMP_decoder_ctx &c, const BMP_decoder_ctx &from) {
    c.image_width = from.image_width;
    c.image_height = from.image_height;
    c.out_width = from.out_width;
    c.out_height = from.out_height;
    c.bit_count = from.bit_count;
    c.compression = from.compression;
}

// A call that must be refused with BMP_ERR_BAD_CALL, calling nothing back and touching nothing.
template <class Call>
void expect_refused(Host &h, const uint8_t *row, size_t len, Call call, const char *what) {
    Snapshot was = take(h.ctx, row, len);
    h.frozen = true;
    const int32_t rc = call();
    h.frozen = false;
    same(was, take(h.ctx, row, len));
    check(rc == BMP_ERR_BAD_CALL, what);
}

// With no successful init behind it the record is not ready: every row call and every building
// block is refused and touches nothing, whatever rows_decoded and the geometry fields hold.
void expect_not_ready(Host &h) {
    BMP_decoder_ctx &c = h.ctx;
    uint8_t canary[16];
    memset(canary, 0xCD, sizeof canary);
    for (int i = 0; i < 2; ++i)
        expect_refused(
            h, canary, sizeof canary, [&] { return BMP_decode_row_pp(&c, canary); },
            "row call on a record that is not ready not refused");
    expect_refused(
        h, canary, sizeof canary, [&] { return BMP_decode_compressed(&c); },
        "band call on a record that is not ready not refused");
    expect_refused(
        h, canary, sizeof canary, [&] { return BMP_read_byte_header(&c, canary); },
        "byte reader without a state not refused");
    expect_refused(
        h, canary, sizeof canary, [&] { return BMP_req_data(&c); },
        "data request without a state not refused");
    expect_refused(
        h, canary, sizeof canary, [&] { return BMP_skip_bytes(&c, 3); },
        "skip without a state not refused");
    expect_refused(
        h, canary, sizeof canary, [&] { return iGetNumPaddingBytes(&c); },
        "padding without a state not refused");
}

// What one image's calls share.
struct Pass {
    Host &h;
    const Settings &s;
    Outcome &out;
    std::vector<uint8_t *> &blocks;
    Choices *choices;   // the keep-going mode's choices; null otherwise
    bool record = true; // whether results and rows count towards the outcome
};

// Allocates every listed block at exactly its size, filled, after freeing the previous ones.
void allocate(Pass &p) {
    BMP_decoder_ctx &c = p.h.ctx;
    for (uint8_t *b : p.blocks) free(b);
    p.blocks.clear();
    for (int32_t i = 0; i < c.num_mem_blocks; ++i) {
        BMP_mem_block &m = c.mem_blocks[i];
        check(m.size >= 0 && m.attr_a == 0 && m.attr_b == 2 && m.base == nullptr,
              "bad table entry");
        uint8_t *b = static_cast<uint8_t *>(malloc(m.size > 0 ? static_cast<size_t>(m.size) : 1));
        check(b != nullptr, "out of memory");
        memset(b, p.s.block_fill, static_cast<size_t>(m.size));
        m.base = b;
        p.blocks.push_back(b);
    }
}

// In the keep-going mode the host goes on after its injected failure, and its callbacks work again.
void go_on(Pass &p) {
    if (p.choices != nullptr && p.h.failed) {
        p.h.failed = false;
        p.h.fail_at = 0;
    }
}

// The injected failure, when it fires, must be the result of the call that was running.
bool failed(Pass &p, int32_t rc) {
    Host &h = p.h;
    bool stop;
    if (p.record) {
        stop = stop_on(h, rc, p.out);
    } else {
        check(h.failed ? rc == kInjected : rc != kInjected,
              "injected callback failure not returned unchanged");
        stop = rc != BMP_OK;
    }
    go_on(p);
    return stop;
}

// The work a band may cost the decoder: one pass over its output cells for the rows after the
// data has ended (or the codes leave blank), and the whole width for each source row the
// stream's bytes reach (a stored row, or a run-length code of two bytes, which can fill or end a
// row).
struct Work {
    uint64_t cells;
    uint64_t width;
    uint64_t scale;
    uint64_t rows_with_data;

    uint64_t band() {
        const uint64_t rows = rows_with_data < scale ? rows_with_data : scale;
        rows_with_data -= rows;
        return cells + rows * width + 1;
    }
};

Work work_of(const Host &h, const BMP_decoder_ctx &published) {
    Work w{};
    w.scale = static_cast<uint64_t>(bmp::scale_factor(published));
    w.width = published.image_width;
    w.cells = published.out_width;
    // The pixel data runs from the file header's data offset to the end of the stream.
    uint64_t offset = 0;
    for (int i = 0; i < 4 && h.size >= 14; ++i) offset |= uint64_t{h.data[10 + i]} << (8 * i);
    const uint64_t bytes = offset < h.size ? h.size - offset : 0;
    const uint64_t stride = (w.width * static_cast<uint32_t>(published.bit_count) + 31) / 32 * 4;
    if (published.compression == 1 || published.compression == 2) w.rows_with_data = bytes / 2 + 1;
    else
        w.rows_with_data = stride == 0 ? 0 : (bytes + stride - 1) / stride;
    return w;
}

// Row calls after an init that returned `rc`, until the end, the work budget, or (outside the
// keep-going mode) the first failure.
void rows(Pass &p, int32_t rc) {
    Host &h = p.h;
    const Settings &s = p.s;
    BMP_decoder_ctx &c = h.ctx;
    if (rc != BMP_OK) {
        check(c.state == nullptr, "a failed init left a state");
        if (p.choices != nullptr) expect_not_ready(h);
        return;
    }
    check(c.state == c.mem_blocks[0].base, "state is not block 0");
    check(c.info_a == 3 && c.info_b == 3 && c.rows_decoded == 0, "init outputs");
    check(c.out_width <= c.image_width, "out_width above image_width");
    // After a fresh query the planes are listed at exactly their size; a stale init accepts
    // entries larger than it needs.
    const int32_t planes = 12 * static_cast<int32_t>(c.out_width);
    check(p.record ? c.mem_blocks[1].size == planes : c.mem_blocks[1].size >= planes,
          "plane block size");
    // What init published: the harness sizes rows from it, whatever the record says later.
    BMP_decoder_ctx published = c;

    uint64_t budget = kWorkBudget;
    Work work = work_of(h, published);
    int32_t format = s.format;
    for (uint32_t n = 0;; ++n) {
        if (s.vary_format && !s.bad_format) {
            format = static_cast<int32_t>((s.format + n) & 3);
            c.output_format = format;
        }
        bool done = static_cast<uint16_t>(c.rows_decoded) >= published.out_height;
        if (!done && !s.bad_format) {
            const uint64_t band = work.band();
            if (budget < band) break;
            budget -= band;
        }
        if (s.bad_format_between && !s.bad_format && n % 3 == 1) {
            // Refused before anything is read or written, and the decode goes on as before.
            uint8_t canary[16];
            memset(canary, 0xCD, sizeof canary);
            // A code in the format's own byte that names no format: no flag makes it valid.
            c.output_format = 4 + static_cast<int32_t>(n % 252);
            expect_refused(
                h, canary, sizeof canary, [&] { return BMP_decode_row_pp(&c, canary); },
                "invalid output format between rows not refused");
            c.output_format = format;
        }
        published.output_format = format;
        size_t len = s.bad_format ? 16 : bmp::row_bytes(published);
        uint8_t *row = static_cast<uint8_t *>(malloc(len ? len : 1));
        check(row != nullptr, "out of memory");
        memset(row, 0xCD, len);
        // The keep-going mode sometimes overwrites a geometry field for one call: the decoder
        // works from its own copies, so nothing else may change.
        if (p.choices != nullptr && s.overwrite_geometry && (p.choices->next() & 3) == 0) {
            const uint32_t pick = p.choices->next();
            kGeometryWrites[pick % (sizeof kGeometryWrites / sizeof kGeometryWrites[0])](
                c, p.choices->next());
        }
        int32_t before = c.rows_decoded;
        if (done || s.bad_format) {
            // Nothing may be read, written or called back.
            Snapshot was = take(c, row, len);
            h.frozen = true;
            rc = BMP_decode_row_pp(&c, row);
            h.frozen = false;
            same(was, take(c, row, len));
            check(rc == (s.bad_format ? BMP_ERR_BAD_CALL : BMP_ROWS_DONE), "call after the end");
            if (p.record) p.out.results.push_back(rc);
            free(row);
            put_geometry(c, published);
            break;
        }
        const uint32_t answers_before = h.answers;
        rc = BMP_decode_row_pp(&c, row);
        put_geometry(c, published);
        const bool stop = failed(p, rc);
        check(c.rows_decoded == before + (rc == BMP_OK ? 1 : 0), "rows_decoded advanced wrongly");
        if (rc == BMP_OK) {
            // Layouts whose low bits are always clear, whatever the image.
            if (format == BMP_OUT_RGB555)
                for (size_t i = 0; i < len; i += 2)
                    check((row[i] & 1) == 0, "RGB555 word with bit 0 set");
            if (format == BMP_OUT_RGB666)
                for (size_t i = 0; i < len; ++i)
                    check((row[i] & 3) == 0, "RGB666 byte with bits 1-0 set");
            if (p.record) p.out.rows.insert(p.out.rows.end(), row, row + len);
        }
        free(row);
        if (stop) {
            // A row that failed once the host had answered ends the image: the keep-going host
            // tries more rows. One whose host answered no data request took nothing and may stay
            // ready for a retry.
            const bool took_nothing = rc == kInjected && h.answers == answers_before;
            if (!took_nothing || c.state == nullptr) {
                check(c.state == nullptr, "a failed row left a state");
                if (p.choices != nullptr) expect_not_ready(h);
            }
            break;
        }
    }
    // The exported run-length band decoder, called by a host past the image's last row: it may
    // only touch the record, its blocks and the stream.
    const bool rle = published.compression == 1 || published.compression == 2;
    if (s.extra_bands && !h.failed && c.state != nullptr && rle) {
        for (int i = 0; i < 2 && !h.failed; ++i) {
            const uint64_t band = work.band();
            if (budget < band) break;
            budget -= band;
            int32_t before = c.rows_decoded;
            const uint32_t answers_before = h.answers;
            rc = BMP_decode_compressed(&c);
            check(h.failed ? rc == kInjected : (rc == BMP_OK || rc == BMP_ERR_RLE_OVERRUN),
                  "band decoder result");
            check(c.rows_decoded == before, "band decoder counted a row");
            go_on(p);
            if (rc != BMP_OK) {
                // As for rows: a band whose host answered no data request may stay ready.
                if (rc == kInjected && h.answers == answers_before && c.state != nullptr) break;
                check(c.state == nullptr, "a failed band left a state");
                if (p.choices != nullptr) expect_not_ready(h);
                break;
            }
        }
    }
}

// One image on the record as it stands: query, blocks, init, rows. False when the query failed,
// so that no blocks are listed.
bool image(Pass &p) {
    Host &h = p.h;
    const Settings &s = p.s;
    BMP_decoder_ctx &c = h.ctx;
    c.output_format = s.bad_format ? 4 + s.format : s.format;
    c.scale_enable = s.scale_enable;
    c.max_width = s.max_width;
    c.max_height = s.max_height;
    // The fifth table entry is never written; entries past the count are left alone.
    BMP_mem_block sentinel = {0x11111111, 0x22222222, 0x33333333, &h};
    for (auto &b : c.mem_blocks) b = sentinel;
    const BMP_decoder_ctx was = c;
    const uint32_t calls_before = h.calls;

    int32_t rc = BMP_query_dec_mem(&c);
    if (s.max_width == 0 || s.max_height == 0) {
        check(rc == BMP_ERR_BAD_CALL && h.calls == calls_before,
              "zero maximum size not refused before reading");
        check(c.state == nullptr, "a refused query left a state");
        p.out.results.push_back(rc);
        return false;
    }
    if (failed(p, rc)) return false;
    check(c.num_mem_blocks >= 2 && c.num_mem_blocks <= 4, "memory table count outside 2..4");
    check(memcmp(&c.mem_blocks[4], &sentinel, sizeof sentinel) == 0, "fifth table entry written");
    for (int32_t i = c.num_mem_blocks; i < 5; ++i)
        check(memcmp(&c.mem_blocks[i], &sentinel, sizeof sentinel) == 0,
              "entry past the count written");
    check(h.pos == 0, "query did not leave the stream at its start");
    check(c.state == nullptr, "state not null between the query and init");
    check(c.image_width == was.image_width && c.image_height == was.image_height &&
              c.out_width == was.out_width && c.out_height == was.out_height &&
              c.bit_count == was.bit_count && c.compression == was.compression &&
              c.file_size == was.file_size && c.rows_decoded == was.rows_decoded,
          "query wrote a geometry field");
    if (p.choices != nullptr) expect_not_ready(h);

    allocate(p);
    rc = BMP_decoder_init(&c);
    if (failed(p, rc)) {
        // Init reads what the query read; only a callback can make it fail now.
        check(rc == kInjected, "init refused a stream the query accepted");
    }
    rows(p, rc);
    return true;
}

Outcome run(const Settings &s, const uint8_t *bmp, size_t bmp_len) {
    Outcome out;
    Host h;
    memset(&h.ctx, 0, sizeof h.ctx);
    h.data = bmp;
    h.size = bmp_len;
    memcpy(h.chunks, s.chunks, sizeof h.chunks);
    h.fail_at = s.fail_at;
    h.ctx.req_data_cb = req_data;
    h.ctx.seek_cb = seek;

    std::vector<uint8_t *> blocks;
    Choices choices{s.seed};
    Pass first{h, s, out, blocks, s.keep_going ? &choices : nullptr};
    const bool listed = image(first);
    if (s.keep_going && s.max_width != 0 && s.max_height != 0) {
        // The host reuses the record. First it calls init again without putting the stream back:
        // whatever the bytes there make of it is no part of the outcome, which may depend on how
        // far the deliveries ran ahead.
        if (listed) {
            Pass stale = first;
            stale.record = false;
            const int32_t rc = BMP_decoder_init(&h.ctx);
            failed(stale, rc);
            rows(stale, rc);
        }
        // Then a second image from the start of the stream, with other settings, so that the
        // record's stale geometry and row count belong to another scale.
        Settings other = s;
        other.scale_enable ^= 1;
        other.format = (s.format + 1) & 3;
        h.pos = 0;
        Pass second{h, other, out, blocks, &choices};
        image(second);
    }
    h.release();
    for (uint8_t *b : blocks) free(b);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kPrefix) return 0;
    Settings s;
    s.format = data[0] & 3;
    s.scale_enable = (data[0] >> 2) & 1;
    s.vary_format = (data[0] >> 3) & 1;
    s.bad_format = (data[0] >> 4) & 1;
    s.bad_format_between = (data[0] >> 5) & 1;
    s.extra_bands = (data[0] >> 6) & 1;
    s.max_width = static_cast<uint16_t>(data[1] | data[2] << 8);
    s.max_height = static_cast<uint16_t>(data[3] | data[4] << 8);
    for (int i = 0; i < 4; ++i) s.chunks[i] = data[5 + i];
    s.fail_at = static_cast<uint32_t>(data[9] | data[10] << 8);
    s.keep_going = (data[0] >> 7) & 1;
    s.overwrite_geometry = s.keep_going;
    s.seed = 0x9E3779B9u;
    for (size_t i = 0; i < size; ++i) s.seed = (s.seed ^ data[i]) * 0x01000193u;
    if (s.seed == 0) s.seed = 1;

    // Exact-size copy of the stream so nothing can be read past its end.
    size_t bmp_len = size - kPrefix;
    uint8_t *bmp = static_cast<uint8_t *>(malloc(bmp_len ? bmp_len : 1));
    memcpy(bmp, data + kPrefix, bmp_len);

    Outcome cut = run(s, bmp, bmp_len);
    if (s.fail_at == 0) {
        Settings whole = s;
        for (auto &c : whole.chunks) c = 0;
        // Nothing the decoder reads may come from a block before the decoder wrote it, colour
        // table entries past the end of the data included.
        whole.block_fill = 0x5A;
        whole.overwrite_geometry = false;
        Outcome ref = run(whole, bmp, bmp_len);
        check(cut.results == ref.results, "results depend on how the stream is cut");
        check(cut.rows == ref.rows, "row bytes depend on how the stream is cut");
    }
    free(bmp);
    return 0;
}
