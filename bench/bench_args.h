// Command-line helpers shared by the benchmark programs.
#ifndef ONDLE_BENCH_BENCH_ARGS_H
#define ONDLE_BENCH_BENCH_ARGS_H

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

} // namespace ondlebench

#endif
