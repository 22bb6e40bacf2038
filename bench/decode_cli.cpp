// SPDX-License-Identifier: MIT
// A driver for instruction counting: generates one benchmark image, then decodes it REPEAT times.
//
//   decode_cli CASE REPEAT [WIDTH HEIGHT]   CASE is KIND-FORMAT-sSCALE-DELIVERY, for instance
//                                           24-rgb565-s1-whole or rle4-rgb565d-s4-4k (d:
//                                           dithered); KIND is
//                                           1 4 8 16 16bf 24 32 rle8 rle4, SCALE 1 to 64
//                                           (13 is the 320 x 240 fit of 4000 x 3000),
//                                           DELIVERY whole or 4k
//   decode_cli verify [WIDTH HEIGHT]        decodes every image and checks its rows against the
//                                           generator's pixels and across delivery patterns
//   decode_cli claimed NAME                 decodes one of the files whose headers claim far more
//                                           pixels than they hold, fit to 320 x 240 in RGB565
//
// Generation happens once, before the first decode, so running REPEAT 1 and 2 and taking the
// difference costs exactly one decode.
#include "claimed_size.h"
#include "decode.h"
#include "image_gen.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <string_view>

namespace {

using namespace bench;

struct Case {
    ImageKind kind;
    int32_t format;
    int scale;
    uint32_t chunk;
};

// Splits the text at its dashes into kind, format, scale and delivery. A false return can leave
// some fields of the case already written, so callers must not use it then.
bool parse_case(std::string_view text, Case *c) {
    std::string_view parts[4];
    for (int i = 0; i < 4; ++i) {
        const size_t dash = text.find('-');
        // The first three parts must be followed by a dash and the last must not be, which rejects
        // both too few and too many parts.
        if ((dash == std::string_view::npos) != (i == 3)) return false;
        parts[i] = text.substr(0, dash);
        text = dash == std::string_view::npos ? std::string_view() : text.substr(dash + 1);
    }
    if (!kind_from_name(parts[0], &c->kind) || !format_from_name(parts[1], &c->format))
        return false;
    if (parts[2].size() < 2 || parts[2][0] != 's') return false;
    // Text that does not start with a number becomes 0 and is turned away by the range check.
    c->scale = atoi(std::string(parts[2].substr(1)).c_str());
    if (c->scale < 1 || c->scale > 64) return false;
    if (parts[3] == "whole") c->chunk = kWholeFile;
    else if (parts[3] == "4k")
        c->chunk = kChunk4K;
    else
        return false;
    return true;
}

// The box is rounded up so that box times scale still covers the image. Rounding 4000 / 13 down
// would give 307, and 307 x 13 = 3991 falls short of the width.
DecodeOptions options_for(const Case &c, int width, int height) {
    DecodeOptions opt;
    opt.output_format = c.format;
    opt.scale_enable = true;
    // The largest box that gives the scale asked for: 4000 x 3000 at s13 fits 308 x 231, the
    // scale a 320 x 240 screen takes.
    opt.max_width = static_cast<uint16_t>((width + c.scale - 1) / c.scale);
    opt.max_height = static_cast<uint16_t>((height + c.scale - 1) / c.scale);
    opt.chunk = c.chunk;
    return opt;
}

// Returns 0 on success, 1 when a decode fails and 2 for an unknown case. A repeat of 0 still
// generates the image and prints a line with no rows, which gives the cost of everything but
// decoding.
int run_case(const char *name, int repeat, int width, int height) {
    Case c;
    if (!parse_case(name, &c)) {
        fprintf(stderr, "decode_cli: unknown case %s\n", name);
        return 2;
    }
    // BMPDEC_BENCH_VARIANT picks one of the generator's content variations (0, the default, to 3).
    const char *variant = getenv("BMPDEC_BENCH_VARIANT");
    const GeneratedImage img =
        generate_image(c.kind, width, height, 1, false, variant ? atoi(variant) : 0);
    const DecodeOptions opt = options_for(c, width, height);
    // One decoder serves all repeats, so its blocks and row buffer grow during the first decode
    // and later ones reuse them.
    Decoder dec;
    DecodeResult res;
    uint64_t digest = 0;
    for (int i = 0; i < repeat; ++i) {
        res = dec.decode(img.file.data(), static_cast<uint32_t>(img.file.size()), opt);
        if (res.code != BMP_OK) {
            fprintf(stderr,
                    "decode_cli: %s: decode failed with %" PRId32 " after %" PRIu32 " rows\n", name,
                    res.code, res.rows);
            return 1;
        }
        // Equal digests cancel in pairs: when every decode gives the same rows, an odd repeat
        // count prints the digest of one decode and an even count prints 0.
        digest ^= res.digest;
    }
    printf("case %s pixels %lld repeats %d out %ux%u rows %" PRIu32 " digest %016" PRIx64 "\n",
           name, static_cast<long long>(width) * height, repeat, res.out_width, res.out_height,
           res.rows, digest);
    return 0;
}

// Expected output at scale 1 for the formats whose pixels follow from red, green and blue alone.
struct RowCheck {
    const GeneratedImage *img;
    int32_t format;
    bool four_bytes; // 32-bit image in RGB888: the fourth source byte follows
    // Raised by check_row and read by verify once the decode has returned.
    uint32_t mismatched_rows;
};

// Row sink that compares one delivered row with the generator's pixels. It stops at the first
// differing pixel, so the count is of rows and not of pixels.
void check_row(void *user, const uint8_t *row, uint32_t bytes, uint32_t index) {
    RowCheck &rc = *static_cast<RowCheck *>(user);
    const int w = rc.img->width;
    // The delivery index selects the source row directly, since rgb holds its rows in stored
    // order. This works only at scale 1, where output and source rows correspond one to one.
    const uint8_t *src =
        rc.img->rgb.data() + static_cast<size_t>(index) * static_cast<size_t>(w) * 3;
    bool same = true;
    for (int x = 0; x < w && same; ++x) {
        const uint8_t r = src[3 * x], g = src[3 * x + 1], b = src[3 * x + 2];
        if (rc.format == BMP_OUT_RGB888) {
            const uint32_t step = rc.four_bytes ? 4 : 3;
            const uint8_t *p = row + x * step;
            same = p[0] == r && p[1] == g && p[2] == b && (!rc.four_bytes || p[3] == 0xFF);
        } else {
            // Keeps the top 5, 6 and 5 bits: red 255, green 128, blue 8 gives 31 << 11 | 32 << 5 |
            // 1, which is 0xFC01.
            const uint16_t want = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
            uint16_t got;
            memcpy(&got, row + 2 * x, 2);
            same = got == want;
        }
    }
    (void)bytes;
    if (!same) ++rc.mismatched_rows;
}

// Makes two passes over each image. The first checks unscaled rows against the generator's pixels,
// and the second checks that scaled and unscaled output in every format is the same however the
// file is cut into deliveries. Returns 1 if anything failed.
int verify(int width, int height) {
    int failures = 0;
    for (ImageKind kind : kAllKinds) {
        const GeneratedImage img = generate_image(kind, width, height, 1, true);
        Decoder dec;
        for (int32_t format : {BMP_OUT_RGB888, BMP_OUT_RGB565}) {
            RowCheck rc{&img, format, kind == ImageKind::kBpp32 && format == BMP_OUT_RGB888, 0};
            dec.set_row_sink(check_row, &rc);
            // The default box of 65535 x 65535 is at least as large as any size main accepts, so
            // nothing is scaled down and check_row can compare pixel by pixel.
            DecodeOptions opt;
            opt.output_format = format;
            const DecodeResult res =
                dec.decode(img.file.data(), static_cast<uint32_t>(img.file.size()), opt);
            // The sink has to go before rc leaves scope, and the scaled decodes below would not
            // line up with the source rows.
            dec.set_row_sink(nullptr, nullptr);
            // The row count is tested as well, because a decode that stopped early would have no
            // mismatched rows to report.
            const bool ok = res.code == BMP_OK && res.rows == static_cast<uint32_t>(height) &&
                            rc.mismatched_rows == 0;
            if (!ok) {
                ++failures;
                printf("FAIL %s %s s1: code %" PRId32 ", %" PRIu32 " rows, %" PRIu32
                       " rows differ from the generator\n",
                       kind_name(kind), format_name(format), res.code, res.rows,
                       rc.mismatched_rows);
            }
        }
        for (int32_t format = 0; format < 4; ++format) {
            for (int scale : {1, 3, 4}) {
                DecodeOptions opt;
                opt.output_format = format;
                // Cannot reach 0, since main refuses sizes below 4 and the largest scale here is
                // 4.
                opt.max_width = static_cast<uint16_t>(width / scale);
                opt.max_height = static_cast<uint16_t>(height / scale);
                // The default digest samples one word per row and could miss a difference
                // elsewhere in it.
                opt.hash_rows = true;
                opt.chunk = kWholeFile;
                const DecodeResult whole =
                    dec.decode(img.file.data(), static_cast<uint32_t>(img.file.size()), opt);
                // Deliveries of 1 and 7 bytes split multi-byte header fields and pixels across
                // calls, while 4096 matches the size the benchmark uses.
                for (uint32_t chunk : {1u, 7u, 4096u}) {
                    opt.chunk = chunk;
                    const DecodeResult part =
                        dec.decode(img.file.data(), static_cast<uint32_t>(img.file.size()), opt);
                    // A failing whole-file decode counts as a failure even when the chunked decode
                    // fails in exactly the same way.
                    if (part.code != whole.code || part.rows != whole.rows ||
                        part.digest != whole.digest || whole.code != BMP_OK) {
                        ++failures;
                        printf("FAIL %s %s scale %d: chunks of %" PRIu32 " give code %" PRId32
                               ", %" PRIu32 " rows; whole file gives code %" PRId32 ", %" PRIu32
                               " rows%s\n",
                               kind_name(kind), format_name(format), scale, chunk, part.code,
                               part.rows, whole.code, whole.rows,
                               part.digest != whole.digest ? ", different bytes" : "");
                    }
                }
            }
        }
    }
    printf("%s: %d failure%s\n", failures ? "FAILED" : "ok", failures, failures == 1 ? "" : "s");
    return failures ? 1 : 0;
}

// As the benchmark's BM_claimed_size cases decode them.
int run_claimed(const char *name) {
    // The loop keeps the returned vector alive until it ends, so c and its bytes stay valid
    // throughout the decode.
    for (const ClaimedSizeFile &c : claimed_size_files()) {
        if (strcmp(c.name, name) != 0) continue;
        DecodeOptions opt;
        opt.output_format = BMP_OUT_RGB565;
        opt.max_width = 320;
        opt.max_height = 240;
        Decoder dec;
        const DecodeResult res = dec.decode(c.file.data(), static_cast<uint32_t>(c.file.size()), opt);
        // A short image is an error too, even when the decoder itself reports success.
        if (res.code != BMP_OK || res.rows != res.out_height) {
            fprintf(stderr, "decode_cli: %s: decode failed with %" PRId32 " after %" PRIu32 " rows\n",
                    name, res.code, res.rows);
            return 1;
        }
        printf("claimed %s out %ux%u rows %" PRIu32 "\n", name, res.out_width, res.out_height,
               res.rows);
        return 0;
    }
    fprintf(stderr, "decode_cli: no claimed-size file %s\n", name);
    return 2;
}

int usage() {
    fprintf(stderr, "usage: decode_cli CASE REPEAT [WIDTH HEIGHT]\n"
                    "       decode_cli verify [WIDTH HEIGHT]\n"
                    "       decode_cli claimed NAME\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    if (strcmp(argv[1], "claimed") == 0) return argc == 3 ? run_claimed(argv[2]) : usage();
    const bool is_verify = strcmp(argv[1], "verify") == 0;
    // Index of the optional WIDTH argument. It also equals argc when no size is given, so verify
    // takes 2 or 4 arguments in argc and a case takes 3 or 5.
    const int size_arg = is_verify ? 2 : 3;
    // Neither 397 nor 263 divides evenly by 3 or 4, so the default verify run also covers partial
    // cells at the edges when scaling.
    int width = is_verify ? 397 : kBenchWidth;
    int height = is_verify ? 263 : kBenchHeight;
    if (argc == size_arg + 2) {
        width = atoi(argv[size_arg]);
        height = atoi(argv[size_arg + 1]);
    } else if (argc != size_arg) {
        return usage();
    }
    // The upper limits let the width and height fit the 16-bit box fields. Text that is not a
    // number becomes 0 and is refused here as well.
    if (width < 4 || height < 4 || width > 65535 || height > 32767) return usage();
    if (is_verify) return verify(width, height);
    const int repeat = atoi(argv[2]);
    if (repeat < 0) return usage();
    return run_case(argv[1], repeat, width, height);
}
