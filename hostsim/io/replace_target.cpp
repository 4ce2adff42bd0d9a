/*
 * Decides whether a file may be replaced, and under which path and mode. lstat sorts out missing
 * paths, folders and links, opening for writing lets the system judge permission, and fstat on
 * that descriptor gives type and mode. The open neither creates nor truncates, so an existing file
 * keeps its contents.
 */
#include "hostsim/io/replace_target.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "hostsim/io/atomic_file.h"

namespace hostsim {

namespace {

[[noreturn]] void refuse(const std::string &path, const std::string &why) {
    throw FileWriteError(path + ": " + why);
}

} // namespace

ReplaceTarget replaceTarget(const std::string &path) {
    ReplaceTarget target{path, std::nullopt};
    struct stat link {};
    // lstat doesn't follow links, so a dangling link goes on to the realpath check instead of
    // passing for a new file.
    if (::lstat(path.c_str(), &link) != 0)
        return target; // a new file (a folder that is missing is the rename's to tell)
    if (S_ISDIR(link.st_mode))
        refuse(path, "is a folder; the output needs a file name");
    if (S_ISLNK(link.st_mode)) {
        const std::unique_ptr<char, void (*)(void *)> end(::realpath(path.c_str(), nullptr),
                                                          &::free);
        if (!end)
            refuse(path, std::string("is a symbolic link to a file that cannot be reached (") +
                             std::strerror(errno) + "); give the file to write itself");
        target.path = end.get();
    }
    // Non-blocking: a pipe without a reader must not hold the command.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A link that ends at a folder gets here, since the check above saw only the link itself.
        if (error == EISDIR)
            refuse(path, "is a folder; the output needs a file name");
        if (error == ENXIO)
            refuse(path, "is not a regular file (a pipe or a device); the output needs a file");
        refuse(path, std::string("cannot be replaced: it may not be written (") +
                         std::strerror(error) + ")");
    }
    struct stat st {}, end {};
    const bool opened = ::fstat(fd, &st) == 0;
    ::close(fd);
    // A pipe that has a reader, or a device such as /dev/null, can open without error, so the type
    // still needs checking.
    if (!opened || !S_ISREG(st.st_mode))
        refuse(path, "is not a regular file (a pipe or a device); the output needs a file");
    // The file opened is the one the rename will replace.
    if (::stat(target.path.c_str(), &end) != 0 || end.st_dev != st.st_dev ||
        end.st_ino != st.st_ino)
        refuse(path, "changed while it was looked at");
    // Drops the file type bits: 0100644 becomes 0644.
    target.mode = st.st_mode & 07777;
    return target;
}

} // namespace hostsim
