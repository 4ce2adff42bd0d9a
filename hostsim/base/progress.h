// A progress bar on standard error for long work. It draws only when
// standard error is a terminal and it has not been silenced, so that logs
// and pipes get no control characters.
#ifndef HOSTSIM_BASE_PROGRESS_H
#define HOSTSIM_BASE_PROGRESS_H

#include <atomic>
#include <mutex>
#include <string>

namespace hostsim {

class ProgressBar {
public:
    ProgressBar(std::string label, long total, bool enabled);
    ~ProgressBar(); // ends the line if anything was drawn

    void advance(long steps = 1); // safe from several threads
    bool enabled() const { return enabled_; }

    // Whether a bar would be drawn when not silenced: stderr is a terminal.
    static bool terminalAttached();

private:
    void draw(long done);

    std::string label_;
    long total_;
    bool enabled_;
    std::atomic<long> done_{0};
    std::mutex drawMutex_;
    int lastPercent_ = -1;
};

} // namespace hostsim

#endif
