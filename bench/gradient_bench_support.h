// Shared by the gradient benchmarks: a console reporter that also keeps each
// run's time per iteration, so that main can print every benchmark as a ratio
// against a baseline measured in the same process.
#ifndef ONDLE_BENCH_GRADIENT_BENCH_SUPPORT_H
#define ONDLE_BENCH_GRADIENT_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        // With --benchmark_repetitions the median of the repetitions replaces
        // the single runs, which steadies the ratios on a busy machine.
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration)
                times_[run.run_name.str()] = run.GetAdjustedCPUTime();
            else if (run.aggregate_name == "median")
                times_[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Time of a run by name, or 0 when it did not run.
    double time(const std::string &name) const {
        auto found = times_.find(name);
        return found == times_.end() ? 0.0 : found->second;
    }
    // Prints time(name) / time(baseline) for every pair that ran.
    void printRatio(const std::string &name, const std::string &baseline) const {
        const double t = time(name), b = time(baseline);
        if (t > 0.0 && b > 0.0)
            std::printf("ratio %-44s / %-32s %8.3f\n", name.c_str(), baseline.c_str(), t / b);
    }
    const std::map<std::string, double> &times() const { return times_; }

private:
    std::map<std::string, double> times_;
};

// Runs every registered benchmark with the reporter, then lets report print the ratios.
inline int runWithRatios(int argc, char **argv,
                         const std::function<void(const RatioReporter &)> &report) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    report(reporter);
    benchmark::Shutdown();
    return 0;
}

#endif
