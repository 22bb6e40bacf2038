// SPDX-License-Identifier: MIT
#include "bmp_builder.h"

#include <algorithm>

namespace bmptest {

namespace {

// Turns the settings collected in a Bmp into the bytes of a file, and packs pixel values into
// bytes for its rows. build() prepares the info header, masks and colour table first, because the
// file header in front of them depends on their lengths, then appends the pieces in file order.
// Declared fields are not checked against the content, so a test can build a file that contradicts
// itself. The packers leave rows unpadded; build() pads those given through rows().
void put16(Bytes &b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

Bytes Bmp::build() const {
    const bool core = header_size_ <= 12;

    // The info header's fields laid out in full, then cut to the declared size.
    // Absurd declared sizes are written as their first 80 bytes; the file then ends early.
    const uint32_t emitted = header_size_ <= 65536 ? std::max<uint32_t>(header_size_, 4) : 80;
    // At least 80 bytes even for a smaller declared size, so the writes at fixed offsets below
    // stay inside the buffer.
    Bytes info(std::max<uint32_t>(80, emitted), 0);
    put32(info, 0, header_size_);
    if (core) {
        put16(info, 4, static_cast<uint16_t>(width_));
        put16(info, 6, static_cast<uint16_t>(height_));
        put16(info, 8, planes_);
        put16(info, 10, bits_);
    } else {
        put32(info, 4, static_cast<uint32_t>(width_));
        put32(info, 8, static_cast<uint32_t>(height_));
        put16(info, 12, planes_);
        put16(info, 14, bits_);
        put32(info, 16, compression_);
        put32(info, 20, image_size_);
        put32(info, 24, static_cast<uint32_t>(x_ppm_));
        put32(info, 28, static_cast<uint32_t>(y_ppm_));
        put32(info, 32, colors_used_);
        // Offsets 40 to 55, so a 40-byte header loses the masks again in the resize below.
        for (int i = 0; i < 4; ++i) put32(info, 40 + 4 * i, masks_[i]);
    }
    // Applied after the regular fields, so a poke overrides them, and a later poke wins over an
    // earlier one.
    for (const auto &[offset, bytes] : pokes_)
        for (size_t i = 0; i < bytes.size() && offset + i < info.size(); ++i)
            info[offset + i] = bytes[i];
    info.resize(emitted);

    Bytes after;
    if (masks_after_)
        for (uint32_t m : *masks_after_) {
            Bytes v = le32(m);
            after.insert(after.end(), v.begin(), v.end());
        }

    Bytes table = palette_;
    if (!palette_is_raw_) {
        table.clear();
        for (uint32_t e : palette_entries_) {
            table.push_back(static_cast<uint8_t>(e));
            table.push_back(static_cast<uint8_t>(e >> 8));
            table.push_back(static_cast<uint8_t>(e >> 16));
            // Core tables have three bytes per entry, long-form tables four.
            if (!core) table.push_back(palette_pad_);
        }
    }

    size_t data_size = pixels_.size();
    if (use_rows_) {
        data_size = 0;
        // Counts each row with its padding: 9 bytes take (9 + 3) / 4 * 4 = 12.
        for (const Bytes &r : rows_) data_size += (r.size() + 3) / 4 * 4;
    }

    const size_t offset = 14 + info.size() + after.size() + table.size() + gap_.size();
    const size_t total = offset + data_size + trailer_.size();

    Bytes out(14, 0);
    out.reserve(total);
    put16(out, 0, type_);
    // An explicit size or offset changes only the header field; the pieces stay where they are.
    put32(out, 2, file_size_.value_or(static_cast<uint32_t>(total)));
    put32(out, 10, data_offset_.value_or(static_cast<uint32_t>(offset)));
    for (const Bytes *part : std::initializer_list<const Bytes *>{&info, &after, &table, &gap_})
        out.insert(out.end(), part->begin(), part->end());
    if (use_rows_) {
        for (const Bytes &r : rows_) {
            out.insert(out.end(), r.begin(), r.end());
            // The outer remainder keeps full rows unpadded: 9 bytes get 3 more, 8 bytes get (4 -
            // 0) % 4 = 0.
            out.resize(out.size() + (4 - r.size() % 4) % 4, row_fill_);
        }
    } else {
        out.insert(out.end(), pixels_.begin(), pixels_.end());
    }
    out.insert(out.end(), trailer_.begin(), trailer_.end());
    return out;
}

Bytes le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

Bytes le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes pack(uint16_t bits, const std::vector<uint32_t> &values) {
    Bytes out;
    if (bits < 8) {
        const uint32_t mask = (1u << bits) - 1;
        // Rounds up to whole bytes: three 4-bit values need (12 + 7) / 8 = 2.
        out.assign((values.size() * bits + 7) / 8, 0);
        for (size_t i = 0; i < values.size(); ++i) {
            const size_t bit = i * bits;
            // Needs a width of 1, 2 or 4, so that no value straddles two bytes. With 4 bits, value
            // 0 shifts left by 4 and value 1 by 8 - 4 - 4 = 0.
            out[bit / 8] |= static_cast<uint8_t>((values[i] & mask) << (8 - bits - bit % 8));
        }
        return out;
    }
    // Bytes per value; bits of a value above this width are dropped, such as the top byte at 24
    // bits.
    const size_t step = bits / 8;
    out.resize(values.size() * step);
    for (size_t i = 0; i < values.size(); ++i)
        for (size_t k = 0; k < step; ++k)
            out[i * step + k] = static_cast<uint8_t>(values[i] >> (8 * k));
    return out;
}

Bytes pack1(const std::vector<int> &bits) {
    std::vector<uint32_t> values;
    // Any nonzero input counts as a set bit, where pack() alone would keep just the lowest bit.
    for (int b : bits) values.push_back(b != 0);
    return pack(1, values);
}

Bytes pack4(const std::vector<int> &nibbles) {
    return pack(4, std::vector<uint32_t>(nibbles.begin(), nibbles.end()));
}

Bytes px16(std::initializer_list<uint16_t> values) {
    return pack(16, std::vector<uint32_t>(values.begin(), values.end()));
}

} // namespace bmptest
