// Starting a command's render workers: how many, with what share of the
// threads and the image memory, and the command's own share of that memory.
#ifndef HOSTSIM_CLI_WORKERS_WORKER_START_H
#define HOSTSIM_CLI_WORKERS_WORKER_START_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/cli/workers/worker_pool.h"
#include "hostsim/io/json_scene.h"
#include "hostsim/render/renderer.h"

namespace hostsim::workers {

// What the command was asked for.
struct WorkerRequest {
    std::string workers = "auto";       // --workers: auto or a count
    std::vector<std::string> arguments; // the command line after the program's name
    int threads = 0;                    // --threads (0: every core)
    std::uint64_t imageMemory = 0;      // --max-memory
    bool quiet = false;
};

struct StartedWorkers {
    std::unique_ptr<WorkerPool> pool; // null: this process renders alone
    std::uint64_t ownImageMemory = 0; // the command's share of --max-memory
};

// The pixels or texels of a job: from the command line when it tells, else
// from the scene.
struct JobSpots {
    std::optional<double> known;
    std::function<double(const SceneSettings &)> fromScene;
};

// Starts the workers that the request comes to for the job, or none. The
// scene is read only when the choice needs it (not for --workers 1, nor for
// a job that is known to be small). Throws what reading the scene throws
// (SceneFileError) and WorkerFault.
StartedWorkers startWorkers(const WorkerRequest &request, const std::string &sceneFile, Pass pass,
                            const JobSpots &spots);

} // namespace hostsim::workers

#endif
