// Encoding a 2048 x 2048 normal map in memory: the image writer's own PNG
// and EXR encoders against the baseline, OpenImageIO's writers as the image
// writer used them (samples converted by OpenImageIO on the threads, then
// its PNG writer at zlib level 1 and the "up" filter, or its EXR writer), in
// 8-bit PNG, 16-bit PNG and float EXR, each on 1 and on 8 threads. The
// ratios and the files' sizes are printed after the runs.
#include <benchmark/benchmark.h>

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_args.h"
#include "bench/run_times.h"
#include "hostsim/base/parallel.h"
#include "hostsim/base/thread_limit.h"
#include "hostsim/io/image_writer.h"

using namespace hostsim;

namespace {

int kSize = 2048;

// An object-space map of a sphere in its longitude-latitude layout, as a
// bake leaves it: smooth normals as (n + 1) / 2, a transparent margin.
RenderImage sphereMap(int size) {
    RenderImage img(size, size);
    const double pi = 3.14159265358979323846;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float *p = img.at(x, y);
            const int margin = size / 64;
            if (x < margin || y < margin || x >= size - margin || y >= size - margin)
                continue;
            const double phi = 2 * pi * (x + 0.5) / size, theta = pi * (y + 0.5) / size;
            const double n[3] = {std::cos(phi) * std::sin(theta), std::cos(theta),
                                 std::sin(phi) * std::sin(theta)};
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<float>((n[c] + 1) / 2);
            p[3] = 1.0f;
        }
    return img;
}

const RenderImage &image() {
    static const RenderImage img = sphereMap(kSize);
    return img;
}

struct Format {
    const char *name;
    const char *file;
    SampleDepth depth;
};
const Format kFormats[] = {{"PNG 8-bit", "map.png", SampleDepth::Uint8},
                           {"PNG 16-bit", "map.png", SampleDepth::Uint16},
                           {"EXR float", "map.exr", SampleDepth::Float}};

// The baseline: how the image writer encoded with OpenImageIO.
std::vector<unsigned char> openImageIOEncode(const RenderImage &img, const Format &f) {
    const OIIO::TypeDesc type = f.depth == SampleDepth::Uint8    ? OIIO::TypeDesc::UINT8
                                : f.depth == SampleDepth::Uint16 ? OIIO::TypeDesc::UINT16
                                                                 : OIIO::TypeDesc::FLOAT;
    std::vector<unsigned char> converted;
    const void *samples = img.pixels.data();
    if (f.depth != SampleDepth::Float) {
        const size_t rowValues = static_cast<size_t>(img.width) * 4;
        converted.resize(rowValues * static_cast<size_t>(img.height) * type.size());
        parallelChunks(static_cast<size_t>(img.height), 8, 0, [&](size_t y0, size_t y1) {
            std::vector<float> row(rowValues);
            for (size_t y = y0; y != y1; ++y) {
                const float *in = img.pixels.data() + y * rowValues;
                for (size_t i = 0; i < rowValues; ++i)
                    row[i] = std::clamp(in[i], 0.0f, 1.0f);
                OIIO::convert_pixel_values(OIIO::TypeDesc::FLOAT, row.data(), type,
                                           converted.data() + y * rowValues * type.size(),
                                           static_cast<int>(rowValues));
            }
        });
        samples = converted.data();
    }
    OIIO::Filesystem::IOVecOutput memory;
    auto out = OIIO::ImageOutput::create(f.file, &memory);
    OIIO::ImageSpec header(img.width, img.height, 4, type);
    header.alpha_channel = 3;
    if (f.depth != SampleDepth::Float) {
        header.attribute("png:compressionLevel", 1);
        header.attribute("png:filter", 0x20); // libpng's bit for "up"
    }
    if (!out || !out->open(f.file, header) || !out->write_image(type, samples) || !out->close())
        throw std::runtime_error("OpenImageIO cannot encode the map");
    return std::move(memory.buffer());
}

std::map<std::string, size_t> fileSizes;

void encode(benchmark::State &state, const Format &f, bool ours, int threads) {
    const ThreadLimit limit(threads);
    // OpenImageIO sizes OpenEXR's one pool by an attribute of its own (-1:
    // no helpers) and only when that changes; ours sizes it from the bound
    // before each write. The runs alternate, baseline first, so each finds
    // the pool as it wants it.
    if (!ours && f.depth == SampleDepth::Float)
        OIIO::attribute("exr_threads", threads > 1 ? threads : -1);
    const RenderImage &img = image();
    size_t bytes = 0;
    for (auto _ : state) {
        const auto file = ours ? encodeImage(f.file, img, f.depth) : openImageIOEncode(img, f);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    fileSizes[std::string(f.name) + (ours ? " ours" : " OpenImageIO")] = bytes;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

std::string runName(const Format &f, bool ours, int threads) {
    return std::string("encode/") + f.name + "/" + (ours ? "ours" : "OpenImageIO") + "/" +
           std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

} // namespace

int main(int argc, char **argv) {
    const bool minTimeGiven = ondlebench::minTimeGiven(argc, argv);
    if (ondlebench::smokeRun(argc, argv))
        kSize = 256;
    benchmark::Initialize(&argc, argv);
    for (const int threads : {1, 8})
        for (const Format &f : kFormats)
            for (const bool ours : {false, true}) {
                ondlebench::wallClockRun(
                    benchmark::RegisterBenchmark(runName(f, ours, threads).c_str(), encode, f, ours,
                                                 threads),
                    minTimeGiven, 1.0);
            }
    ondlebench::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    const auto timeOf = [&](const std::string &name) { return times.of(name); };
    std::printf("\n%d x %d map; OpenImageIO's time / ours (higher is faster):\n", kSize, kSize);
    for (const Format &f : kFormats) {
        const std::string n = f.name;
        std::printf("%-11s 1 thread %.2fx, 8 threads %.2fx; ours 1 / 8 threads %.2fx; "
                    "file %.3f MB ours, %.3f MB OpenImageIO's\n",
                    f.name, timeOf(runName(f, false, 1)) / timeOf(runName(f, true, 1)),
                    timeOf(runName(f, false, 8)) / timeOf(runName(f, true, 8)),
                    timeOf(runName(f, true, 1)) / timeOf(runName(f, true, 8)),
                    static_cast<double>(fileSizes[n + " ours"]) / 1e6,
                    static_cast<double>(fileSizes[n + " OpenImageIO"]) / 1e6);
    }
    benchmark::Shutdown();
    return 0;
}
