// The messages between the command and its render workers: a fixed header
// (what, which piece, how many bytes follow) and the bytes, over a stream
// socket. Both ends are the same program, so records cross as they lie in
// memory.
#ifndef HOSTSIM_CLI_WORKERS_CHANNEL_H
#define HOSTSIM_CLI_WORKERS_CHANNEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostsim::workers {

enum class MessageKind : std::uint32_t {
    Ready = 1,   // worker: the scene is loaded and the render begun
    Piece = 2,   // command: render this piece (a PieceOrder follows)
    Stop = 3,    // command: no more pieces; end the render and exit
    Result = 4,  // worker: a piece's pixels (a PieceResult and its data follow)
    Failure = 5, // worker: the piece failed; the message's text follows
};

struct MessageHeader {
    MessageKind kind{};
    std::uint32_t piece = 0;
    std::uint64_t bytes = 0;
};

// One stretch of bytes of a message being sent.
struct Bytes {
    const void *data = nullptr;
    std::size_t size = 0;
};

// The upper bound of a message's bytes: a full 16384 x 16384 frame of RGBA
// floats and its record. A header claiming more is a broken channel.
constexpr std::uint64_t kMaxMessageBytes = (std::uint64_t(16384) * 16384 * 4 + 64) * 4;

// Sends the header and the stretches as one message. False when the other
// end is gone (never SIGPIPE).
bool sendMessage(int fd, MessageKind kind, std::uint32_t piece, std::vector<Bytes> parts = {});

// Reads one whole message into `payload`. False at the end of the stream,
// on a read error or a header out of bounds: the other end is gone.
bool receiveMessage(int fd, MessageHeader &header, std::vector<unsigned char> &payload);

} // namespace hostsim::workers

#endif
