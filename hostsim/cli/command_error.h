// How a subcommand fails: a CommandError carries the exit code and the
// message, and guarded() turns it (or any other exception) into the message
// on standard error and the exit code.
#ifndef HOSTSIM_CLI_COMMAND_ERROR_H
#define HOSTSIM_CLI_COMMAND_ERROR_H

#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

#include "hostsim/cli/commands.h"
#include "hostsim/cli/workers/worker_pool.h"

namespace hostsim {

// A failure with the exit code it ends the command with.
struct CommandError {
    int code;
    std::string message;
};

template <typename Body> int guarded(Body &&body) {
    try {
        return body();
    } catch (const CommandError &e) {
        std::cerr << "ondle-render: " << e.message << "\n";
        return e.code;
    } catch (const workers::WorkerFault &e) {
        std::cerr << "ondle-render: " << e.what() << "\n";
        return kExitWorker;
    } catch (const std::bad_alloc &) {
        std::cerr << "ondle-render: out of memory\n";
        return kExitBadInput;
    } catch (const std::exception &e) {
        std::cerr << "ondle-render: " << e.what() << "\n";
        return kExitBadInput;
    }
}

} // namespace hostsim

#endif
