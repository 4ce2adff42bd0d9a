// Command-line helpers shared by the benchmark programs.
#ifndef ONDLE_BENCH_BENCH_ARGS_H
#define ONDLE_BENCH_BENCH_ARGS_H

#include <cstdlib>
#include <cstring>

namespace ondlebench {

// True when the command line sets --benchmark_min_time. A minimum time given
// to a registered benchmark overrides the flag, so programs that want a
// longer default than the library's set it only when the flag is absent (the
// suite's smoke run passes a tiny one). Call before benchmark::Initialize,
// which removes the flags it knows.
inline bool minTimeGiven(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0)
            return true;
    return false;
}

// True for a smoke run: a minimum time under 0.1 s given on the command
// line. Programs then make their largest set-ups smaller.
inline bool smokeRun(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0)
            return std::strtod(argv[i] + 21, nullptr) < 0.1;
    return false;
}

} // namespace ondlebench

#endif
