// SIGINT, SIGTERM and SIGHUP end a command cleanly: the handler only marks
// that the signal came, and the command's own path, at the points where it
// checks (a chunk of a render, a frame, each step of writing a file),
// throws Interrupted. Unwinding removes the temporaries of the files being
// written, and the program then ends by the same signal, so that whoever
// started it sees how it ended. A second signal of the kind ends the process
// at once, as it would without a handler.
#ifndef HOSTSIM_BASE_INTERRUPTION_H
#define HOSTSIM_BASE_INTERRUPTION_H

#include "hostsim/base/failure.h"

namespace hostsim {

class Interrupted : public Failure {
public:
    explicit Interrupted(int signal);
    int signal() const { return signal_; }

private:
    int signal_;
};

void installInterruptionHandlers();
// The signal that came, or 0.
int interruptingSignal();
// Throws Interrupted when a signal came.
void stopIfInterrupted();
// Ends the process by the signal that came, with its default action; returns
// when none came.
void endByInterruptingSignal();

} // namespace hostsim

#endif
