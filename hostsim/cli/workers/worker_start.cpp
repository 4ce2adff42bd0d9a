#include "hostsim/cli/workers/worker_start.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "hostsim/cli/workers/worker_choice.h"

namespace hostsim::workers {

CommonOptions asWorker(const CommonOptions &common) {
    if (common.workerChannel < 0)
        return common;
    CommonOptions worker = common;
    worker.threads = common.workerThreads;
    worker.maxImageMemory = common.workerMemory;
    worker.quiet = true;
    return worker;
}

int commandThreads(const CommonOptions &common) {
    return common.threads > 0 ? common.threads
                              : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

StartedWorkers startWorkers(const CommonOptions &common, const std::string &requested,
                            const std::string &sceneFile, Pass pass,
                            const std::function<double(const SceneSettings &)> &spots) {
    StartedWorkers started;
    started.own = common;
    const int asked = parseWorkerCount(requested).value_or(1);
    if (common.workerChannel >= 0 || asked == 1)
        return started;
    const SceneSettings scene = parseSceneFile(sceneFile);
    JobShape job;
    job.threads = commandThreads(common);
    job.takesLock = shadersTakeTheLock(scene, pass);
    job.spots = spots(scene);
    // Read from the images' headers only where it can change the choice.
    if (asked == 0 && job.takesLock && job.spots >= kWorkerMinSpots)
        job.imageBytes = sceneImageBytes(scene);
    job.imageBudget = common.maxImageMemory;
    const int n = workerCount(asked, job);
    if (n <= 1)
        return started;
    // Every process holds the scene's images: the budget is shared out.
    const std::uint64_t share = common.maxImageMemory / static_cast<std::uint64_t>(n + 1);
    started.own.maxImageMemory = share;
    WorkerLaunch launch;
    launch.arguments = common.arguments;
    launch.threads = threadShares(job.threads, n);
    launch.imageMemory = share;
    started.pool = std::make_unique<WorkerPool>(launch);
    if (!common.quiet) {
        const int most = launch.threads.front(), least = launch.threads.back();
        std::fprintf(stderr, "render workers: %d, of %d%s thread%s each\n", n, most,
                     least == most ? "" : (" or " + std::to_string(least)).c_str(),
                     most == 1 ? "" : "s");
    }
    return started;
}

} // namespace hostsim::workers
