// How many render workers a command runs: the number asked for, or "auto",
// what is fastest on this machine for the job, from the threads it may use,
// whether its shaders serialise on the plug-in's lock, its size and the
// memory that a worker's copy of the scene's images takes.
#ifndef HOSTSIM_CLI_WORKERS_WORKER_CHOICE_H
#define HOSTSIM_CLI_WORKERS_WORKER_CHOICE_H

#include <cstdint>
#include <optional>
#include <string>

#include "hostsim/io/json_scene.h"
#include "hostsim/render/renderer.h"

namespace hostsim::workers {

// "auto" or a count of 1 to kMaxWorkers; nullopt for anything else.
constexpr int kMaxWorkers = 256;
std::optional<int> parseWorkerCount(const std::string &text); // 0 stands for auto

// Whether shading the scene in `pass` calls a shader that takes the
// plug-in's lock for every spot: one in "Do normal mapping" (the default
// mode; a shader given as saved data may be in either, so it counts).
bool shadersTakeTheLock(const SceneSettings &scene, Pass pass);

// The bytes of the scene's images once loaded, for one process: exact for
// PNG files (from their headers), eight times the file's size for others.
std::uint64_t sceneImageBytes(const SceneSettings &scene);

struct JobShape {
    int threads = 1;               // the command's threads, every worker's together
    bool takesLock = false;        // shadersTakeTheLock
    double spots = 0.0;            // pixels or texels of the whole job
    std::uint64_t imageBytes = 0;  // sceneImageBytes
    std::uint64_t imageBudget = 0; // --max-memory
};

// Threads per worker where the lock is shared: few enough that its hand-off
// stays cheap, many enough that a worker's start pays.
constexpr int kThreadsPerWorker = 3;
// Below this many spots a job ends before workers could start and load.
constexpr double kWorkerMinSpots = 400000.0;

// What "auto" picks: one process unless the shaders take the lock and the
// job is large enough, else a worker per kThreadsPerWorker threads, fewer
// when the images of every process (the command's and the workers') would
// not fit the budget.
int autoWorkerCount(const JobShape &job);

// The count for `requested` (0: auto): never more workers than threads.
int workerCount(int requested, const JobShape &job);

} // namespace hostsim::workers

#endif
