#include "hostsim/io/staged_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace hostsim {

namespace {

constexpr const char *kPrefix = ".tmp-";
constexpr size_t kUniqueLength = 6;
// A writer locks its temporary microseconds after making it: a younger
// one without a lock may be one in that moment.
constexpr std::time_t kStaleAfterSeconds = 2;

std::string extensionOf(const std::string &base) {
    const auto dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
}

// Folders listed so far, each with the temporaries found in it by target.
struct Listed {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, std::vector<std::string>>> folders;
};

Listed &listed() {
    static Listed l;
    return l;
}

std::map<std::string, std::vector<std::string>> temporariesIn(const std::string &folder) {
    std::map<std::string, std::vector<std::string>> found;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                             &::closedir);
    if (!dir)
        return found;
    while (const dirent *entry = ::readdir(dir.get()))
        if (const auto target = targetOfTemporary(entry->d_name))
            found[*target].push_back(folder + entry->d_name);
    return found;
}

// Removes `path` when it is a regular file that nobody holds and that is
// old enough. The lock is taken before the removal, so that a writer that
// still has it keeps its file.
void removeIfStale(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        std::time(nullptr) - st.st_mtime >= kStaleAfterSeconds &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(path.c_str());
    ::close(fd);
}

} // namespace

TemporaryTemplate temporaryTemplate(const std::string &target) {
    const auto slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty())
        return {};
    // Keeping the extension makes the file recognisable.
    const std::string ext = extensionOf(base);
    return {dir + kPrefix + base.substr(0, base.size() - ext.size()) + "." +
                std::string(kUniqueLength, 'X') + ext,
            static_cast<int>(ext.size())};
}

std::optional<std::string> targetOfTemporary(const std::string &name) {
    const std::string prefix = kPrefix;
    if (name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    // ".tmp-" stem "." unique ext, where the target is stem + ext: the
    // unique part is the six characters after the last '.' before ext.
    const std::string rest = name.substr(prefix.size());
    for (size_t dot = rest.find('.'); dot != std::string::npos; dot = rest.find('.', dot + 1)) {
        if (dot == 0 || dot + 1 + kUniqueLength > rest.size())
            continue;
        const std::string unique = rest.substr(dot + 1, kUniqueLength);
        bool alnum = true;
        for (const char c : unique)
            alnum = alnum && std::isalnum(static_cast<unsigned char>(c));
        const std::string stem = rest.substr(0, dot), ext = rest.substr(dot + 1 + kUniqueLength);
        if (alnum && extensionOf(stem + ext) == ext && (ext.empty() || ext[0] == '.'))
            return stem + ext;
    }
    return std::nullopt;
}

void removeStaleTemporaries(const std::string &target) {
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::vector<std::string> candidates;
    {
        Listed &l = listed();
        std::lock_guard<std::mutex> lock(l.mutex);
        auto at = l.folders.find(folder);
        if (at == l.folders.end())
            at = l.folders.emplace(folder, temporariesIn(folder)).first;
        auto found = at->second.find(base);
        if (found == at->second.end())
            return;
        candidates = std::move(found->second);
        at->second.erase(found);
    }
    for (const std::string &path : candidates)
        removeIfStale(path);
}

} // namespace hostsim
