// Starting a command's render workers: how many, with what share of the
// threads and the image memory, and the command's own share of that memory.
#ifndef HOSTSIM_CLI_WORKERS_WORKER_START_H
#define HOSTSIM_CLI_WORKERS_WORKER_START_H

#include <functional>
#include <memory>
#include <string>

#include "hostsim/cli/commands.h"
#include "hostsim/cli/workers/worker_pool.h"
#include "hostsim/io/json_scene.h"
#include "hostsim/render/renderer.h"

namespace hostsim::workers {

// The options a worker runs under: its channel's threads and memory in
// place of --threads and --max-memory, and quiet. Others are kept.
CommonOptions asWorker(const CommonOptions &common);

struct StartedWorkers {
    std::unique_ptr<WorkerPool> pool; // null: this process renders alone
    CommonOptions own;                // the command's options, with its share of the memory
};

// Starts the workers that `requested` ("auto" or a count) comes to for a
// job of `spots(scene)` pixels or texels, or none. A worker is never asked
// for workers. Throws what reading the scene throws (SceneFileError) and
// WorkerFault.
StartedWorkers startWorkers(const CommonOptions &common, const std::string &requested,
                            const std::string &sceneFile, Pass pass,
                            const std::function<double(const SceneSettings &)> &spots);

// The threads "--threads 0" stands for: every core.
int commandThreads(const CommonOptions &common);

} // namespace hostsim::workers

#endif
