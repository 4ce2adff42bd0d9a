// Block readers and writers that the stand-in host hands to plug-ins, over
// memory buffers and files, in the host's two modes:
//
// - LWIO_SCENE (text, like a scene file): a block is "{ Token" ... "}", every
//   write call is one line of values as text, strings are quoted.
// - LWIO_OBJECT (binary, like an object file): a block is its four-character
//   code and a 32-bit length, both big-endian, followed by its contents;
//   values are big-endian, strings end with a zero byte.
//
// Reading never trusts the input: every length, count and string is checked
// against what the current block still holds, so truncated or malformed data
// reads as "no block found" or "nothing read", never past the end.
//
// Convention of both readers: findBlk always opens one frame that the next
// endBlk closes. When a sound block comes next, findBlk enters it and answers
// its identifier, whether or not the identifier is on the list (a text block
// whose token is not on it answers a code that is not on it either), and
// endBlk skips whatever the block still holds. Otherwise (loose values, the
// end of the enclosing block or of the data, a bad header) findBlk answers 0
// and moves nothing, the frame is empty and its endBlk leaves the position
// alone: what is there is skipped by the endBlk of the enclosing block. An
// endBlk without any open frame does nothing.
//
// A plug-in's load reports nothing, so the reader keeps the first place where
// the data was not what a sound, wholly read save holds (a malformed or
// truncated block, a malformed value, data that ends where a value or a
// block was asked for, a block skipped unread, data left over), for the
// host to tell its user. The host's own records, read through the same
// state, report the values they cannot use (noteMalformedValue).
#ifndef HOSTSIM_IO_BLOCK_IO_H
#define HOSTSIM_IO_BLOCK_IO_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/io.h"

namespace hostsim {

class BlockWriter {
public:
    explicit BlockWriter(int ioMode);
    BlockWriter(const BlockWriter &) = delete;
    BlockWriter &operator=(const BlockWriter &) = delete;

    // The record to hand to a plug-in; valid as long as the writer lives.
    const LWSaveState *state() const { return &state_; }
    int ioMode() const { return state_.ioMode; }

    const std::string &bytes() const { return out_; }
    // Writes everything written so far to a file; false when that fails.
    bool writeFile(const std::string &path) const;

    int openBlocks() const { return static_cast<int>(open_.size()); }
    int begins() const { return begins_; }
    int ends() const { return ends_; }
    int strayEnds() const { return strayEnds_; } // endBlk with no block open

private:
    struct Access;
    void line(const std::string &text);

    LWSaveState state_{};
    std::string out_;
    std::vector<std::size_t> open_; // binary: offsets of the length fields
    int begins_ = 0, ends_ = 0, strayEnds_ = 0;
};

enum class BlockProblem {
    Malformed, // a bad block header, a brace without a token, garbage for a value
    Truncated, // a block that runs past the end of the data
    Unread,    // a block not asked for, or contents a load left unread
    CutShort,  // outside every block, the data ends in a value or where one was asked for
};

struct BlockIssue {
    BlockProblem kind;
    std::size_t offset; // bytes from the start of the data
    // Unread: the bytes skipped end before `end`; `block` names the block
    // skipped whole (`whole`), or the block whose rest was skipped (empty:
    // data after the outermost level).
    std::size_t end = 0;
    std::string block;
    bool whole = false;
};

// The problem for a message: "a malformed block at byte 12; what it stores
// from there on may have been ignored", or for a skip what was skipped
// ("a block \"Vparaz\" that it does not read, bytes 40 to 95, which was
// skipped"), which leaves the rest read.
std::string describe(const BlockIssue &issue);

class BlockReader {
public:
    BlockReader(int ioMode, std::string bytes);
    BlockReader(const BlockReader &) = delete;
    BlockReader &operator=(const BlockReader &) = delete;

    // Null when the file cannot be read.
    static std::unique_ptr<BlockReader> openFile(int ioMode, const std::string &path);
    // The reader behind a load state, when it is one of these.
    static BlockReader *of(const LWLoadState &load);

    // The value read last could not be used by its reader: noted as
    // malformed at its first byte.
    void noteMalformedValue();

    const LWLoadState *state() const { return &state_; }
    int ioMode() const { return state_.ioMode; }

    std::size_t position() const { return pos_; }
    std::size_t size() const { return data_.size(); }
    int openFrames() const { return static_cast<int>(frames_.size()); }
    int finds() const { return finds_; }
    int ends() const { return ends_; }
    int strayEnds() const { return strayEnds_; } // endBlk with no frame open

    // Whole blocks of this kind may be left unread without that being a
    // problem: records of the host's own that a plug-in skips on purpose.
    void allowUnread(const LWBlockIdent &ident);
    // The first problem met so far; once every frame is closed, data after
    // the position counts as unread.
    std::optional<BlockIssue> problem() const;

private:
    struct Access;
    struct Frame {
        bool entered;
        std::size_t start; // where the block (or the empty frame) begins
        std::size_t end;   // binary: where the frame's contents end
        std::string name;  // the block's token, or its code as text
    };
    std::size_t limit() const { return frames_.empty() ? data_.size() : frames_.back().end; }
    bool insideBlock() const;
    // A request outside every block that met the end of the data.
    void noteCutShort(std::size_t at);

    LWLoadState state_{};
    std::string data_;
    std::size_t pos_ = 0;
    std::vector<Frame> frames_;
    int finds_ = 0, ends_ = 0, strayEnds_ = 0;
    std::vector<LWBlockIdent> skippable_{{0, nullptr}}; // ends with the list's zero entry
    std::optional<BlockIssue> problem_;
    std::size_t lastValue_ = 0; // where the value read last began
    void note(BlockProblem kind, std::size_t at);
    void note(const BlockIssue &issue);
};

} // namespace hostsim

#endif
