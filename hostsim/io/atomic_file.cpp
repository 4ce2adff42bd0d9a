#include "hostsim/io/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace hostsim {

namespace {

std::string reason(int error) {
    return std::strerror(error);
}

// The user's file-creation mask. umask() can only be read by setting it,
// which would change it for a moment for every thread that creates files;
// the kernel shows it in /proc/self/status, and where it does not, it is
// read once, by setting and restoring it before main, while the process has
// no other thread.
mode_t readCreationMask() {
    if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

const mode_t kCreationMask = readCreationMask();

} // namespace

StagedFile::StagedFile(std::string target) : target_(std::move(target)) {
    const auto slash = target_.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (base.empty())
        throw FileWriteError(target_ + ": names a folder, not a file");
    // Hidden, beside the target (a rename only replaces within one file
    // system), and keeping the extension so that the file is recognisable.
    const auto dot = base.find_last_of('.');
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
    std::string name = dir + ".tmp-" + base.substr(0, base.size() - ext.size()) + ".XXXXXX" + ext;
    fd_ = mkstemps(name.data(), static_cast<int>(ext.size()));
    if (fd_ < 0)
        throw FileWriteError(target_ + ": cannot create a file in its folder (" + reason(errno) +
                             ")");
    temporary_ = name;
    // mkstemps makes the file private; the finished file gets the
    // permissions any new file of the user gets.
    if (fchmod(fd_, 0666 & ~kCreationMask) != 0)
        fail("setting the file's permissions", errno);
}

StagedFile::~StagedFile() {
    if (!committed_)
        discard();
}

void StagedFile::discard() noexcept {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

void StagedFile::fail(const std::string &doing, int error) {
    discard();
    throw FileWriteError(target_ + ": " + doing + " failed (" + reason(error) + ")");
}

void StagedFile::write(const void *data, std::size_t size) {
    if (fd_ < 0 || finished_)
        throw FileWriteError(target_ + ": the file is not open for writing");
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("writing the file", errno);
        if (n == 0)
            fail("writing the file", ENOSPC); // no progress and no reason: the device took nothing
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void StagedFile::finish() {
    if (finished_)
        return;
    if (fd_ < 0)
        throw FileWriteError(target_ + ": the file is not open for writing");
    // A file system may report a lack of space only when the data reaches
    // the device, and close may report a deferred write error.
    if (::fsync(fd_) != 0)
        fail("storing the file", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail("closing the file", errno);
    finished_ = true;
}

void StagedFile::commit() {
    finish();
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
        fail("moving the file into place", errno);
    committed_ = true;
    temporary_.clear();
}

void writeFileAtomically(const std::string &path, const void *data, std::size_t size) {
    StagedFile file(path);
    file.write(data, size);
    file.commit();
}

void writeFilesTogether(const std::vector<FileContent> &files) {
    std::vector<std::unique_ptr<StagedFile>> staged;
    for (const FileContent &f : files) {
        staged.push_back(std::make_unique<StagedFile>(f.path));
        staged.back()->write(f.bytes.data(), f.bytes.size());
        staged.back()->finish();
    }
    for (auto &s : staged)
        s->commit();
}

} // namespace hostsim
