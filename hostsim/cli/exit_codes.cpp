/*
 * Turns a failure into one line on standard error and the number the process ends with.
 * reportFailure rethrows the exception it is given to learn its type, and exitCode maps the
 * resulting kind to a number.
 */
#include "hostsim/cli/exit_codes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace hostsim {

int exitCode(FailureKind kind) {
    switch (kind) {
    case FailureKind::BadInput:
        return 1;
    case FailureKind::Module:
        return 2;
    case FailureKind::Output:
        return 3;
    case FailureKind::OutOfMemory:
        return 4;
    case FailureKind::Interrupted:
        return 130; // as a shell reports a command that SIGINT ended
    case FailureKind::Worker:
        return 5;
    }
    // Reached by a value that no case names, which then counts as bad input.
    return 1;
}

void finishStandardOutput() {
    // The flush brings out errors of text still buffered; ferror remembers an earlier failed
    // write. errno may be 0 by then, hence EIO.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw Failure(FailureKind::Output,
                      std::string("standard output: ") + std::strerror(errno ? errno : EIO));
}

int reportFailure(std::exception_ptr failure) noexcept {
    FailureKind kind = FailureKind::BadInput;
    const char *message = "unexpected failure";
    try {
        // Rethrowing a null pointer is undefined, so an empty one keeps the defaults above and
        // ends with 1.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const Failure &e) {
        kind = e.kind();
        message = e.what();
    } catch (const std::bad_alloc &) {
        // Must stand before the std::exception handler, which would catch bad_alloc too and leave
        // the kind at BadInput.
        kind = FailureKind::OutOfMemory;
        message = "out of memory";
    } catch (const std::exception &e) {
        message = e.what();
    } catch (...) {
    }
    // stdio, not a stream: nothing here may allocate or throw when memory
    // has run out.
    std::fprintf(stderr, "ondle-render: %s\n", message);
    return exitCode(kind);
}

} // namespace hostsim
