// The per-depth pixel readers and the two loops built from them: one writes output pixels
// straight into the row, the other adds pixels into box sums.
#ifndef BMPDEC_ROW_KERNELS_H
#define BMPDEC_ROW_KERNELS_H

#include "pixel_formats.h"

#include <stdint.h>

namespace bmpdec {

// A depth reads one unit (a byte for 1, 4 and 8 bits, a whole pixel above) and yields the
// packed pixels it holds. `Wide` allows reading the byte after a 24-bit pixel.
struct Pal1 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 8;
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut)
    {
        const uint32_t b = p[0];
        for (uint32_t k = 0; k < 8; ++k) v[k] = lut[b >> (7 - k) & 1u];
    }
};

struct Pal4 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 2;
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut)
    {
        v[0] = lut[p[0] >> 4];
        v[1] = lut[p[0] & 0x0Fu];
    }
};

struct Pal8 {
    static constexpr uint32_t kUnitBytes = 1, kGroup = 1;
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut)
    {
        v[0] = lut[p[0]];
    }
};

struct Rgb16 {
    static constexpr uint32_t kUnitBytes = 2, kGroup = 1;
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *lut)
    {
        v[0] = lut[p[0]] | lut[256 + p[1]];
    }
};

struct Bgr24 {
    static constexpr uint32_t kUnitBytes = 3, kGroup = 1;
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *)
    {
        const uint32_t bgr = Wide ? load_le32(p) : (p[0] | p[1] << 8 | p[2] << 16);
        v[0] = F::from_bgrx(bgr);
    }
};

struct Bgrx32 {
    static constexpr uint32_t kUnitBytes = 4, kGroup = 1;
    template <class F, bool Wide> static void unpack(const uint8_t *p, uint32_t *v, const uint32_t *)
    {
        v[0] = F::from_bgrx(load_le32(p));
    }
};

// Writes npix pixels (at least 1) from src to dst. All but the last group may use wide loads
// and stores, since the run goes on after them.
template <class D, class F>
void write_pixels(const uint8_t *src, uint8_t *dst, uint32_t npix, const uint32_t *lut)
{
    constexpr uint32_t G = D::kGroup, B = F::Out::kBytes;
    uint32_t v[G];
    uint32_t done = 0;
#pragma GCC unroll 4
    for (; done + G < npix; done += G, src += D::kUnitBytes) {
        D::template unpack<F, true>(src, v, lut);
        for (uint32_t k = 0; k < G; ++k) F::Out::put_wide(dst + (done + k) * B, v[k]);
    }
    D::template unpack<F, false>(src, v, lut);
    for (uint32_t k = 0; done + k < npix; ++k) F::Out::put_exact(dst + (done + k) * B, v[k]);
}

// Box sums of one source row: `scale` pixels per cell, pixels past the last whole cell dropped.
struct Box {
    int32_t *red, *green, *blue;
    uint32_t cells; // out_width
    uint32_t scale;
    uint32_t cell, count; // current cell, pixels already in it
    uint32_t sum_r, sum_g, sum_b;

    void start_row()
    {
        cell = count = 0;
        sum_r = sum_g = sum_b = 0;
    }
    // Pixels this row can still take before it is full.
    uint32_t room() const { return cell >= cells ? 0 : (cells - cell) * scale - count; }
    // v packed as RGB888: red in bits 0-7, green 8-15, blue 16-23.
    void add(uint32_t v)
    {
        sum_r += v & 0xFFu;
        sum_g += v >> 8 & 0xFFu;
        sum_b += v >> 16;
        if (++count == scale) {
            red[cell] = static_cast<int32_t>(static_cast<uint32_t>(red[cell]) + sum_r);
            green[cell] = static_cast<int32_t>(static_cast<uint32_t>(green[cell]) + sum_g);
            blue[cell] = static_cast<int32_t>(static_cast<uint32_t>(blue[cell]) + sum_b);
            sum_r = sum_g = sum_b = 0;
            count = 0;
            ++cell;
        }
    }
};

// Adds npix pixels (at least 1) from src into the box sums; pixels past a full row are dropped.
template <class D> void add_pixels(const uint8_t *src, uint32_t npix, const uint32_t *lut, Box &box)
{
    constexpr uint32_t G = D::kGroup;
    uint32_t take = box.room();
    if (take > npix) take = npix;
    uint32_t v[G];
    uint32_t done = 0;
    for (; done + G < take; done += G, src += D::kUnitBytes) {
        D::template unpack<Rgb888, true>(src, v, lut);
        for (uint32_t k = 0; k < G; ++k) box.add(v[k]);
    }
    if (done < take) {
        D::template unpack<Rgb888, false>(src, v, lut);
        for (uint32_t k = 0; done + k < take; ++k) box.add(v[k]);
    }
}

} // namespace bmpdec

#endif
