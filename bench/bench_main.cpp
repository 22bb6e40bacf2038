// SPDX-License-Identifier: MIT
// Decoding speed of generated 4000 x 3000 images from memory, per depth, delivery, output format
// and scale, in source pixels per second. Every decode case also times a memcpy of the same input
// bytes just before it runs, and reports its own time as a multiple of that (memcpy_ratio), so the
// figures compare across machines and across noisy runs. BM_memcpy/* gives the baseline alone.
// BM_claimed_size/* decodes headers that claim far more pixels than their files hold, fit to
// 320 x 240, in seconds per whole decode and as a multiple of decoding the 4000 x 3000 24-bit
// photo to the same size (photo_ratio).
#include "claimed_size.h"
#include "decode.h"
#include "image_gen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string.h>
#include <string>

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

const GeneratedImage &image(ImageKind kind) {
    static std::map<ImageKind, GeneratedImage> cache;
    auto it = cache.find(kind);
    if (it == cache.end())
        it = cache.emplace(kind, generate_image(kind, kBenchWidth, kBenchHeight, 1)).first;
    return it->second;
}

int64_t pixels(const GeneratedImage &img) { return int64_t{img.width} * img.height; }

double time_memcpy(const GeneratedImage &img, std::vector<uint8_t> &dst) {
    dst.resize(img.file.size());
    // The fastest of at least five copies and of at least 20 ms of copying, so a small input
    // (the run-length files) is not timed from a single cold copy.
    double best = 1e30;
    double total = 0;
    for (int i = 0; i < 5 || total < 0.02; ++i) {
        const auto t0 = Clock::now();
        memcpy(dst.data(), img.file.data(), img.file.size());
        benchmark::ClobberMemory();
        const std::chrono::duration<double> dt = Clock::now() - t0;
        if (dt.count() < best) best = dt.count();
        total += dt.count();
    }
    return best;
}

void bm_memcpy(benchmark::State &state, ImageKind kind) {
    const GeneratedImage &img = image(kind);
    std::vector<uint8_t> dst(img.file.size(), 1);
    for (auto _ : state) {
        memcpy(dst.data(), img.file.data(), img.file.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels(img));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(img.file.size()));
}

void bm_decode(benchmark::State &state, ImageKind kind, int32_t format, int scale, uint32_t chunk) {
    const GeneratedImage &img = image(kind);
    std::vector<uint8_t> scratch;
    const double memcpy_s = time_memcpy(img, scratch);

    DecodeOptions opt;
    opt.output_format = format;
    // The largest box that gives the scale: 13 is the 320 x 240 fit of 4000 x 3000.
    opt.max_width = static_cast<uint16_t>((img.width + scale - 1) / scale);
    opt.max_height = static_cast<uint16_t>((img.height + scale - 1) / scale);
    opt.chunk = chunk;
    Decoder dec;
    double total_s = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const DecodeResult res =
            dec.decode(img.file.data(), static_cast<uint32_t>(img.file.size()), opt);
        const std::chrono::duration<double> dt = Clock::now() - t0;
        benchmark::DoNotOptimize(res.digest);
        state.SetIterationTime(dt.count());
        total_s += dt.count();
        if (res.code != BMP_OK || res.rows != res.out_height || res.rows == 0) {
            state.SkipWithError(("decode failed with code " + std::to_string(res.code) + " after " +
                                 std::to_string(res.rows) + " rows")
                                    .c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * pixels(img));
    if (state.iterations() > 0 && memcpy_s > 0)
        state.counters["memcpy_ratio"] =
            total_s / static_cast<double>(state.iterations()) / memcpy_s;
}

constexpr uint16_t kFitWidth = 320;
constexpr uint16_t kFitHeight = 240;

// One whole decode fit to 320 x 240 in RGB565, in seconds; a failure or a short image is an error.
double time_fit(Decoder &dec, const std::vector<uint8_t> &file, DecodeResult &res) {
    DecodeOptions opt;
    opt.output_format = BMP_OUT_RGB565;
    opt.max_width = kFitWidth;
    opt.max_height = kFitHeight;
    const auto t0 = Clock::now();
    res = dec.decode(file.data(), static_cast<uint32_t>(file.size()), opt);
    const std::chrono::duration<double> dt = Clock::now() - t0;
    return dt.count();
}

void bm_claimed_size(benchmark::State &state, const ClaimedSizeFile *claimed) {
    Decoder dec;
    DecodeResult res;
    double photo_s = 1e30; // the fastest of three decodes of the photo
    for (int i = 0; i < 3; ++i) {
        const double t = time_fit(dec, image(ImageKind::kBpp24).file, res);
        if (t < photo_s) photo_s = t;
    }
    double total_s = 0;
    for (auto _ : state) {
        const double t = time_fit(dec, claimed->file, res);
        benchmark::DoNotOptimize(res.digest);
        state.SetIterationTime(t);
        total_s += t;
        if (res.code != BMP_OK || res.rows != res.out_height || res.rows == 0) {
            state.SkipWithError(("decode failed with code " + std::to_string(res.code) + " after " +
                                 std::to_string(res.rows) + " rows")
                                    .c_str());
            break;
        }
    }
    if (state.iterations() > 0) {
        const double per_decode = total_s / static_cast<double>(state.iterations());
        state.counters["photo_ratio"] = per_decode / photo_s;
        state.counters["out_cells"] = static_cast<double>(res.out_width) * res.out_height;
        state.counters["file_bytes"] = static_cast<double>(claimed->file.size());
    }
}

void register_all() {
    static const std::vector<ClaimedSizeFile> claimed = claimed_size_files();
    for (const ClaimedSizeFile &c : claimed) {
        benchmark::RegisterBenchmark(
            (std::string("BM_claimed_size/") + c.name + "/fit320x240").c_str(), bm_claimed_size, &c)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (ImageKind kind : kAllKinds) {
        const std::string k = kind_name(kind);
        benchmark::RegisterBenchmark(("BM_memcpy/" + k).c_str(), bm_memcpy, kind)
            ->Unit(benchmark::kMillisecond);
        const bool rle = kind_is_rle(kind);
        for (int32_t format = 0; format < 4; ++format) {
            if (rle && format != BMP_OUT_RGB565 && format != BMP_OUT_RGB888) continue;
            for (int scale : {1, 4, 13}) {
                for (uint32_t chunk : {kWholeFile, kChunk4K}) {
                    const std::string name = "BM_decode/" + k + "/" + format_name(format) + "/s" +
                                             std::to_string(scale) + "/" +
                                             (chunk == kWholeFile ? "whole" : "4k");
                    benchmark::RegisterBenchmark(name.c_str(), bm_decode, kind, format, scale,
                                                 chunk)
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond);
                }
            }
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
