// Runs timed by the wall clock, for the benchmark programs that print ratios
// after their runs: how such a run is set up, and the console reporter that
// reports as the library's own does and keeps each run's mean wall time per
// iteration under the name it was registered by.
#ifndef ONDLE_BENCH_RUN_TIMES_H
#define ONDLE_BENCH_RUN_TIMES_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace ondlebench {

// Times `run` by the wall clock in milliseconds, for `seconds` at the least
// unless the command line gives a minimum time (see minTimeGiven).
inline benchmark::internal::Benchmark *wallClockRun(benchmark::internal::Benchmark *run,
                                                    bool minTimeGiven, double seconds) {
    run->Unit(benchmark::kMillisecond)->UseRealTime();
    if (!minTimeGiven)
        run->MinTime(seconds);
    return run;
}

class RunTimes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                seconds_[r.run_name.function_name] =
                    r.real_accumulated_time / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of the run registered as `name`; 0 when it did
    // not run (filtered out, or failed).
    double of(const std::string &name) const {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> seconds_;
};

} // namespace ondlebench

#endif
