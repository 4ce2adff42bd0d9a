// Render workers: processes of this same program, each loading the module
// and the scene itself and rendering pieces of the job on its own threads,
// so that every process has its own plug-in and so its own lock.
//
// The command (the parent) starts them, hands out the pieces one or two
// ahead from its own counter, so that uneven pieces balance, and takes the
// results as they come. A worker that exits, crashes or is killed ends the
// command at once: the others are killed, every process is reaped, and the
// message names the worker, how it ended and the piece it had. SIGINT,
// SIGTERM or SIGHUP to the command (see hostsim/base/interruption.h) end
// every worker the same way and stop the command with Interrupted. Workers
// ignore SIGINT and SIGHUP, which a terminal sends to the whole group, and
// die with the command however it ends. Results travel over a socket pair per worker
// (no shared-memory object that a crash could leave behind).
#ifndef HOSTSIM_CLI_WORKERS_WORKER_POOL_H
#define HOSTSIM_CLI_WORKERS_WORKER_POOL_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostsim/base/failure.h"

namespace hostsim::workers {

// A worker that failed, or could not be started; the message says which
// and how.
class WorkerFault : public Failure {
public:
    explicit WorkerFault(const std::string &message) : Failure(FailureKind::Worker, message) {}
};

// How a worker is started: this program with `arguments` (what follows the
// program's name; the worker's own options are put in front of them), its
// share of the threads and of the image memory.
struct WorkerLaunch {
    std::vector<std::string> arguments;
    std::vector<int> threads; // one entry per worker
    std::uint64_t imageMemory = 0;
};

// The options that make the program a worker (hidden from --help).
struct WorkerRole {
    int channel = -1; // the socket to the command; -1: not a worker
    int threads = 0;
    std::uint64_t imageMemory = 0;
};

class WorkerPool {
public:
    // Starts the workers (they load their scenes while the command goes
    // on). Throws WorkerFault when a process cannot be started.
    explicit WorkerPool(const WorkerLaunch &launch);
    // Kills and reaps every worker still running.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    std::size_t size() const { return workers_.size(); }

    struct Job {
        std::size_t pieces = 0;
        // The bytes that tell a worker what piece i is.
        std::function<std::vector<unsigned char>(std::size_t)> order;
        // "frame 4, tile 3 of 12": piece i in a message.
        std::function<std::string(std::size_t)> describe;
        // Called on this thread with each result as it arrives.
        std::function<void(std::size_t, const unsigned char *, std::size_t)> done;
    };

    // Renders every piece of the job, then tells the workers to stop and
    // waits for them to exit. Throws WorkerFault, and Interrupted for a
    // signal (the workers killed first); what `done` throws passes through
    // (the workers are then killed by the destructor).
    void run(const Job &job);

private:
    struct Worker {
        int number = 0; // counted from 1 in messages
        pid_t pid = -1;
        int channel = -1;
        int errors = -1;       // its standard error, kept for the message
        std::string errorText; // the last of it
        bool ready = false;
        bool stopped = false;
        bool exited = false;
        int status = 0;
        std::vector<std::size_t> pieces; // handed out, in order
    };

    // Ends the command for `worker`: the others killed, every process
    // reaped. `reason` stands in for the worker's last words.
    [[noreturn]] void fail(Worker &worker, const std::string &what, const Job &job,
                           std::string reason = {});
    // A worker whose channel has ended: its last words read, the process
    // reaped. True when it exited as it should (status 0).
    bool ended(Worker &worker);
    // Ends the command for a worker that could not be sent its work.
    [[noreturn]] void lost(Worker &worker, const Job &job);
    void readErrors(Worker &worker);
    void killAll() noexcept;
    void checkSignal();
    bool handOut(Worker &worker, const Job &job, std::size_t &next);

    std::vector<Worker> workers_;
};

// The threads of each of `workers` when they share `total` (the first get
// one more where it does not divide).
std::vector<int> threadShares(int total, int workers);

} // namespace hostsim::workers

#endif
