/*
 * Runs a job over child processes, each with a socket for messages and a pipe for its standard
 * error. The constructor forks them all; run then sends out pieces and sits in a poll loop,
 * refilling a worker on each result, until every descriptor is closed. A failure kills the workers
 * before it throws, or leaves that to the destructor. Since run returns only after the workers
 * have exited, a pool serves one job.
 */
#include "hostsim/cli/workers/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hostsim/base/interruption.h"
#include "hostsim/cli/workers/channel.h"

namespace hostsim::workers {

namespace {

// The file descriptor a worker finds its channel on.
constexpr int kChannelFd = 3;
// Pieces a worker holds at once: one rendering, one waiting, so that it
// never idles for the round trip.
constexpr std::size_t kAhead = 2;
// What is kept of a worker's standard error for the message.
constexpr std::size_t kErrorTail = 4096;

// How often the command looks for SIGINT, SIGTERM and SIGHUP while it
// waits for its workers: the handler only marks the signal, and may run on
// any of the process's threads.
constexpr int kSignalCheckMs = 50;

std::string howItEnded(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        // sigabbrev_np gives KILL for 9, hence the prefix, and null for a signal it has no name
        // for, where strsignal serves instead.
        const char *name = sigabbrev_np(sig);
        return "was killed by signal " + std::to_string(sig) + " (" +
               (name ? std::string("SIG") + name : std::string(strsignal(sig))) + ")";
    }
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    return "stopped";
}

void closeFd(int &fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

pid_t reap(pid_t pid, int &status) {
    pid_t r;
    // A signal handled during the wait makes waitpid fail with EINTR; without the retry the child
    // would stay unreaped.
    do
        r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    return r;
}

} // namespace

std::vector<int> threadShares(int total, int workers) {
    std::vector<int> shares(static_cast<std::size_t>(workers > 0 ? workers : 1), 0);
    // 10 threads over 3 workers: 10 / 3 = 3 with 1 left over, so the shares are 4, 3, 3.
    // startWorkers counts on the largest coming first.
    for (std::size_t i = 0; i < shares.size(); ++i)
        shares[i] = total / static_cast<int>(shares.size()) +
                    (static_cast<int>(i) < total % static_cast<int>(shares.size()) ? 1 : 0);
    return shares;
}

// Linux ties the parent-death signal to the thread that forked, so the pool must be built on a
// thread that outlives the workers.
WorkerPool::WorkerPool(const WorkerLaunch &launch) {
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    try {
        for (std::size_t i = 0; i < launch.threads.size(); ++i) {
            // Everything the child needs is made before the fork: after it,
            // only calls that are safe in a child of a threaded process.
            std::vector<std::string> args = {"ondle-render",
                                             "--worker-channel",
                                             std::to_string(kChannelFd),
                                             "--worker-threads",
                                             std::to_string(launch.threads[i]),
                                             "--worker-memory",
                                             std::to_string(launch.imageMemory)};
            args.insert(args.end(), launch.arguments.begin(), launch.arguments.end());
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            int sockets[2], errors[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
                throw WorkerFault(std::string("cannot start the render workers: ") +
                                  std::strerror(errno));
            if (::pipe2(errors, O_CLOEXEC) != 0) {
                const int e = errno;
                ::close(sockets[0]);
                ::close(sockets[1]);
                throw WorkerFault(std::string("cannot start the render workers: ") +
                                  std::strerror(e));
            }
            const pid_t pid = ::fork();
            if (pid == 0) {
                // A worker dies with the command, however the command ends.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                // The command may have died before prctl took effect, and then no signal would
                // ever come; a changed parent shows it.
                if (::getppid() != parent)
                    _exit(127);
                // Ctrl-C and a hangup reach the whole process group: the
                // command ends its workers itself.
                signal(SIGINT, SIG_IGN);
                signal(SIGHUP, SIG_IGN);
                ::dup2(errors[1], STDERR_FILENO);
                if (devNull >= 0)
                    ::dup2(devNull, STDOUT_FILENO);
                // The channel moves last, because devNull or errors[1] may itself be descriptor 3
                // and dup2 would overwrite it. dup2 also clears close-on-exec on the copy, but
                // does nothing when both numbers are equal, so there the flag is cleared by hand.
                if (sockets[1] == kChannelFd)
                    ::fcntl(kChannelFd, F_SETFD, 0);
                else
                    ::dup2(sockets[1], kChannelFd);
                ::execv("/proc/self/exe", argv.data());
                // Reached only when execv fails. _exit leaves out the exit handlers and the
                // buffered output copied from the command.
                _exit(127);
            }
            // Saved before close can change errno. The command must drop its copies of the
            // worker's ends, or it would never see the end of either stream when the worker dies.
            const int forkError = errno;
            ::close(sockets[1]);
            ::close(errors[1]);
            if (pid < 0) {
                ::close(sockets[0]);
                ::close(errors[0]);
                throw WorkerFault(std::string("cannot start the render workers: ") +
                                  std::strerror(forkError));
            }
            Worker w;
            w.number = static_cast<int>(i) + 1;
            w.pid = pid;
            w.channel = sockets[0];
            w.errors = errors[0];
            workers_.push_back(std::move(w));
        }
    } catch (...) {
        if (devNull >= 0)
            ::close(devNull);
        // A constructor that throws gets no destructor call, so the workers already started are
        // ended here.
        killAll();
        throw;
    }
    if (devNull >= 0)
        ::close(devNull);
}

WorkerPool::~WorkerPool() {
    killAll();
}

void WorkerPool::killAll() noexcept {
    for (Worker &w : workers_) {
        // The exited flag keeps a process number that was reaped, and may be in use again, from
        // being signalled. It also lets fail and then the destructor call this in turn.
        if (!w.exited && w.pid > 0) {
            ::kill(w.pid, SIGKILL);
            reap(w.pid, w.status);
            w.exited = true;
        }
        closeFd(w.channel);
        closeFd(w.errors);
    }
}

void WorkerPool::checkSignal() {
    if (const int sig = interruptingSignal()) {
        killAll();
        throw Interrupted(sig);
    }
}

void WorkerPool::readErrors(Worker &w) {
    char buffer[1024];
    const ssize_t n = ::read(w.errors, buffer, sizeof buffer);
    if (n <= 0) {
        if (n == 0 || errno != EINTR)
            closeFd(w.errors);
        return;
    }
    w.errorText.append(buffer, static_cast<std::size_t>(n));
    if (w.errorText.size() > kErrorTail)
        w.errorText.erase(0, w.errorText.size() - kErrorTail);
}

void WorkerPool::fail(Worker &w, const std::string &what, const Job &job, std::string reason) {
    std::string message = "render worker " + std::to_string(w.number) + " of " +
                          std::to_string(workers_.size()) + " (process " + std::to_string(w.pid) +
                          ") " + what;
    if (!w.pieces.empty())
        message += " while rendering " + job.describe(w.pieces.front());
    else if (!w.ready)
        message += " while loading the scene";
    else if (w.stopped)
        message += " after its last piece";
    // What the worker said last, if it said anything.
    std::string said = reason.empty() ? w.errorText : reason;
    while (!said.empty() && (said.back() == '\n' || said.back() == ' '))
        said.pop_back();
    // Trailing newlines went first, so this finds the break before the last line that has text,
    // and only that line is quoted.
    const std::size_t line = said.rfind('\n');
    if (line != std::string::npos)
        said.erase(0, line + 1);
    if (!said.empty())
        message += (reason.empty() ? " (it said: " + said + ")" : ": " + said);
    killAll();
    throw WorkerFault(message);
}

// Shares one counter among the workers: with 5 pieces and 2 workers, they start with 0, 1 and 2,
// 3, and piece 4 goes to whichever returns a result first. Returns false when the send fails, with
// the piece already in w.pieces so that the message can name it.
bool WorkerPool::handOut(Worker &w, const Job &job, std::size_t &next) {
    while (next < job.pieces && w.pieces.size() < kAhead) {
        const std::vector<unsigned char> order = job.order(next);
        w.pieces.push_back(next);
        if (!sendMessage(w.channel, MessageKind::Piece, static_cast<std::uint32_t>(next),
                         {{order.data(), order.size()}}))
            return false;
        ++next;
    }
    // Stop goes out once, and only after the worker's last result is in.
    if (next >= job.pieces && w.pieces.empty() && !w.stopped) {
        w.stopped = true;
        // A worker gone already shows as the end of its channel.
        sendMessage(w.channel, MessageKind::Stop, 0);
    }
    return true;
}

bool WorkerPool::ended(Worker &w) {
    // The end of the channel: the worker has exited or is about to.
    while (w.errors >= 0)
        readErrors(w);
    // Waits only after the pipe is drained: a worker blocked on writing to a full one could never
    // exit.
    reap(w.pid, w.status);
    w.exited = true;
    closeFd(w.channel);
    return WIFEXITED(w.status) && WEXITSTATUS(w.status) == 0;
}

void WorkerPool::lost(Worker &w, const Job &job) {
    ended(w);
    fail(w, howItEnded(w.status), job);
}

void WorkerPool::run(const Job &job) {
    std::size_t next = 0;
    std::vector<unsigned char> payload;
    checkSignal();
    for (Worker &w : workers_)
        if (!handOut(w, job, next))
            lost(w, job);
    for (;;) {
        // Rebuilt each turn, as descriptors close. The pointers in owners stay valid because
        // workers_ does not grow after the constructor.
        std::vector<pollfd> fds;
        std::vector<std::pair<Worker *, bool>> owners;
        for (Worker &w : workers_) {
            if (w.channel >= 0)
                fds.push_back({w.channel, POLLIN, 0}), owners.emplace_back(&w, true);
            if (w.errors >= 0)
                fds.push_back({w.errors, POLLIN, 0}), owners.emplace_back(&w, false);
        }
        if (fds.empty())
            break; // every worker is done and gone
        const int ready = ::poll(fds.data(), fds.size(), kSignalCheckMs);
        checkSignal();
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throw WorkerFault(std::string("waiting for the render workers: ") +
                              std::strerror(errno));
        }
        // Standard error first, so that a worker's last words are in hand
        // when its channel ends.
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (!owners[i].second && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                readErrors(*owners[i].first);
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!owners[i].second || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Worker &w = *owners[i].first;
            MessageHeader header;
            if (!receiveMessage(w.channel, header, payload)) {
                // ended must be called first: it reaps the process and fills in the status that
                // howItEnded reads. Even an exit with status 0 is a failure when Stop was not
                // sent.
                if (!ended(w) || !w.stopped)
                    fail(w, howItEnded(w.status), job);
                continue;
            }
            switch (header.kind) {
            case MessageKind::Ready:
                w.ready = true;
                break;
            case MessageKind::Result:
                // Results must come in the order handed out: a worker holding 4 and 7 has to
                // answer 4 first.
                if (w.pieces.empty() || w.pieces.front() != header.piece)
                    fail(w, "sent a piece it was not given", job);
                w.pieces.erase(w.pieces.begin());
                // payload is reused for the next message, so done must use or copy the bytes
                // before it returns.
                job.done(header.piece, payload.data(), payload.size());
                if (!handOut(w, job, next))
                    lost(w, job);
                break;
            case MessageKind::Failure:
                fail(w, "failed", job, std::string(payload.begin(), payload.end()));
            default:
                fail(w, "sent a message of an unknown kind", job);
            }
        }
    }
}

} // namespace hostsim::workers
