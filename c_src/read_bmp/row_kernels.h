// SPDX-License-Identifier: MIT
// The per-depth pixel readers and the two loops built from them: one writes output pixels
// straight into the row, the other adds pixels into box sums.
#ifndef BMPDEC_ROW_KERNELS_H
#define BMPDEC_ROW_KERNELS_H

#include "box.h"
#include "pixel_formats.h"
#include "pixel_tables.h"

#include <array>
#include <stddef.h>
#include <stdint.h>
#include <type_traits>
#include <utility>

namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE {

// A depth reads one unit (a byte for 1, 4 and 8 bits, a whole pixel above) and yields the
// packed pixels it holds. `Wide` allows reading the byte after a 24-bit pixel. kUnroll is how
// many steps (units, or pairs of pixels) a turn of a row loop takes.
struct Pal1 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 8, kUnroll = 1;
    static uint32_t index(uint8_t b, uint32_t k) { return b >> (7 - k) & 1u; }
    template <class F, bool Wide>
    static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut) {
#pragma GCC unroll 8
        for (uint32_t k = 0; k < 8; ++k) v[k] = lut[index(p[0], k)];
    }
    // A whole byte's eight pixels, copied from the table's nibbles (row-writing tables only).
    template <class F> static void put_group(const uint8_t *p, uint8_t *dst, const uint32_t *lut) {
        constexpr uint32_t kNibbleBytes = 4 * F::Out::kBytes;
        const uint8_t *nibbles = reinterpret_cast<const uint8_t *>(lut + kGroupTable);
        memcpy(dst, nibbles + (p[0] >> 4) * kNibbleBytes, kNibbleBytes);
        memcpy(dst + kNibbleBytes, nibbles + (p[0] & 0x0Fu) * kNibbleBytes, kNibbleBytes);
    }
};

struct Pal4 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 2, kUnroll = 4;
    static uint32_t index(uint8_t b, uint32_t k) { return k == 0 ? b >> 4 : b & 0x0Fu; }
    template <class F, bool Wide>
    static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut) {
        v[0] = lut[index(p[0], 0)];
        v[1] = lut[index(p[0], 1)];
    }
    // A whole byte's two pixels, copied from the table's groups (row-writing tables only). Two
    // 3-byte pixels go as 8 bytes: the next pair's bytes overwrite the last 2 in the row.
    template <class F> static void put_group(const uint8_t *p, uint8_t *dst, const uint32_t *lut) {
        constexpr uint32_t kPairBytes = 2 * F::Out::kBytes;
        const uint8_t *pairs = reinterpret_cast<const uint8_t *>(lut + kGroupTable);
        memcpy(dst, pairs + p[0] * kPairBytes, kPairBytes == 6 ? 8 : kPairBytes);
    }
};

struct Pal8 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 1, kUnroll = 8;
    // Box sums take each index's lanes from the table where the host adds 64 bits at once.
    static constexpr bool kSumsLanes = PixelTables::kPaletteLanes;
    template <class F, bool Wide>
    static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut) {
        v[0] = lut[p[0]];
    }
};

struct Rgb16 {
    static constexpr uint32_t kUnitBytes = 2, kGroup = 1, kUnroll = 8;
    template <class F, bool Wide>
    static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut) {
        v[0] = lut[p[0]] | lut[PixelTables::kHighByte + p[1]];
    }
};

// RGB565 rows of 16-bit pixels whose masks need no table: 5-6-5 pixels are their own output;
// 5-5-5 pixels move red and green up a bit (green's new low bit 0), two pixels to a word.
struct Rgb16Rows {
    static uint32_t widen555(uint32_t w) { return (w & 0x7FE07FE0u) << 1 | (w & 0x001F001Fu); }
    static void copy565(const uint8_t *src, uint8_t *dst, uint32_t npix, const uint32_t *) {
        memcpy(dst, src, 2 * npix);
    }
    static void from555(const uint8_t *src, uint8_t *dst, uint32_t npix, const uint32_t *) {
        if constexpr (has(Kernels::rgb565_from555)) Kernels::rgb565_from555(src, dst, npix);
        uint32_t w;
        if constexpr (has(Kernels::widen555)) {
            // Where a word takes two steps, four words a turn, then one at a time.
            auto word = [&](uint32_t k) {
                w = Kernels::widen555(load_le32(src + 4 * k));
                memcpy(dst + 4 * k, &w, sizeof w);
            };
            for (; npix >= 8; npix -= 8, src += 16, dst += 16) {
                word(0);
                word(1);
                word(2);
                word(3);
            }
            for (; npix >= 2; npix -= 2, src += 4, dst += 4) word(0);
            if (npix != 0) {
                uint16_t last;
                memcpy(&last, src, sizeof last);
                w = Kernels::widen555(last);
                memcpy(dst, &w, sizeof last);
            }
            return;
        }
        for (; npix >= 2; npix -= 2, src += 4, dst += 4) {
            w = widen555(load_le32(src));
            memcpy(dst, &w, sizeof w);
        }
        if (npix != 0) {
            uint16_t last;
            memcpy(&last, src, sizeof last);
            w = widen555(last);
            memcpy(dst, &w, sizeof last);
        }
    }
};

struct Bgr24 {
    static constexpr uint32_t kUnitBytes = 3, kGroup = 1, kUnroll = 8;
    template <class F, bool Wide>
    static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *) {
        const uint32_t bgr = Wide ? load_le32(p) : (p[0] | p[1] << 8 | p[2] << 16);
        v[0] = F::from_bgrx(bgr);
    }
};

struct Bgrx32 {
    static constexpr uint32_t kUnitBytes = 4, kGroup = 1, kUnroll = 8;
    template <class F, bool Wide>
    static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *) {
        v[0] = F::from_bgrx(load_le32(p));
    }
};

// Raw pixel words, also the words box sums take: blue in bits 0-7, green 8-15, red 16-23, the
// order 24- and 32-bit pixels arrive in and the packing of the lookup tables for scaled rows.
struct BgrWord {
    static uint32_t from_bgrx(uint32_t v) { return v; }
};

// Runs `step` n times, U steps to a loop turn while U remain, then one at a time: the unrolled
// turns without the jump into their middle that a compiler builds for a count it cannot know.
template <uint32_t U, class Step>
inline __attribute__((always_inline)) void repeat(uint32_t n, Step &&step) {
    if constexpr (U > 1) {
        for (; n >= U; n -= U) {
#pragma GCC unroll 16
            for (uint32_t k = 0; k < U; ++k) step();
        }
    }
    for (; n != 0; --n) step();
}

// Writes npix pixels (at least 1) from src to dst, U steps to a loop turn. All but the last
// group may use wide loads and stores, since the run goes on after them.
template <class D, class F, uint32_t U = D::kUnroll>
__attribute__((noinline)) void write_pixels(const uint8_t *src, uint8_t *dst, uint32_t npix,
                                            const uint32_t *lut) {
    constexpr uint32_t G = D::kGroup, B = F::Out::kBytes;
    uint32_t v[G];
    // Where the target builds a pair cheaper than two single pixels.
    if constexpr (requires { F::kPairs; } && has(Kernels::pack_rgb565_pair)) {
        // Pairs of 16-bit pixels, one store each, while another pixel follows the pair; the
        // last one or two pixels are read exactly.
        const uint32_t pairs = (npix - 1) / 2;
        repeat<U>(pairs, [&] {
            uint32_t a, b;
            D::template unpack<BgrWord, true>(src, &a, lut);
            D::template unpack<BgrWord, true>(src + D::kUnitBytes, &b, lut);
            src += 2 * D::kUnitBytes;
            const uint32_t pair = F::pack_pair(a, b);
            memcpy(dst, &pair, sizeof pair);
            dst += 2 * B;
        });
        for (uint32_t k = 0, rest = npix - pairs * 2; k < rest; ++k) {
            D::template unpack<F, false>(src + k * D::kUnitBytes, v, lut);
            F::Out::put_exact(dst + k * B, v[0]);
        }
        return;
    }
    // Elsewhere 24- and 32-bit pixels may go eight at a time through the vector unit.
    if constexpr (D::kUnitBytes >= 3) {
        if constexpr (Kernels::template kWrites8<D::kUnitBytes, B>)
            Kernels::template write8s<D::kUnitBytes, B>(src, dst, npix);
    }
    const uint32_t wide_groups = (npix - 1) / G;
    repeat<U>(wide_groups, [&] {
        if constexpr (requires { D::template put_group<F>(src, dst, lut); }) {
            D::template put_group<F>(src, dst, lut);
        } else {
            D::template unpack<F, true>(src, v, lut);
#pragma GCC unroll 8
            for (uint32_t k = 0; k < G; ++k) F::Out::put_wide(dst + k * B, v[k]);
        }
        src += D::kUnitBytes;
        dst += G * B;
    });
    const uint32_t rest = npix - wide_groups * G;
    if constexpr (G == 1) {
        D::template unpack<F, false>(src, v, lut);
        F::Out::put_exact(dst, v[0]);
    } else {
        for (uint32_t k = 0; k < rest; ++k)
            F::Out::put_exact(dst + k * B, lut[D::index(src[0], k)]);
    }
}

template <class D> constexpr bool sums_lanes() {
    if constexpr (requires { D::kSumsLanes; }) return D::kSumsLanes;
    else
        return false;
}

// One pixel, read wide unless `Wide` is false, into sums of a cell.
template <class D, bool Wide = true, class Sums>
inline __attribute__((always_inline)) void sum_step(const uint8_t *&p, const uint32_t *lut,
                                                    Sums &sums) {
    if constexpr (sums_lanes<D>()) {
        sums.add(lut + kLaneTable + 2 * *p++);
    } else {
        uint32_t v;
        D::template unpack<BgrWord, Wide>(p, &v, lut);
        sums.add(v);
        p += D::kUnitBytes;
    }
}

// n pixels of one cell, every one read wide, into sums: 4-byte pixels four a step where the
// target can, then four steps a turn and single steps.
template <class D, class Sums>
inline __attribute__((always_inline)) void sum_in_cell(const uint8_t *&src, const uint32_t *lut,
                                                       Sums &sums, uint32_t n) {
    if constexpr (D::kUnitBytes == 4 && has(Kernels::bgrx32_steps))
        Kernels::bgrx32_steps(src, n, sums.br, sums.all);
    for (uint32_t q = n / 4; q != 0; --q) {
        sum_step<D>(src, lut, sums);
        sum_step<D>(src, lut, sums);
        sum_step<D>(src, lut, sums);
        sum_step<D>(src, lut, sums);
    }
    for (uint32_t r = n % 4; r != 0; --r) sum_step<D>(src, lut, sums);
}

template <class D> using CellSums = std::conditional_t<sums_lanes<D>(), UnitSums, LaneSums>;

// A cell's sums start from zero where they are added onto the planes at its end, else from the
// planes' and replace them (BMPDEC_ADDS_TO_MEMORY).
template <class Sums> inline Sums start_cell(const int32_t *red, const int32_t *green) {
    if constexpr (BMPDEC_ADDS_TO_MEMORY) return Sums{};
    else
        return Sums::from(static_cast<uint32_t>(*red), static_cast<uint32_t>(*green));
}
template <class Sums> inline void end_cell(int32_t *red, int32_t *green, const Sums &sums) {
    if constexpr (BMPDEC_ADDS_TO_MEMORY) {
        *red = static_cast<int32_t>(static_cast<uint32_t>(*red) + sums.br_sum());
        *green = static_cast<int32_t>(static_cast<uint32_t>(*green) + sums.g_sum());
    } else {
        *red = static_cast<int32_t>(sums.br_sum());
        *green = static_cast<int32_t>(sums.g_sum());
    }
}

// Sums `whole` cells of a packed band from the planes' cells at `red` and `green` on, in
// registers, every pixel read wide; returns where the next pixel starts. Cells are S pixels wide
// (S = 0: s wide, taken as s / 4 turns of four steps, then s % 4 steps).
template <class D, uint32_t S>
const uint8_t *sum_cells(const uint8_t *src, const uint32_t *lut, int32_t *red, int32_t *green,
                         uint32_t whole, uint32_t s) {
    using Sums = CellSums<D>;
    const uint32_t quads = s / 4, rest = s % 4;
    for (int32_t *const end = red + whole; red != end; ++red, ++green) {
        Sums sums = start_cell<Sums>(red, green);
        if constexpr (S != 0) {
#pragma GCC unroll 16
            for (uint32_t i = 0; i < S; ++i) sum_step<D>(src, lut, sums);
        } else {
            for (uint32_t q = quads; q != 0; --q) {
                sum_step<D>(src, lut, sums);
                sum_step<D>(src, lut, sums);
                sum_step<D>(src, lut, sums);
                sum_step<D>(src, lut, sums);
            }
            for (uint32_t r = rest; r != 0; --r) sum_step<D>(src, lut, sums);
        }
        end_cell(red, green, sums);
    }
    return src;
}

// Sums `whole` cells of a packed band in registers, every pixel read wide, through the target's
// kernels where it has them for the depth and the cell width; `spare` bytes after the cells may
// be read too. Returns where the next pixel starts.
template <class D>
const uint8_t *sum_whole_cells(const uint8_t *src, const uint32_t *lut, const Box &box,
                               uint32_t whole, uint32_t spare) {
    int32_t *red = box.red + box.cell, *green = box.green + box.cell;
    const uint32_t s = box.scale;
    if constexpr (D::kUnitBytes == 4 && has(Kernels::wide_cells_bgrx32)) {
        if (s > 4) {
            Kernels::wide_cells_bgrx32(src, red, green, whole, s);
            return src;
        }
    }
    if constexpr (D::kUnitBytes == 3 && has(Kernels::wide_cells_bgr24)) {
        if (s > 4) {
            const uint32_t left = Kernels::wide_cells_bgr24(src, red, green, whole, s, spare);
            return sum_cells<D, 0>(src, lut, red + whole - left, green + whole - left, left, s);
        }
    }
    // 16-bit pixels whose channels are all shifted bit fields, at the cell widths the target has
    // kernels for.
    if constexpr (std::is_same_v<D, Rgb16> && has(Kernels::cells_rgb16)) {
        if (lut[kMaskShifts] != 0) {
            const uint32_t left =
                Kernels::cells_rgb16(src, red, green, whole, s, spare, lut + kMaskShifts);
            red += whole - left;
            green += whole - left;
            whole = left;
        }
    }
    // Boxes 4 pixels wide, the common case for photographs: 24- and 32-bit ones four cells at a
    // time through the vector unit where the target has one, the rest through a loop of their
    // own.
    constexpr kernel_slots::Cells4Fn cells4 = D::kUnitBytes == 3   ? Kernels::cells4_bgr24
                                              : D::kUnitBytes == 4 ? Kernels::cells4_bgrx32
                                                                   : nullptr;
    if constexpr (has(cells4)) {
        if (s == 4) {
            const uint32_t left = cells4(src, red, green, whole);
            red += whole - left;
            green += whole - left;
            whole = left;
        }
    }
    if (s == 4) return sum_cells<D, 4>(src, lut, red, green, whole, 4);
    return sum_cells<D, 0>(src, lut, red, green, whole, s);
}

// Adds n pixels (n + count at most the cell's width) to the current cell of a packed band in
// registers, all but the last read wide, the last read wide when `last_wide`. Returns where the
// next pixel starts.
template <class D>
inline __attribute__((always_inline)) const uint8_t *sum_part_cell(const uint8_t *src,
                                                                   const uint32_t *lut, Box &box,
                                                                   uint32_t n, bool last_wide) {
    using Sums = CellSums<D>;
    Sums sums = box.lanes_of<Sums>(box.cell);
    sum_in_cell<D>(src, lut, sums, last_wide ? n : n - 1);
    if (!last_wide) sum_step<D, false>(src, lut, sums);
    box.store_lanes(box.cell, sums);
    box.count += n;
    if (box.count == box.scale) {
        box.count = 0;
        ++box.cell;
    }
    return src;
}

// The box word of pixel `pos` of a row of 1- or 4-bit pixels.
template <class D> uint32_t grouped_pixel(const uint8_t *src, uint32_t pos, const uint32_t *lut) {
    return lut[D::index(src[pos / D::kGroup], pos % D::kGroup)];
}

// The lanes of entry i of a table of pairs of words as one 64-bit word: blue and red low, green
// high. The index is widened first so that it scales in the address.
inline uint64_t lanes_at(const uint32_t *pairs, size_t i) {
    uint64_t v;
    memcpy(&v, pairs + 2 * i, sizeof v);
    return v;
}

// The cells of a packed band from one on, each added once onto its sums so far: no lane of a
// cell's sums carries into the next, so each plane takes its half of the lanes as it is.
struct CellLanes {
    int32_t *red, *green;
    void add(uint64_t lanes) {
        *red = static_cast<int32_t>(static_cast<uint32_t>(*red) + static_cast<uint32_t>(lanes));
        *green = static_cast<int32_t>(static_cast<uint32_t>(*green) +
                                      static_cast<uint32_t>(lanes >> 32));
        ++red;
        ++green;
    }
};

// The lanes of N whole bytes of 4-bit pixels.
template <uint32_t N>
inline __attribute__((always_inline)) uint64_t byte_lanes(const uint8_t *p, const uint32_t *units) {
    uint64_t sum = 0;
#pragma GCC unroll 8
    for (uint32_t k = 0; k < N; ++k) sum += lanes_at(units, p[k]);
    return sum;
}

// The lanes of one 4-bit pixel: those of the byte that holds it twice, halved. Every lane of
// those is even, so halving the whole word moves no bit into another lane.
inline uint64_t pal4_pixel_lanes(uint32_t index, const uint32_t *units) {
    return lanes_at(units, index * 0x11u) >> 1;
}

// The lanes of a cell of 4-bit pixels from byte p: the low pixel of p[0] when `Lead`, then H
// whole bytes, then the high pixel of the byte after them when `Trail`.
template <bool Lead, bool Trail, uint32_t H>
inline __attribute__((always_inline)) uint64_t pal4_cell(const uint8_t *p, const uint32_t *units) {
    uint64_t lanes = byte_lanes<H>(p + Lead, units);
    if constexpr (Lead) lanes += pal4_pixel_lanes(p[0] & 0x0Fu, units);
    if constexpr (Trail) lanes += pal4_pixel_lanes(p[Lead + H] >> 4u, units);
    return lanes;
}

// `whole` cells of 4-bit pixels S wide from byte p (from its low pixel when `low`, for odd S).
// Even widths are S / 2 whole bytes. Odd widths S = 2h + 1 alternate: a cell from a byte is h
// bytes and the next one's high pixel, the cell after it that byte's low pixel and h bytes, so
// two cells take S bytes.
template <uint32_t S>
void sum_pal4_cells(const uint8_t *p, bool low, const uint32_t *units, CellLanes out,
                    uint32_t whole) {
    constexpr uint32_t h = S / 2;
    if constexpr (S % 2 == 0) {
#pragma GCC unroll 4
        for (; whole != 0; --whole, p += h) out.add(pal4_cell<false, false, h>(p, units));
    } else {
        if (low && whole != 0) {
            out.add(pal4_cell<true, false, h>(p, units));
            p += h + 1;
            --whole;
        }
        for (; whole >= 2; whole -= 2, p += S) {
            out.add(pal4_cell<false, true, h>(p, units));
            out.add(pal4_cell<true, false, h>(p + h, units));
        }
        if (whole != 0) out.add(pal4_cell<false, true, h>(p, units));
    }
}

// The loops of sum_pal4_cells for every width of a packed band, each with its width known.
using Pal4CellsFn = void (*)(const uint8_t *p, bool low, const uint32_t *units, CellLanes out,
                             uint32_t whole);
template <size_t... S>
constexpr std::array<Pal4CellsFn, sizeof...(S)> pal4_cell_loops(std::index_sequence<S...>) {
    return {sum_pal4_cells<static_cast<uint32_t>(S)>...};
}
template <class D>
constexpr auto kPal4CellLoops =
    pal4_cell_loops(std::make_index_sequence<Box::kMaxPackedScale + 1>());

// The lanes of pixel colour 0 of a 1-bit image: a quarter of those of a nibble of colour 0, every
// lane of which is a multiple of 4.
inline uint64_t pal1_colour0_lanes(const uint32_t *lut) {
    return lanes_at(lut + kUnitTable, 0) >> 2;
}

// `whole` cells of 1-bit pixels S wide (2, 4, or 8 where bytes have lanes) from byte p on, 8 / S
// a byte: each cell's bits looked up as a nibble (or byte), less the lanes of the pixels of colour
// 0 its top bits stand for.
template <uint32_t S>
void sum_pal1_byte_cells(const uint8_t *p, const uint32_t *lut, CellLanes out, uint32_t whole) {
    constexpr uint32_t G = S <= 4 ? 4 : kBitGroup, kPerByte = 8 / S;
    static_assert(8 % S == 0 && S <= G);
    const uint32_t *const groups = lut + (G == 4 ? kUnitTable : kBitGroupTable);
    const uint64_t padding = (G - S) * pal1_colour0_lanes(lut);
    auto cell = [&](uint32_t k) {
        return lanes_at(groups, p[0] >> (8 - S * (k + 1)) & ((1u << S) - 1)) - padding;
    };
#pragma GCC unroll 2
    for (; whole >= kPerByte; whole -= kPerByte, ++p) {
#pragma GCC unroll 8
        for (uint32_t k = 0; k < kPerByte; ++k) out.add(cell(k));
    }
    for (uint32_t k = 0; k < whole; ++k) out.add(cell(k));
}

// `whole` cells of 1-bit pixels s wide from pixel pos of the `bytes` bytes at src, each a window
// of its bits: taken big-endian from the bytes they lie in (at most three), right-aligned in N
// groups of kBitGroup bits whose top kBitGroup * N - s bits are 0, so the groups' lanes less those
// of that many pixels of colour 0 are the cell's. Windows load 4 bytes while their first byte has
// three after it, then only the cell's bytes.
template <uint32_t N>
void sum_pal1_windows(const uint8_t *src, uint32_t bytes, uint32_t pos, uint32_t s,
                      const uint32_t *lut, CellLanes out, uint32_t whole) {
    constexpr uint32_t G = kBitGroup;
    const uint32_t *const groups = lut + kBitGroupTable;
    const uint64_t padding = (G * N - s) * pal1_colour0_lanes(lut);
    auto add_cell = [&](uint32_t window) {
        const uint32_t bits = window << (pos % 8) >> (32 - s);
        uint64_t lanes = 0;
#pragma GCC unroll 4
        for (uint32_t k = 0; k < N; ++k) lanes += lanes_at(groups, bits >> G * k & ((1u << G) - 1));
        out.add(lanes - padding);
        pos += s;
    };
    // Cells from pixel wide_end on start in one of the last three bytes.
    const uint32_t wide_end = bytes > 3 ? 8 * (bytes - 3) : 0;
    uint32_t wide = pos < wide_end ? (wide_end - pos + s - 1) / s : 0;
    if (wide > whole) wide = whole;
    for (uint32_t k = wide; k != 0; --k) add_cell(__builtin_bswap32(load_le32(src + pos / 8)));
    for (whole -= wide; whole != 0; --whole) {
        uint32_t window = 0;
        for (uint32_t b = pos / 8, k = 0; b + k <= (pos + s - 1) / 8; ++k)
            window |= static_cast<uint32_t>(src[b + k]) << (24 - 8 * k);
        add_cell(window);
    }
}

// `whole` cells of 1-bit pixels s wide from pixel pos: cells that split bytes evenly from a byte
// a byte at a time, any other as windows of one to 16 / kBitGroup groups.
inline void sum_pal1_cells(const uint8_t *src, uint32_t bytes, uint32_t pos, uint32_t s,
                           const uint32_t *lut, CellLanes out, uint32_t whole) {
    if (pos % 8 == 0) {
        if (s == 2) return sum_pal1_byte_cells<2>(src + pos / 8, lut, out, whole);
        if (s == 4) return sum_pal1_byte_cells<4>(src + pos / 8, lut, out, whole);
        if constexpr (kBitGroup == 8)
            if (s == 8) return sum_pal1_byte_cells<8>(src + pos / 8, lut, out, whole);
    }
    static_assert(Box::kMaxPackedScale <= 16);
    if (s <= kBitGroup) return sum_pal1_windows<1>(src, bytes, pos, s, lut, out, whole);
    if (kBitGroup == 8 || s <= 2 * kBitGroup)
        return sum_pal1_windows<2>(src, bytes, pos, s, lut, out, whole);
    if (s <= 3 * kBitGroup) return sum_pal1_windows<3>(src, bytes, pos, s, lut, out, whole);
    return sum_pal1_windows<4>(src, bytes, pos, s, lut, out, whole);
}

// Sums `whole` cells of a packed band of 1- or 4-bit pixels from pixel `pos` of the `bytes`
// bytes at src, through the tables of lanes of groups of their pixels; returns the cells summed.
// Cells of an even width of 4-bit pixels from a low pixel, which no buffer of whole bytes gives,
// are left to the caller.
template <class D>
uint32_t sum_grouped_cells(const uint8_t *src, uint32_t bytes, uint32_t pos, const uint32_t *lut,
                           Box &box, uint32_t whole) {
    const uint32_t s = box.scale;
    const uint32_t *const units = lut + kUnitTable;
    int32_t *const red = box.red + box.cell, *const green = box.green + box.cell;
    if constexpr (D::kGroup == 8) {
        if constexpr (has(Kernels::pal1_cells))
            Kernels::pal1_cells(src, bytes, pos, s, lut[0], lut[1], red, green, whole);
        else
            sum_pal1_cells(src, bytes, pos, s, lut, CellLanes{red, green}, whole);
    } else {
        if (s % 2 == 0 && pos % 2 != 0) return 0;
        if constexpr (has(Kernels::pal4_cells))
            Kernels::pal4_cells(src + pos / 2, pos % 2 != 0, lut, units, red, green, whole, s);
        else
            kPal4CellLoops<D>[s](src + pos / 2, pos % 2 != 0, units, CellLanes{red, green}, whole);
    }
    return whole;
}

// Adds npix pixels (at least 1) from src into the box sums; pixels past a full row are dropped.
// In a packed band, whole cells are summed in registers and added to the planes once.
template <class D>
__attribute__((noinline)) void add_pixels(const uint8_t *src, uint32_t npix, const uint32_t *lut,
                                          Box &box) {
    constexpr uint32_t G = D::kGroup;
    uint32_t take = box.room();
    if (take > npix) take = npix;
    if (take == 0) return;
    if constexpr (G == 1) {
        if (box.packed()) {
            // Every pixel but the run's last may be read wide.
            const bool followed = take < npix;
            uint32_t wide = followed ? take : take - 1;
            if (box.count != 0 && wide != 0) {
                // Finishes a cell begun in an earlier call, in registers.
                const uint32_t n = wide < box.scale - box.count ? wide : box.scale - box.count;
                src = sum_part_cell<D>(src, lut, box, n, true);
                wide -= n;
                take -= n;
            }
            const uint32_t whole = wide / box.scale;
            if (whole != 0) {
                // Past the cells, the rest of the wide pixels and the byte a wide read takes.
                const uint32_t spare = (wide - whole * box.scale) * D::kUnitBytes + 1;
                src = sum_whole_cells<D>(src, lut, box, whole, spare);
                box.cell += whole;
                take -= whole * box.scale;
            }
            // What is left lies in one cell.
            if (take != 0) {
                sum_part_cell<D>(src, lut, box, take, followed);
                return;
            }
        }
        for (uint32_t v[1]; take != 0; --take, src += D::kUnitBytes) {
            D::template unpack<BgrWord, false>(src, v, lut);
            box.add(v[0]);
        }
    } else {
        uint32_t pos = 0;
        if (box.packed()) {
            for (; box.count != 0 && take != 0; --take, ++pos)
                box.add(grouped_pixel<D>(src, pos, lut));
            const uint32_t whole =
                sum_grouped_cells<D>(src, (npix + G - 1) / G, pos, lut, box, take / box.scale);
            pos += whole * box.scale;
            box.cell += whole;
            take -= whole * box.scale;
        }
        for (; take != 0; --take, ++pos) box.add(grouped_pixel<D>(src, pos, lut));
    }
}

} // namespace bmpdec::inline BMPDEC_TARGET_NAMESPACE

#endif
