/*
 * Turns the requested worker count, or auto, into the number of processes for a job. For auto, the
 * scene is first reduced to a lock flag and an image size in a JobShape, and the count is then
 * plain arithmetic on that. An explicit count skips those tests and is only bounded by the
 * threads.
 */
#include "hostsim/cli/workers/worker_choice.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "hostsim/base/memory_size.h"
#include "hostsim/io/png_decoder.h"

namespace hostsim::workers {

std::optional<int> parseWorkerCount(const std::string &text) {
    if (text == "auto")
        return 0;
    // At most three digits keep std::stoi from overflowing. A plain 0 falls to the range check
    // below, so it cannot be mistaken for auto.
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::stoi(text);
    if (n < 1 || n > kMaxWorkers)
        return std::nullopt;
    return n;
}

bool shadersTakeTheLock(const SceneSettings &scene, Pass pass) {
    if (pass == Pass::Input)
        return false; // the input pass calls no shader
    for (const SurfaceSettings &surface : scene.surfaces)
        for (const ShaderSettings &shader : surface.shaders)
            if (shader.data || !shader.mode || *shader.mode == "Do normal mapping")
                return true;
    return false;
}

std::uint64_t sceneImageBytes(const SceneSettings &scene) {
    std::uint64_t total = 0;
    for (const ImageSettings &image : scene.images) {
        // Pipes and devices are the scene's load to refuse; nothing here
        // waits on one.
        std::error_code error;
        if (!std::filesystem::is_regular_file(image.file, error))
            continue;
        PngDecoder png;
        if (png.open(image.file)) {
            const PngHeader &h = png.header();
            total += pixelBytes(h.width, h.height,
                                static_cast<std::uint64_t>(h.channels) *
                                    static_cast<std::uint64_t>(h.bitsPerSample / 8));
            continue;
        }
        const auto size = std::filesystem::file_size(image.file, error);
        if (!error)
            total += 8 * static_cast<std::uint64_t>(size);
    }
    return total;
}

int autoWorkerCount(const JobShape &job) {
    if (!job.takesLock || job.spots < kWorkerMinSpots || job.threads < 2 * kThreadsPerWorker)
        return 1;
    // 16 threads give lround(5.33) = 5 workers. With 1 GB of images and a 4 GB budget the loop
    // brings 5 down to 3, since 3 + 1 copies just fit.
    int n = static_cast<int>(std::lround(static_cast<double>(job.threads) / kThreadsPerWorker));
    // The command holds the scene too.
    while (n > 1 && job.imageBytes > 0 &&
           static_cast<double>(job.imageBytes) * (n + 1) > static_cast<double>(job.imageBudget))
        --n;
    return std::max(n, 1);
}

int workerCount(int requested, const JobShape &job) {
    const int n = requested > 0 ? requested : autoWorkerCount(job);
    // Asking for 12 workers with 8 threads gives 8, so that every worker gets at least one thread.
    return std::clamp(n, 1, std::max(1, job.threads));
}

} // namespace hostsim::workers
