/*
 * Counts finished steps from several threads and redraws one line on standard error when the whole
 * percentage grows.
 */
#include "hostsim/base/progress.h"

#include <unistd.h>

#include <cstdio>

namespace hostsim {

ProgressBar::ProgressBar(std::string label, long total, bool enabled)
    : label_(std::move(label)), total_(total > 0 ? total : 1), enabled_(enabled) {}

ProgressBar::~ProgressBar() {
    if (enabled_ && lastPercent_ >= 0)
        std::fputc('\n', stderr);
}

bool ProgressBar::terminalAttached() {
    return isatty(STDERR_FILENO) == 1;
}

void ProgressBar::advance(long steps) {
    // fetch_add returns the old count, so adding steps gives this caller's own total without a
    // second read.
    const long done = done_.fetch_add(steps) + steps;
    if (enabled_)
        draw(done);
}

void ProgressBar::draw(long done) {
    const int percent = static_cast<int>(100 * (done < total_ ? done : total_) / total_);
    std::lock_guard<std::mutex> lock(drawMutex_);
    // A thread that counted earlier but draws later brings a smaller percentage and is dropped, so
    // the bar does not move back.
    if (percent <= lastPercent_)
        return;
    lastPercent_ = percent;
    constexpr int width = 40;
    const int filled = percent * width / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled,
                 "########################################", width - filled, "", percent);
    std::fflush(stderr);
}

} // namespace hostsim
