/*
 * Moves whole messages over a stream socket, which keeps no message borders of its own. The
 * header's byte count marks where a message ends, and both directions loop until the full length
 * has passed, since one call may move less.
 */
#include "hostsim/cli/workers/channel.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace hostsim::workers {

namespace {

// False also when the stream ends midway. A size of 0 succeeds without a read, as for a message
// with no payload.
bool readAll(int fd, void *to, std::size_t size) {
    auto *at = static_cast<unsigned char *>(to);
    while (size > 0) {
        const ssize_t n = ::read(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool sendMessage(int fd, MessageKind kind, std::uint32_t piece, std::vector<Bytes> parts) {
    MessageHeader header{kind, piece, 0};
    for (const Bytes &b : parts)
        header.bytes += b.size;
    std::vector<iovec> pending;
    // The stretches are pointed to, not copied, so the caller's data must stay alive until the
    // return.
    pending.push_back({&header, sizeof header});
    for (const Bytes &b : parts)
        if (b.size)
            pending.push_back({const_cast<void *>(b.data), b.size});
    msghdr message{};
    std::size_t first = 0;
    while (first < pending.size()) {
        message.msg_iov = &pending[first];
        message.msg_iovlen = pending.size() - first;
        const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // Step past what went out, part of a stretch included.
        std::size_t sent = static_cast<std::size_t>(n);
        // With a 16-byte header, a 100-byte stretch and 50 bytes sent, the header is passed and
        // the stretch goes on at byte 34 with 66 left.
        while (first < pending.size() && sent >= pending[first].iov_len)
            sent -= pending[first++].iov_len;
        if (first < pending.size()) {
            pending[first].iov_base = static_cast<char *>(pending[first].iov_base) + sent;
            pending[first].iov_len -= sent;
        }
    }
    return true;
}

bool receiveMessage(int fd, MessageHeader &header, std::vector<unsigned char> &payload) {
    // The bound is checked before the resize, so a broken header can't ask for a huge buffer.
    if (!readAll(fd, &header, sizeof header) || header.bytes > kMaxMessageBytes)
        return false;
    payload.resize(static_cast<std::size_t>(header.bytes));
    return readAll(fd, payload.data(), payload.size());
}

} // namespace hostsim::workers
