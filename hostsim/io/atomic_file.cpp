#include "hostsim/io/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "hostsim/base/interruption.h"
#include "hostsim/io/replace_target.h"
#include "hostsim/io/staged_names.h"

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
    stopIfInterrupted();
    if (temporaryTemplate(target_).name.empty())
        throw FileWriteError(target_ + ": names a folder, not a file");
    const ReplaceTarget replaced = replaceTarget(target_);
    destination_ = replaced.path;
    // Hidden, beside the file replaced (a rename only replaces within one
    // file system).
    TemporaryTemplate name = temporaryTemplate(destination_);
    if (name.name.empty())
        throw FileWriteError(target_ + ": names a folder, not a file");
    removeStaleTemporaries(destination_);
    fd_ = mkstemps(name.name.data(), name.suffixLength);
    if (fd_ < 0)
        throw FileWriteError(target_ + ": cannot create a file in its folder (" + reason(errno) +
                             ")");
    temporary_ = name.name;
    // Held until the rename or the removal, through a descriptor of its own
    // (the one written is closed when the content is finished): a
    // temporary without it was left by a process that ended.
    lockFd_ = ::dup(fd_);
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX) != 0)
        fail("locking the file", errno);
    // mkstemps makes the file private; the finished file gets the old one's
    // permissions, or those any new file of the user gets.
    if (fchmod(fd_, replaced.mode ? *replaced.mode : 0666 & ~kCreationMask) != 0)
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
    releaseLock();
}

void StagedFile::releaseLock() noexcept {
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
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
        if (interruptingSignal())
            discardAndStop();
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
    int synced;
    while ((synced = ::fsync(fd_)) != 0 && errno == EINTR && !interruptingSignal()) {
    }
    if (interruptingSignal())
        discardAndStop();
    if (synced != 0)
        fail("storing the file", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail("closing the file", errno);
    finished_ = true;
}

void StagedFile::commit() {
    finish();
    if (std::rename(temporary_.c_str(), destination_.c_str()) != 0)
        fail("moving the file into place", errno);
    committed_ = true;
    temporary_.clear();
    releaseLock();
}

void StagedFile::discardAndStop() {
    discard();
    stopIfInterrupted();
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
    // The renames are quick and are not stopped half-way: all or none.
    stopIfInterrupted();
    for (auto &s : staged)
        s->commit();
}

} // namespace hostsim
