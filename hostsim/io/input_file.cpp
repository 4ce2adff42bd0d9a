#include "hostsim/io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hostsim {

namespace {

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "is a folder, not a file";
    if (S_ISFIFO(mode))
        return "is a named pipe, not a regular file";
    if (S_ISSOCK(mode))
        return "is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a regular file";
    return "is not a regular file";
}

std::string systemReason(int error) {
    if (error == ENOENT)
        return "does not exist";
    return std::string("cannot be opened (") + std::strerror(error) + ")";
}

} // namespace

std::optional<std::string> notRegularFile(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return systemReason(errno);
    if (!S_ISREG(st.st_mode))
        return kindOf(st.st_mode);
    return std::nullopt;
}

std::optional<std::string> readRegularFile(const std::string &path, std::string &content) {
    content.clear();
    // Checked before opening: opening a pipe may block and opening a
    // device may have effects of its own.
    if (auto why = notRegularFile(path))
        return why;
    // Non-blocking in case the name was replaced by a pipe meanwhile; the
    // descriptor is checked again below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return systemReason(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::string("is not a regular file");
    }
    // At most what the file held when it was opened: a file that grows
    // meanwhile cannot make the read go on.
    const auto size = static_cast<std::size_t>(st.st_size);
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return std::string("cannot be read (") + std::strerror(error) + ")";
        }
        if (n == 0)
            break; // shorter than it was: read what is there
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    content = std::move(bytes);
    return std::nullopt;
}

} // namespace hostsim
