// ondle-render's exit codes: the one place where a failure's kind becomes
// the code the command ends with and the message it ends with (the README
// lists the codes). Command-line mistakes count as bad input.
#ifndef HOSTSIM_CLI_EXIT_CODES_H
#define HOSTSIM_CLI_EXIT_CODES_H

#include <exception>

#include "hostsim/base/failure.h"

namespace hostsim {

int exitCode(FailureKind kind);

// Ends a command with the failure in flight: one line on standard error,
// "ondle-render: " and its message, and its kind's code. A failure that
// says no kind is bad input, a failed allocation is out of memory.
int reportFailure(std::exception_ptr failure = std::current_exception()) noexcept;

// The end of a command whose product is its standard output (info, panel):
// an output failure when the output could not take all of it.
void finishStandardOutput();

// Runs a command's body, which returns the exit code of its success.
template <typename Body> int runCommand(Body &&body) noexcept {
    try {
        return body();
    } catch (...) {
        return reportFailure();
    }
}

} // namespace hostsim

#endif
