// Files that appear whole or not at all. The bytes go to a new temporary
// file beside the target (made exclusively under a unique name, so nothing
// planted under a guessable name can redirect the write), every write and
// the final fsync and close are checked, and only a file known to be
// complete is renamed over the target. On any failure the temporary is
// removed and the target is left as it was. A symbolic link is written
// through, and an existing file must be one the user may write; the new
// file keeps the old one's permissions (hostsim/io/replace_target.h).
// Temporaries that a killed process left beside a target are removed
// before it is written (hostsim/io/staged_names.h), and a SIGINT, SIGTERM
// or SIGHUP stops a write and removes its temporary
// (hostsim/base/interruption.h).
#ifndef HOSTSIM_IO_ATOMIC_FILE_H
#define HOSTSIM_IO_ATOMIC_FILE_H

#include <cstddef>
#include <string>
#include <vector>

#include "hostsim/base/failure.h"

namespace hostsim {

// A write that failed; the message names the file and the system's reason.
class FileWriteError : public Failure {
public:
    explicit FileWriteError(const std::string &message) : Failure(FailureKind::Output, message) {}
};

// One file being written: its temporary exists from construction until
// commit() renames it into place or the destructor removes it.
class StagedFile {
public:
    // Creates the temporary in `target`'s folder, with the permissions any
    // new file of the user gets. Throws FileWriteError.
    explicit StagedFile(std::string target);
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Appends bytes; throws FileWriteError on a short or failed write.
    void write(const void *data, std::size_t size);
    // Makes the content durable (fsync, close): after it only the rename is
    // left. Throws FileWriteError; the temporary is then removed.
    void finish();
    // Renames the finished temporary over the target (finishing it first if
    // need be). Throws FileWriteError; the target is then left as it was.
    void commit();

    const std::string &target() const { return target_; }
    const std::string &temporary() const { return temporary_; }

private:
    [[noreturn]] void fail(const std::string &doing, int error);
    void discard() noexcept;
    void discardAndStop(); // throws Interrupted
    void releaseLock() noexcept;

    std::string target_;
    std::string destination_; // the file replaced: the target, or the end of its link
    std::string temporary_;
    int fd_ = -1;
    int lockFd_ = -1;
    bool finished_ = false;
    bool committed_ = false;
};

// The whole content of one file, written as above.
void writeFileAtomically(const std::string &path, const void *data, std::size_t size);
inline void writeFileAtomically(const std::string &path, const std::string &bytes) {
    writeFileAtomically(path, bytes.data(), bytes.size());
}

// Several files written together: every one is written and made durable
// before the first is renamed into place, so that a failure while writing
// leaves none of them changed.
struct FileContent {
    std::string path;
    std::vector<unsigned char> bytes;
};
void writeFilesTogether(const std::vector<FileContent> &files);

} // namespace hostsim

#endif
