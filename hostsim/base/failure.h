// A failure that says what kind it is, so that the command line can end
// with the right exit code without knowing where it came from: the thrower
// knows whether the input, a module, an output, the memory, a signal or a
// render worker is
// to blame, and the command line alone turns the kind into a code
// (hostsim/cli/exit_codes.h).
#ifndef HOSTSIM_BASE_FAILURE_H
#define HOSTSIM_BASE_FAILURE_H

#include <stdexcept>
#include <string>

namespace hostsim {

enum class FailureKind {
    BadInput,    // the scene, a file it names or an option's value is wrong
    Module,      // the plug-in or the image module cannot be loaded or used
    Output,      // an output cannot be written
    OutOfMemory, // the work does not fit in the memory there is
    Interrupted, // a signal asked the command to stop
    Worker,      // a render worker failed or could not be started
};

class Failure : public std::runtime_error {
public:
    Failure(FailureKind kind, const std::string &message)
        : std::runtime_error(message), kind_(kind) {}
    FailureKind kind() const noexcept { return kind_; }

private:
    FailureKind kind_;
};

} // namespace hostsim

#endif
