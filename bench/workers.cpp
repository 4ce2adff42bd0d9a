// Whole `ondle-render` processes with render workers: the time of two jobs
// against the workers and threads they run on, so that the choice of
// `--workers auto` can be checked against the curve on this machine.
//
//   plain_bent_mapped  one 1920 x 1080 still with the shader (the plain
//                      tube's map stands in for the fluted one), and the
//                      same frame without the shader (plain_bent), the
//                      host's own speed;
//   sculpt_bend_frames the 13 frames 0-12 at the scene's own size.
//
// One sample a pixel, as the aims were set. The baseline, run in the same
// process, is each job on one thread in one process; the summary prints
// every run's speed-up over it and what `auto` chose. Each run is a new process, started and waited for as a user's
// command is. Other work on the machine shows in these times: the load
// average is printed with them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_args.h"
#include "bench/run_times.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

const std::string kExamples = std::string(ONDLE_SOURCE_DIR) + "/examples/";
fs::path workDir;
bool smoke = false;

// Runs the command with `args`, its output to `log`; its exit status.
int runCommand(std::vector<std::string> args, const std::string &log = "/dev/null") {
    args.insert(args.begin(), ONDLE_RENDER_PATH);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (failed)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Job {
    const char *name;
    std::vector<std::string> args; // after the common options
};

std::vector<Job> jobs() {
    const std::string ex = (workDir / "ex").string() + "/";
    const std::string out = (workDir / "out").string() + "/";
    const std::string w = smoke ? "192" : "1920", h = smoke ? "108" : "1080";
    return {{"plain_bent_mapped",
             {"render", ex + "plain_bent_mapped.json", "--width", w, "--height", h, "--samples",
              "1", "-o", out + "still.png"}},
            {"plain_bent (no shader)",
             {"render", ex + "plain_bent.json", "--width", w, "--height", h, "--samples", "1", "-o",
              out + "plain.png"}},
            {"sculpt_bend_frames",
             {"render", ex + "sculpt_bend_frames.json", "--frames", smoke ? "0-2" : "0-12",
              "--samples", "1", "-o", out + "frame_####.png"}}};
}

// Workers x threads in all: one process over the threads, then the
// machine's threads shared among more and more workers.
struct Layout {
    int workers, threads; // 0 workers: auto
};

std::vector<Layout> layouts() {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<Layout> all = {{1, 1}};
    for (int t : {2, 4, 8})
        if (t < cores)
            all.push_back({1, t});
    for (int w : {1, 2, 3, 4, 5, 7, 15})
        if (w <= cores)
            all.push_back({w, cores});
    all.push_back({0, 0}); // the default
    return all;
}

std::string layoutName(const Job &job, const Layout &l) {
    if (!l.workers)
        return std::string(job.name) + "/default";
    return std::string(job.name) + "/workers:" + std::to_string(l.workers) +
           "/threads:" + std::to_string(l.threads);
}

std::vector<std::string> commandFor(const Job &job, const Layout &l) {
    std::vector<std::string> args = {"-q"};
    if (l.threads)
        args.insert(args.end(), {"--threads", std::to_string(l.threads)});
    args.insert(args.end(), job.args.begin(), job.args.end());
    if (l.workers)
        args.insert(args.begin() + 1 + (l.threads ? 2 : 0) + 2,
                    {"--workers", std::to_string(l.workers)});
    return args;
}

// The scenes beside their meshes (made here) and their maps (baked here).
void prepare() {
    workDir = fs::temp_directory_path() / ("ondle-bench-workers-" + std::to_string(getpid()));
    fs::create_directories(workDir / "ex");
    fs::create_directories(workDir / "out");
    const std::string make = "python3 '" + kExamples + "make_meshes.py' --out '" +
                             (workDir / "ex").string() + "'" + (smoke ? " --detail 0.2" : "") +
                             " cylinder.obj cylinder_sculpt.obj floor.obj";
    if (std::system(make.c_str()) != 0)
        throw std::runtime_error("make_meshes.py failed");
    for (const char *scene :
         {"plain_bent_mapped", "plain_bent", "sculpt_bend_frames", "cylinder_bake", "sculpt_bake"})
        fs::copy_file(kExamples + scene + ".json", workDir / "ex" / (std::string(scene) + ".json"));
    const std::string ex = (workDir / "ex").string() + "/", out = (workDir / "out").string() + "/";
    const std::string size = smoke ? "128" : "1024";
    if (runCommand({"-q", "bake", ex + "cylinder_bake.json", "--object", "Cylinder", "--size", size,
                    "-o", out + "fluted_map.png"}) != 0 ||
        runCommand({"-q", "bake", ex + "sculpt_bake.json", "--object", "Tube", "--from", "Sculpt",
                    "--size", size, "--depth", "16", "-o", out + "sculpt_map.png"}) != 0)
        throw std::runtime_error("baking the maps failed");
}

// What auto picks for a job: the command says so when it starts workers.
std::string autoChoice(const Job &job) {
    const std::string log = (workDir / "auto.txt").string();
    std::vector<std::string> args = job.args;
    runCommand(args, log);
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("render workers: ", 0) == 0)
            return line;
    return "one process";
}

double loadAverage() {
    double load = 0.0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

} // namespace

int main(int argc, char **argv) {
    smoke = ondlebench::smokeRun(argc, argv);
    prepare();
    for (const Job &job : jobs())
        for (const Layout &l : layouts()) {
            // The shaderless frame is the host's own speed: one process.
            if (std::string(job.name).find("no shader") != std::string::npos && l.workers > 1)
                continue;
            const std::vector<std::string> args = commandFor(job, l);
            // A few whole runs each: a run takes seconds, not microseconds.
            benchmark::RegisterBenchmark(layoutName(job, l).c_str(),
                                         [args](benchmark::State &state) {
                                             for (auto _ : state)
                                                 if (runCommand(args) != 0)
                                                     state.SkipWithError("the command failed");
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(smoke ? 1 : 3);
        }
    benchmark::Initialize(&argc, argv);
    const double loadBefore = loadAverage();
    ondlebench::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    const double loadAfter = loadAverage();

    std::printf("\nWhole processes against one thread in one process (load average %.1f "
                "before, %.1f after, on %u cores):\n",
                loadBefore, loadAfter, std::thread::hardware_concurrency());
    for (const Job &job : jobs()) {
        const double baseline = times.of(layoutName(job, {1, 1}));
        if (!(baseline > 0.0))
            continue;
        std::printf("%s: one thread %.3f s; auto: %s\n", job.name, baseline,
                    autoChoice(job).c_str());
        for (const Layout &l : layouts()) {
            const double t = times.of(layoutName(job, l));
            if (t > 0.0)
                std::printf("  %-12s %-10s %7.3f s  %5.2fx\n",
                            l.workers ? ("workers " + std::to_string(l.workers)).c_str()
                                      : "default",
                            l.threads ? ("threads " + std::to_string(l.threads)).c_str() : "", t,
                            baseline / t);
        }
    }
    const double shaded = times.of(layoutName(jobs()[0], {0, 0}));
    const double own = times.of(layoutName(jobs()[1], {0, 0}));
    if (shaded > 0.0 && own > 0.0)
        std::printf("plain_bent_mapped by default against the host's own frame by default: "
                    "%.2fx the time\n",
                    shaded / own);
    std::error_code ec;
    fs::remove_all(workDir, ec);
    return 0;
}
