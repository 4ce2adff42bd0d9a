// ondle-render started in the background, for tests that watch it while it
// runs (how soon its first file appears, what a signal leaves behind): the
// test starts it and ends it by its process id.
#ifndef ONDLE_TESTS_E2E_BACKGROUND_COMMAND_H
#define ONDLE_TESTS_E2E_BACKGROUND_COMMAND_H

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace clitest {

class BackgroundCommand {
public:
    // Runs ondle-render with the built module and `args`; standard error
    // goes to `errFile`, `env` ("NAME=value") is added to the environment.
    BackgroundCommand(const std::vector<std::string> &args, const std::string &errFile,
                      const std::vector<std::string> &env = {}) {
        std::vector<std::string> argv = {ONDLE_RENDER_PATH, "--module", ONDLE_MODULE_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(err, 2);
            for (const std::string &e : env)
                ::putenv(const_cast<char *>(e.c_str()));
            std::vector<char *> raw;
            for (std::string &a : argv)
                raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
    }
    ~BackgroundCommand() {
        if (pid_ > 0 && !done_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    BackgroundCommand(const BackgroundCommand &) = delete;
    BackgroundCommand &operator=(const BackgroundCommand &) = delete;

    pid_t pid() const { return pid_; }
    void signal(int sig) const { ::kill(pid_, sig); }
    // The wait status.
    int wait() {
        if (!done_) {
            while (::wait4(pid_, &status_, 0, &usage_) < 0 && errno == EINTR) {
            }
            done_ = true;
        }
        return status_;
    }
    // The most memory the process held, in KiB, once it has been waited for.
    long peakKiB() const { return done_ ? usage_.ru_maxrss : 0; }
    bool running() {
        if (done_)
            return false;
        if (::wait4(pid_, &status_, WNOHANG, &usage_) == pid_)
            done_ = true;
        return !done_;
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    struct rusage usage_ {};
    bool done_ = false;
};

// Polls `ready` every 10 ms until it holds or `limit` passes; the time it took.
inline std::chrono::duration<double> waitFor(const std::function<bool()> &ready,
                                             std::chrono::duration<double> limit) {
    const auto start = std::chrono::steady_clock::now();
    while (!ready() && std::chrono::steady_clock::now() - start < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::chrono::steady_clock::now() - start;
}

} // namespace clitest

#endif
