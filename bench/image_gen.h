// SPDX-License-Identifier: MIT
// Deterministic in-memory BMP files for the benchmark: photo-like images (smooth gradients plus
// noise) at every uncompressed depth, and poster-like run-length images.
#ifndef BMPDEC_BENCH_IMAGE_GEN_H
#define BMPDEC_BENCH_IMAGE_GEN_H

#include <stdint.h>
#include <string_view>
#include <vector>

namespace bench {

enum class ImageKind {
    kBpp1,    // palette of 2, dithered
    kBpp4,    // palette of 16
    kBpp8,    // palette of 256
    kBpp16,   // 5-5-5, compression 0
    kBpp16Bf, // 5-6-5 bit fields, compression 3, masks after a 40-byte info header
    kBpp24,
    kBpp32, // fourth byte 0xFF
    kRle8,  // poster, 8-bit run-length codes
    kRle4,  // poster, 4-bit run-length codes
};

inline constexpr ImageKind kAllKinds[] = {ImageKind::kBpp1,  ImageKind::kBpp4,    ImageKind::kBpp8,
                                          ImageKind::kBpp16, ImageKind::kBpp16Bf, ImageKind::kBpp24,
                                          ImageKind::kBpp32, ImageKind::kRle8,    ImageKind::kRle4};

// Short names used on command lines and in benchmark names: 1 4 8 16 16bf 24 32 rle8 rle4.
const char *kind_name(ImageKind kind);
bool kind_from_name(std::string_view name, ImageKind *kind);
bool kind_is_rle(ImageKind kind);

inline constexpr int kBenchWidth = 4000;
inline constexpr int kBenchHeight = 3000;

struct GeneratedImage {
    std::vector<uint8_t> file; // a complete BMP stream, bottom-up (positive height)
    // When asked for: the source pixels as red, green, blue bytes in stored row order, as a
    // decoder must give them at scale 1 (16-bit channels widened by shifting left).
    std::vector<uint8_t> rgb;
    int width = 0;
    int height = 0;
};

// Variations of the content, for the spread of the figures over different pictures: photos with
// the usual noise, nearly none, or heavy noise and fine detail; posters with the usual shapes,
// without noisy patches (long runs only), with finer shapes and more noisy patches, or with fine
// stripes and noise in most rows (short runs, many absolute runs).
inline constexpr int kNumVariants = 4;

// Integer arithmetic only, so the same seed gives the same bytes on every target.
GeneratedImage generate_image(ImageKind kind, int width, int height, uint32_t seed,
                              bool with_rgb = false, int variant = 0);

} // namespace bench

#endif
