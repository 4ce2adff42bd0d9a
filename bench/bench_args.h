// Command-line helpers shared by the benchmark programs.
#ifndef ONDLE_BENCH_BENCH_ARGS_H
#define ONDLE_BENCH_BENCH_ARGS_H

#include <benchmark/benchmark.h>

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

// A registered run timed by the wall clock in milliseconds, for at least
// `seconds` unless the command line gives its own minimum time.
inline benchmark::internal::Benchmark *timedRun(benchmark::internal::Benchmark *run,
                                                bool minTimeGiven, double seconds) {
    run->Unit(benchmark::kMillisecond)->UseRealTime();
    if (!minTimeGiven)
        run->MinTime(seconds);
    return run;
}

} // namespace ondlebench

#endif
