// Reading a 1024 x 1024 normal map from a PNG file, 8- and 16-bit RGBA: the
// host's PNG reader (readImageFile, which takes every PNG to it) against
// the baseline, OpenImageIO's PNG reader, which read every image before,
// called directly at the file's own depth. What a process saves by not
// loading the image module at all (OpenImageIO's libraries, which this
// program links anyway) shows only in a fresh process: time
// `ondle-render render` of a scene with a PNG map for that.
#include <benchmark/benchmark.h>

#include <OpenImageIO/imageio.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_args.h"
#include "bench/run_times.h"
#include "hostsim/io/image_file.h"
#include "hostsim/scene/image.h"

using namespace hostsim;

namespace {

int kSize = 1024;

// A smooth object-space map in a longitude-latitude layout, as a bake
// leaves it, written by OpenImageIO.
std::string writeMap(int bits) {
    const std::string file =
        "/tmp/ondle_bench_read_" + std::to_string(::getpid()) + "_" + std::to_string(bits) + ".png";
    std::vector<float> px(static_cast<size_t>(kSize) * kSize * 4);
    const double pi = 3.14159265358979323846;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double phi = 2 * pi * (x + 0.5) / kSize, theta = pi * (y + 0.5) / kSize;
            float *p = &px[(static_cast<size_t>(y) * kSize + x) * 4];
            p[0] = static_cast<float>((std::cos(phi) * std::sin(theta) + 1) / 2);
            p[1] = static_cast<float>((std::cos(theta) + 1) / 2);
            p[2] = static_cast<float>((std::sin(phi) * std::sin(theta) + 1) / 2);
            p[3] = 1.0f;
        }
    auto out = OIIO::ImageOutput::create(file);
    OIIO::ImageSpec layout(kSize, kSize, 4,
                           bits == 16 ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8);
    if (!out || !out->open(file, layout) || !out->write_image(OIIO::TypeDesc::FLOAT, px.data()))
        throw std::runtime_error("cannot write " + file);
    out->close();
    return file;
}

void readWithHost(benchmark::State &state, std::string file) {
    for (auto _ : state) {
        Image image;
        if (!readImageFile(file, image, ~std::uint64_t(0)))
            state.SkipWithError("the map cannot be read");
        benchmark::DoNotOptimize(image.pixels16.data());
        benchmark::DoNotOptimize(image.pixels8.data());
    }
}

void readWithOpenImageIO(benchmark::State &state, std::string file) {
    for (auto _ : state) {
        auto in = OIIO::ImageInput::open(file);
        if (!in) {
            state.SkipWithError("the map cannot be read");
            break;
        }
        const OIIO::ImageSpec &header = in->spec();
        std::vector<unsigned char> samples(header.image_bytes());
        if (!in->read_image(0, 0, 0, header.nchannels, header.format, samples.data()))
            state.SkipWithError("the map cannot be decoded");
        benchmark::DoNotOptimize(samples.data());
    }
}

std::string runName(int bits, bool ours) {
    return "read/PNG " + std::to_string(bits) + "-bit/" + (ours ? "host" : "OpenImageIO");
}

} // namespace

int main(int argc, char **argv) {
    const bool minTimeGiven = ondlebench::minTimeGiven(argc, argv);
    if (ondlebench::smokeRun(argc, argv))
        kSize = 128;
    benchmark::Initialize(&argc, argv);
    std::map<int, std::string> files;
    for (const int bits : {8, 16}) {
        files[bits] = writeMap(bits);
        for (const bool ours : {false, true})
            ondlebench::wallClockRun(
                ours ? benchmark::RegisterBenchmark(runName(bits, ours).c_str(), readWithHost,
                                                    files[bits])
                     : benchmark::RegisterBenchmark(runName(bits, ours).c_str(),
                                                    readWithOpenImageIO, files[bits]),
                minTimeGiven, 1.0);
    }
    ondlebench::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    const auto timeOf = [&](const std::string &name) { return times.of(name); };
    std::printf("\n%d x %d RGBA map; OpenImageIO's time / the host's (higher is faster):\n", kSize,
                kSize);
    for (const int bits : {8, 16})
        std::printf("PNG %2d-bit: %.2fx (%.1f ms against %.1f ms)\n", bits,
                    timeOf(runName(bits, false)) / timeOf(runName(bits, true)),
                    timeOf(runName(bits, false)) * 1e3, timeOf(runName(bits, true)) * 1e3);
    for (const auto &entry : files)
        std::remove(entry.second.c_str());
    benchmark::Shutdown();
    return 0;
}
