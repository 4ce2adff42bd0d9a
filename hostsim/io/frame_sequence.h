// Frame ranges and the file names of their frames, for renders of many
// frames: "A-B" is every frame from A to B, "A-B:STEP" every STEP-th frame
// from A (B itself only when the step reaches it), "A" one frame. A frame's
// file name is a pattern with one run of '#' that becomes the frame number,
// padded with zeros to the run's length: "out/frame_####.png" names frame 7
// "out/frame_0007.png".
#ifndef HOSTSIM_IO_FRAME_SEQUENCE_H
#define HOSTSIM_IO_FRAME_SEQUENCE_H

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostsim/base/failure.h"

namespace hostsim {

class FrameRangeError : public Failure {
public:
    explicit FrameRangeError(const std::string &message)
        : Failure(FailureKind::BadInput, message) {}
};

struct FrameRange {
    int first = 0, last = 0, step = 1;
    // How many frames, and the i-th of them: a range is walked without a
    // list of its frames, which for 0-9999999 would be large.
    std::size_t count() const;
    int at(std::size_t i) const;
    bool holds(long frame) const;
    std::vector<int> frames() const;
};

// Throws FrameRangeError saying what is wrong: frames are whole numbers from
// 0 to 9999999, the last not before the first, the step at least 1.
FrameRange parseFrameRange(const std::string &text);

// Throws FrameRangeError unless the pattern has exactly one run of '#' in
// its file name (not in its folders).
void checkFramePattern(const std::string &pattern);
std::string frameFileName(const std::string &pattern, int frame);
// The frame whose file, by the pattern, has the name `name` (a name within
// the pattern's folder, without folders), if any.
std::optional<int> frameOfFileName(const std::string &pattern, const std::string &name);

} // namespace hostsim

#endif
