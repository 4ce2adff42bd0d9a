/*
 * Decides whether a command renders alone or with workers, and starts them. The checks run from
 * cheap to costly: the request's text, the known size, the scene, then the image headers. Each
 * early return leaves pool null and the command its whole image budget.
 */
#include "hostsim/cli/workers/worker_start.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "hostsim/cli/workers/worker_choice.h"

namespace hostsim::workers {

StartedWorkers startWorkers(const WorkerRequest &request, const std::string &sceneFile, Pass pass,
                            const JobSpots &spots) {
    StartedWorkers started;
    started.ownImageMemory = request.imageMemory;
    const int asked = parseWorkerCount(request.workers).value_or(1);
    if (asked == 1 || (asked == 0 && spots.known && *spots.known < kWorkerMinSpots))
        return started;
    const SceneSettings scene = parseSceneFile(sceneFile);
    JobShape job;
    // hardware_concurrency may return 0 when the count is unknown.
    job.threads = request.threads > 0
                      ? request.threads
                      : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    job.takesLock = shadersTakeTheLock(scene, pass);
    job.spots = spots.known ? *spots.known : spots.fromScene(scene);
    job.imageBudget = request.imageMemory;
    // Read from the images' headers only where it can change the choice.
    if (asked == 0 && job.takesLock && job.spots >= kWorkerMinSpots)
        job.imageBytes = sceneImageBytes(scene);
    // An imageBytes left at 0 does not mislead: auto then picks one worker without looking at it,
    // and an explicit count ignores it.
    const int n = workerCount(asked, job);
    if (n <= 1)
        return started;
    // Every process holds the scene's images: the budget is shared out.
    const std::uint64_t share = request.imageMemory / static_cast<std::uint64_t>(n + 1);
    // With 8 GB and 3 workers, each of the four processes gets 2 GB.
    started.ownImageMemory = share;
    WorkerLaunch launch;
    launch.arguments = request.arguments;
    launch.threads = threadShares(job.threads, n);
    launch.imageMemory = share;
    started.pool = std::make_unique<WorkerPool>(launch);
    if (!request.quiet) {
        // 10 threads over 3 workers print as "3, of 4 or 3 threads each".
        const int most = launch.threads.front(), least = launch.threads.back();
        std::fprintf(stderr, "render workers: %d, of %d%s thread%s each\n", n, most,
                     least == most ? "" : (" or " + std::to_string(least)).c_str(),
                     most == 1 ? "" : "s");
    }
    return started;
}

} // namespace hostsim::workers
