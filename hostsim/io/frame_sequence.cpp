/*
 * Parses frame ranges such as 10-20:5 and maps frame numbers to file names and back. Parsing goes
 * through frameNumber, which bounds each number, and the name functions share frameNumberRun,
 * which insists on a single run of '#'. The reverse lookup rebuilds the name with frameFileName,
 * so both directions agree on the padding.
 */
#include "hostsim/io/frame_sequence.h"

#include <cctype>

namespace hostsim {

namespace {

constexpr int kLastFrame = 9999999;

// A whole number from 0 to kLastFrame that fills text[begin, end).
int frameNumber(const std::string &text, size_t begin, size_t end, const std::string &what) {
    const std::string part = text.substr(begin, end - begin);
    // Seven characters at most keep the value within kLastFrame and within what stoi can return.
    // The limit counts leading zeros, so 00000007 is refused although its value is 7.
    if (part.empty() || part.size() > 7)
        throw FrameRangeError("--frames " + text + ": the " + what +
                              " must be a whole number from 0 to " + std::to_string(kLastFrame));
    // Digits only, so signs and spaces are refused, and so is a second dash: in 1-5-9 the last
    // frame reads as 5-9.
    for (char c : part)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            throw FrameRangeError("--frames " + text + ": the " + what + " \"" + part +
                                  "\" is not a whole number (the range is A-B or A-B:STEP)");
    return std::stoi(part);
}

// The position and length of the runs of '#' in the file name.
std::vector<std::pair<size_t, size_t>> hashRuns(const std::string &pattern) {
    // The search starts after the last slash, so a '#' in a folder name is left alone.
    const size_t slash = pattern.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = start; i < pattern.size();) {
        if (pattern[i] != '#') {
            ++i;
            continue;
        }
        size_t j = i;
        // The whole run is taken as one entry: a##b### gives (1, 2) and (4, 3).
        while (j < pattern.size() && pattern[j] == '#')
            ++j;
        runs.emplace_back(i, j - i);
        i = j;
    }
    return runs;
}

// The one run of '#' that the frame number replaces.
std::pair<size_t, size_t> frameNumberRun(const std::string &pattern) {
    const auto runs = hashRuns(pattern);
    if (runs.size() != 1)
        throw FrameRangeError(
            pattern +
            ": the name of a frame range's images needs one run of '#' for the frame "
            "number (for example out/frame_####.png)" +
            (runs.empty() ? std::string() : std::string(", not ") + std::to_string(runs.size())));
    return runs.front();
}

} // namespace

std::size_t FrameRange::count() const {
    // The division rounds down, so a last frame that the step misses is not counted: 1-10:4 gives
    // 9 / 4 + 1 = 3 frames, namely 1, 5 and 9.
    return last < first ? 0 : static_cast<std::size_t>((last - first) / step) + 1;
}

int FrameRange::at(std::size_t i) const {
    // The index is not checked here; it must be below count().
    return first + static_cast<int>(i) * step;
}

bool FrameRange::holds(long frame) const {
    return frame >= first && frame <= last && (frame - first) % step == 0;
}

std::vector<int> FrameRange::frames() const {
    std::vector<int> out;
    // The step must be at least 1 for this loop to end, which parseFrameRange ensures.
    for (long f = first; f <= last; f += step)
        out.push_back(static_cast<int>(f));
    return out;
}

FrameRange parseFrameRange(const std::string &text) {
    FrameRange r;
    const size_t colon = text.find(':');
    // Without a colon this is the whole text. The span is a prefix of the text, so positions found
    // in it serve for the text too, which frameNumber needs whole for its messages.
    const std::string span = text.substr(0, colon);
    const size_t dash = span.find('-');
    r.first = frameNumber(text, 0, dash == std::string::npos ? span.size() : dash, "first frame");
    r.last = dash == std::string::npos ? r.first
                                       : frameNumber(text, dash + 1, span.size(), "last frame");
    if (colon != std::string::npos)
        r.step = frameNumber(text, colon + 1, text.size(), "step");
    if (r.last < r.first)
        throw FrameRangeError("--frames " + text + ": the last frame comes before the first");
    // A step of 0 passes frameNumber, whose range starts at 0, so it is caught here before count()
    // or holds() could divide by it.
    if (r.step < 1)
        throw FrameRangeError("--frames " + text + ": the step must be at least 1");
    return r;
}

void checkFramePattern(const std::string &pattern) {
    // The run itself is not needed; only the exception for a bad pattern matters.
    frameNumberRun(pattern);
}

std::string frameFileName(const std::string &pattern, int frame) {
    const auto run = frameNumberRun(pattern);
    std::string number = std::to_string(frame);
    // The run's length is a minimum width: with ## frame 7 becomes 07, while frame 123 stays 123.
    if (number.size() < run.second)
        number.insert(0, run.second - number.size(), '0');
    return pattern.substr(0, run.first) + number + pattern.substr(run.first + run.second);
}

} // namespace hostsim

namespace hostsim {

std::optional<int> frameOfFileName(const std::string &pattern, const std::string &name) {
    const size_t slash = pattern.find_last_of('/');
    const std::string base = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    const auto run = frameNumberRun(base);
    const std::string before = base.substr(0, run.first), after = base.substr(run.first + run.second);
    // The size test asks for at least one character between the two fixed parts and keeps them
    // from overlapping: for aa#aa the name aaa would otherwise match at both ends.
    if (name.size() < before.size() + after.size() + 1 || name.compare(0, before.size(), before) != 0 ||
        name.compare(name.size() - after.size(), after.size(), after) != 0)
        return std::nullopt;
    const std::string digits = name.substr(before.size(), name.size() - before.size() - after.size());
    // Sixteen digits fit a long long, so stoll below cannot throw for a number out of range.
    if (digits.size() > 16)
        return std::nullopt;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    const long long frame = std::stoll(digits);
    if (frame > kLastFrame)
        return std::nullopt;
    // The one spelling the pattern gives the number (its zeros).
    if (frameFileName(base, static_cast<int>(frame)) != name)
        return std::nullopt;
    return static_cast<int>(frame);
}

} // namespace hostsim
