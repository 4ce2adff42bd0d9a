#include "hostsim/io/image_library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "hostsim/base/thread_limit.h"

namespace hostsim {

namespace {

constexpr const char *kModuleName = "ondle_imageio.so";

struct LoadState {
    std::once_flag once;
    std::mutex mutex; // guards the members below, and each call of the bound
    const OndleImageLibrary *table = nullptr;
    int threads = 0;
    std::string failure;
};

LoadState &state() {
    static LoadState s;
    return s;
}

// The table of the module at `path`, or null with `failure` saying why. A
// module that is used is never closed: the tables, readers and writers it
// handed out live as long as the process. A refused one is closed at once;
// nothing of it is kept.
const OndleImageLibrary *open(const std::string &path, std::string &failure) {
    // dlopen would wait forever on a named pipe and read a device without
    // end: only a regular file (or a link to one) is code to load.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        failure = "cannot load the image library " + path + ": " +
                  (::stat(path.c_str(), &st) == 0 ? std::string("it is not a regular file")
                                                  : std::string(std::strerror(error)));
        return nullptr;
    }
    // RTLD_LOCAL: OpenImageIO's hundreds of symbols stay out of the global
    // scope. RTLD_NOW: a missing symbol fails here, not in a later call.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        failure = "cannot load the image library " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    const auto entry =
        reinterpret_cast<OndleImageLibraryEntry>(dlsym(handle, ONDLE_IMAGE_LIBRARY_ENTRY));
    const OndleImageLibrary *table = entry ? entry() : nullptr;
    const std::string refused = "cannot load the image library " + path + ": ";
    if (!table)
        failure = refused + "it has no " + ONDLE_IMAGE_LIBRARY_ENTRY + " table";
    else if (table->version != ONDLE_IMAGE_LIBRARY_VERSION)
        failure = refused + "it is version " + std::to_string(table->version) +
                  ", this program needs version " + std::to_string(ONDLE_IMAGE_LIBRARY_VERSION);
    else if (table->tableSize < sizeof(OndleImageLibrary))
        // The version agrees but the table is short: a module built from
        // other sources that did not raise the version.
        failure = refused + "its table is smaller than this program needs (" +
                  std::to_string(table->tableSize) + " bytes, not " +
                  std::to_string(sizeof(OndleImageLibrary)) +
                  "): it is from another build of this program";
    else
        return table;
    // The message is made; the table is no longer read.
    dlclose(handle);
    return nullptr;
}

void load() {
    LoadState &s = state();
    std::string failure;
    const OndleImageLibrary *table = open(imageLibraryPath(), failure);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failure = std::move(failure);
    s.table = table;
    if (table && s.threads > 0)
        table->boundThreads(s.threads);
}

} // namespace

std::string imageLibraryPath() {
    // The variable names code that the program runs: like LD_PRELOAD, it is
    // ignored where the program runs with more rights than its caller.
    if (const char *env = secure_getenv("ONDLE_IMAGE_LIBRARY"); env && *env)
        return env;
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return kModuleName;
    const std::string exe(buf, static_cast<size_t>(n));
    const auto slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + kModuleName;
}

const OndleImageLibrary &imageLibrary() {
    LoadState &s = state();
    std::call_once(s.once, load);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.table)
        throw ImageLibraryError(s.failure);
    return *s.table;
}

bool imageLibraryLoaded() {
    LoadState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.table != nullptr;
}

std::optional<std::string> imageLibraryFailure() {
    LoadState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.failure.empty())
        return std::nullopt;
    return s.failure;
}

void boundImageLibraryThreads(int threads) {
    LoadState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.threads = threads;
    if (s.table && threads > 0)
        s.table->boundThreads(threads);
}

// The bound of the process's ThreadLimit reaches the module from the floor
// below, which cannot name it.
[[maybe_unused]] const bool kBoundFollowsThreadLimit =
    (onThreadLimitChange(&boundImageLibraryThreads), true);

void ImageLibraryMessage::take(void *user, const char *message) noexcept {
    // Called from the module's code: nothing may unwind into it.
    try {
        if (user && message)
            static_cast<ImageLibraryMessage *>(user)->text = message;
    } catch (...) {
    }
}

} // namespace hostsim
