// SPDX-License-Identifier: MIT
#include "image_gen.h"

#include "bmp_builder.h"
#include "rle_encode.h"

namespace bench {
namespace {

struct KindInfo {
    ImageKind kind;
    const char *name;
    uint16_t bit_count;
    uint32_t compression;
};

// One row per kind, tying its command-line name to its header fields. Compression 1 and 2 also
// select the poster generator, and 3 adds the colour masks.
constexpr KindInfo kKinds[] = {
    {ImageKind::kBpp1, "1", 1, 0},        {ImageKind::kBpp4, "4", 4, 0},
    {ImageKind::kBpp8, "8", 8, 0},        {ImageKind::kBpp16, "16", 16, 0},
    {ImageKind::kBpp16Bf, "16bf", 16, 3}, {ImageKind::kBpp24, "24", 24, 0},
    {ImageKind::kBpp32, "32", 32, 0},     {ImageKind::kRle8, "rle8", 8, 1},
    {ImageKind::kRle4, "rle4", 4, 2},
};

// A kind missing from the table gets the first row, so the reference is valid for any argument.
const KindInfo &info_of(ImageKind kind) {
    for (const KindInfo &k : kKinds)
        if (k.kind == kind) return k;
    return kKinds[0];
}

constexpr int32_t kPelsPerMeter = 2835; // 72 dpi

struct Rgb {
    uint8_t r, g, b;
};

// A xorshift generator: the same seed gives the same sequence, and so the same image, on every
// run.
class Rng {
public:
    // A state of zero would stay zero under the shifts and XORs, so a zero seed is replaced.
    explicit Rng(uint32_t seed) : s_(seed ? seed : 0x9E3779B9u) {}
    uint32_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }

private:
    uint32_t s_;
};

uint8_t clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Smooth gradients in three directions plus a little noise per channel: the statistics of a
// photograph, as far as a decoder's loops can tell.
// Per variant: noise amplitude (a power of two) and wave frequency of photos; shape detail, and
// which 64-row groups have noisy patches (a mask over the group number), for posters.
struct Variant {
    // Must be at least 1, as PhotoField::at() shifts by noise_bits - 1, and three fields of this
    // width must fit in one 32-bit random number.
    int noise_bits;
    int wave_step;
    int detail;
    int noisy_groups; // rows whose (y >> 6) & 3 has a bit of this mask set hold noisy patches
};
// Entry 0 is the default. Its mask 0x2 selects group 1, rows 64 to 127 of every 256; a mask of 0
// leaves the poster without noise.
constexpr Variant kVariants[kNumVariants] = {
    {4, 1, 1, 0x2}, {1, 1, 1, 0}, {6, 1, 4, 0xA}, {4, 8, 16, 0xE}};

class PhotoField {
public:
    // Computes the gradients once per column and per row, so that at() needs only lookups. The
    // wave climbs from 0 to 255 over 512 steps and falls back over the next 512, which lets it
    // repeat without a jump.
    PhotoField(int width, int height, uint32_t seed, const Variant &v)
        : rng_(seed), ramp_x_(width), ramp_y_(height), noise_bits_(v.noise_bits),
          wave_step_(v.wave_step) {
        for (int x = 0; x < width; ++x) ramp_x_[x] = ramp(x, width);
        for (int y = 0; y < height; ++y) ramp_y_[y] = ramp(y, height);
        for (int i = 0; i < 1024; ++i)
            wave_[i] = static_cast<uint8_t>(i < 512 ? i / 2 : (1023 - i) / 2);
    }

    // Takes one random number per call, so the picture depends on the order of the calls as well
    // as on x and y. photo_image() goes row by row from the top.
    Rgb at(int x, int y) {
        const int rx = ramp_x_[x];
        const int gy = ramp_y_[y];
        // The mask wraps the position into the table: x = 1000, y = 20 at step 1 gives 1040, which
        // wraps to 16 and reads 8.
        const int t = wave_[(wave_step_ * (x + 2 * y)) & 1023];
        const uint32_t n = rng_.next();
        // Noise is centred near zero: 4 bits give -8 to 7. The three channels use separate bit
        // fields of the same random number.
        const int mask = (1 << noise_bits_) - 1, half = 1 << (noise_bits_ - 1);
        // With rx = 200, gy = 100 and noise bits of 3, red is (600 + 100) / 4 + 3 - 8 = 170.
        // Before noise the three channels stay within 0 to 255, so clamping only matters for the
        // noise.
        const int r = ((3 * rx + gy) >> 2) + static_cast<int>(n & mask) - half;
        const int g =
            ((((rx + 3 * gy) >> 2) + t) >> 1) + static_cast<int>((n >> noise_bits_) & mask) - half;
        const int b =
            ((3 * t + 255 - rx) >> 2) + static_cast<int>((n >> 2 * noise_bits_) & mask) - half;
        return {clamp255(r), clamp255(g), clamp255(b)};
    }

    uint32_t noise() { return rng_.next(); }

private:
    // A length of 1 would divide by zero, so it gives 0. Otherwise the first position maps to 0
    // and the last to 255.
    static uint8_t ramp(int i, int n) {
        return static_cast<uint8_t>(n > 1 ? i * 255 / (n - 1) : 0);
    }

    Rng rng_;
    std::vector<uint8_t> ramp_x_;
    std::vector<uint8_t> ramp_y_;
    int noise_bits_;
    int wave_step_;
    uint8_t wave_[1024];
};

// Weights 1, 2, 1 over 4 keep the result within 0 to 255, so it can index a 256-entry palette
// directly.
int luma(Rgb c) { return (c.r + 2 * c.g + c.b) >> 2; }

// Palettes as blue, green, red triples.
std::vector<Rgb> photo_palette(int bits) {
    const int n = 1 << bits;
    std::vector<Rgb> pal(n);
    for (int i = 0; i < n; ++i) {
        // Spreads the entries evenly over 0 to 255: with 16 entries they are 17 apart. Red rises
        // with the index, blue falls, and green peaks in the middle: 127 at v = 0, 159 at 128, 128
        // at 255.
        const int v = n > 1 ? i * 255 / (n - 1) : 0;
        pal[i] = {static_cast<uint8_t>(v), static_cast<uint8_t>((v + 255 - (v * v >> 8)) >> 1),
                  static_cast<uint8_t>(255 - v)};
    }
    return pal;
}

std::vector<Rgb> poster_palette(int bits) {
    const int n = 1 << bits;
    std::vector<Rgb> pal(n);
    // The casts wrap modulo 256, so neighbouring entries differ sharply: red of entry 7 is 279,
    // stored as 23. The multipliers are odd, so no two of the 256 entries share a value in any
    // channel.
    for (int i = 0; i < n; ++i)
        pal[i] = {static_cast<uint8_t>(i * 37 + 20), static_cast<uint8_t>(i * 91 + 60),
                  static_cast<uint8_t>(i * 53 + 100)};
    return pal;
}

// The file as an encoder writes it, but for its pixel data: a 40-byte info header that gives the
// pixel data's size and the colour table's length, 5-6-5 masks after it for bit fields.
bmptest::Bmp bmp_file(const KindInfo &k, int width, int height, const std::vector<Rgb> &palette,
                      size_t data_size) {
    std::vector<uint32_t> entries;
    for (const Rgb &c : palette) entries.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    bmptest::Bmp bmp = bmptest::Bmp{}
                           .size(width, height)
                           .bits(k.bit_count)
                           .compression(k.compression)
                           .image_size(static_cast<uint32_t>(data_size))
                           .resolution(kPelsPerMeter, kPelsPerMeter)
                           .colors_used(static_cast<uint32_t>(palette.size()))
                           .palette(std::move(entries));
    if (k.compression == 3) bmp.masks_after(0xF800, 0x07E0, 0x001F);
    return bmp;
}

void push_rgb(std::vector<uint8_t> &rgb, Rgb c) {
    rgb.push_back(c.r);
    rgb.push_back(c.g);
    rgb.push_back(c.b);
}

// Photo-like content at any uncompressed depth.
GeneratedImage photo_image(const KindInfo &k, int width, int height, uint32_t seed, bool with_rgb,
                           const Variant &variant) {
    GeneratedImage img;
    const uint16_t bits = k.bit_count;
    const std::vector<Rgb> palette = bits <= 8 ? photo_palette(bits) : std::vector<Rgb>();
    // Bytes per row padded to a multiple of 4: 397 pixels at 24 bits are 9528 bits, which need 298
    // words, or 1192 bytes. It is used only for the data size given in the header.
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    if (with_rgb) img.rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);

    PhotoField field(width, height, seed, variant);
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height));
    std::vector<uint32_t> values(static_cast<size_t>(width)); // palette indices or packed colours
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = field.at(x, y);
            // The colour a decoder should produce, kept apart from c because the palette and
            // 16-bit cases lose detail. Collecting it takes no random numbers, so the file is the
            // same with or without with_rgb.
            Rgb shown = c;
            uint32_t &v = values[static_cast<size_t>(x)];
            switch (bits) {
            case 1: {
                // Random-threshold dithering keeps the picture's tones in a two-colour image.
                const int bit = luma(c) > static_cast<int>(field.noise() & 255) ? 1 : 0;
                v = static_cast<uint32_t>(bit);
                shown = palette[bit];
                break;
            }
            case 4: {
                // Adding 0 to 15 before dropping four bits dithers between neighbouring entries: a
                // luma of 100 gives index 6 or 7. The sum can reach 270, which would be index 16,
                // hence the cap at 15.
                const int t = luma(c) + static_cast<int>(field.noise() & 15);
                const int idx = t >> 4 > 15 ? 15 : t >> 4;
                v = static_cast<uint32_t>(idx);
                shown = palette[idx];
                break;
            }
            case 8: {
                const int idx = luma(c);
                v = static_cast<uint32_t>(idx);
                shown = palette[idx];
                break;
            }
            case 16:
                if (k.compression == 3) {
                    v = (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3);
                    // The lost low bits are expected back as zeros, so 0xFF becomes 0xF8. A
                    // decoder that filled them by repeating the high bits would fail verify's
                    // RGB888 check.
                    shown = {static_cast<uint8_t>(c.r & 0xF8), static_cast<uint8_t>(c.g & 0xFC),
                             static_cast<uint8_t>(c.b & 0xF8)};
                } else {
                    v = (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3);
                    shown = {static_cast<uint8_t>(c.r & 0xF8), static_cast<uint8_t>(c.g & 0xF8),
                             static_cast<uint8_t>(c.b & 0xF8)};
                }
                break;
            default: // 24 and 32, the fourth byte 0xFF
                // The 0xFF is the fourth byte that check_row() expects from 32-bit images in
                // RGB888.
                v = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
                break;
            }
            if (with_rgb) push_rgb(img.rgb, shown);
        }
        rows[static_cast<size_t>(y)] = bmptest::pack(bits, values);
    }
    img.file = bmp_file(k, width, height, palette, stride * static_cast<size_t>(height))
                   .rows(std::move(rows))
                   .build();
    return img;
}

// Flat shapes with hard edges and a few noisy patches: long encoded runs and some absolute runs.
GeneratedImage poster_image(const KindInfo &k, int width, int height, uint32_t seed, bool with_rgb,
                            const Variant &variant) {
    GeneratedImage img;
    const int bits = k.bit_count;
    const int mask = (1 << bits) - 1;
    const std::vector<Rgb> palette = poster_palette(bits);

    // Bands number at most 13 * 16 = 208 across and 12 * 16 = 192 down with the largest detail, so
    // the indices fit in a byte. A larger detail would make them wrap.
    std::vector<uint8_t> col_band(width);
    std::vector<uint8_t> row_band(height);
    for (int x = 0; x < width; ++x)
        col_band[x] = static_cast<uint8_t>(x * 13 * variant.detail / width);
    for (int y = 0; y < height; ++y)
        row_band[y] = static_cast<uint8_t>(y * 12 * variant.detail / height);
    const int64_t cx = width / 2;
    const int64_t cy = height / 2;
    const int64_t radius = (height < width ? height : width) * 3 / 10;
    // Two vertical strips for the noise: at width 4000 they cover columns 1200 to 1499 and 2800 to
    // 2949.
    const int patch0 = width * 3 / 10;
    const int patch1 = width * 7 / 10;
    const int patch_w0 = width * 3 / 40;
    const int patch_w1 = width * 3 / 80;

    Rng rng(seed);
    std::vector<uint8_t> indices(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        uint8_t *row = indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        // Rows go in groups of 64, repeating every four groups: row 70 is in group 1, which mask
        // 0x2 marks as noisy.
        const bool noisy_rows = (variant.noisy_groups >> ((y >> 6) & 3) & 1) != 0;
        for (int x = 0; x < width; ++x) {
            // Bands, a diagonal edge and a circle each add their own amount, so crossing an
            // outline changes the sum and hence the colour index.
            int shape = col_band[x] * 3 + row_band[y] * 5;
            if (x > y + width / 10) shape += 7;
            const int64_t dx = x - cx;
            const int64_t dy = y - cy;
            if (dx * dx + dy * dy < radius * radius) shape += 11;
            // Spreads the small sums over the 256-entry palette: 10 becomes 370, which the mask
            // cuts to 114. As 37 is odd, sums below 256 stay distinct.
            if (bits == 8) shape *= 37;
            int idx = shape & mask;
            // Random numbers are drawn only inside the strips, so a different mask or width also
            // changes the noise that follows.
            if (noisy_rows &&
                ((x >= patch0 && x < patch0 + patch_w0) || (x >= patch1 && x < patch1 + patch_w1)))
                idx = static_cast<int>(rng.next()) & mask;
            row[x] = static_cast<uint8_t>(idx);
        }
    }

    std::vector<uint8_t> codes =
        bmptest::rle_encode(k.compression == 1 ? bmptest::RleCodes::k8 : bmptest::RleCodes::k4,
                            indices.data(), width, height);
    // The header needs the encoded length, so encoding comes first. The size is read before the
    // codes are moved, because C++17 evaluates the object of a member call before its arguments.
    img.file = bmp_file(k, width, height, palette, codes.size()).pixels(std::move(codes)).build();
    if (with_rgb) {
        // Run-length coding loses nothing, so the expected pixels come straight from the indices.
        img.rgb.reserve(indices.size() * 3);
        for (uint8_t idx : indices) push_rgb(img.rgb, palette[idx]);
    }
    return img;
}

} // namespace

const char *kind_name(ImageKind kind) { return info_of(kind).name; }

// Leaves *kind untouched when the name is unknown.
bool kind_from_name(std::string_view name, ImageKind *kind) {
    for (const KindInfo &k : kKinds) {
        if (name == k.name) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

bool kind_is_rle(ImageKind kind) { return kind == ImageKind::kRle8 || kind == ImageKind::kRle4; }

GeneratedImage generate_image(ImageKind kind, int width, int height, uint32_t seed, bool with_rgb,
                              int variant) {
    const KindInfo &k = info_of(kind);
    // An out-of-range variant falls back to the default instead of reading past the table.
    const Variant &v = kVariants[variant >= 0 && variant < kNumVariants ? variant : 0];
    GeneratedImage img = k.compression == 1 || k.compression == 2
                             ? poster_image(k, width, height, seed, with_rgb, v)
                             : photo_image(k, width, height, seed, with_rgb, v);
    // Neither generator sets the dimensions, so they are filled in here for both.
    img.width = width;
    img.height = height;
    return img;
}

} // namespace bench
