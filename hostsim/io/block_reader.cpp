// The load side of the block I/O. Every read is bounded by the end of the
// current block (binary) or by the next brace (text); nothing in the input
// is trusted.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <type_traits>

#include "hostsim/io/block_io.h"
#include "hostsim/io/text_format.h"

namespace hostsim {

namespace {

std::uint32_t getBig(const std::string &data, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<unsigned char>(data[at + i]);
    return value;
}

bool inList(const LWBlockIdent *list, LWID id) {
    for (const LWBlockIdent *e = list; e && e->id; ++e)
        if (e->id == id)
            return true;
    return false;
}

LWID tokenInList(const LWBlockIdent *list, const std::string &token) {
    for (const LWBlockIdent *e = list; e && e->id; ++e)
        if (blockToken(*e) == token)
            return e->id;
    return 0;
}

template <class T> T fromBits(std::uint32_t bits) {
    if constexpr (std::is_same_v<T, float>) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    } else if constexpr (std::is_signed_v<T>) {
        // Sign-extend from the type's own width.
        constexpr int width = 8 * sizeof(T);
        std::int64_t v = bits;
        if (width < 32 && (v & (std::int64_t{1} << (width - 1))))
            v -= std::int64_t{1} << width;
        else if (width == 32 && v > std::numeric_limits<std::int32_t>::max())
            v -= std::int64_t{1} << 32;
        return static_cast<T>(v);
    } else {
        return static_cast<T>(bits);
    }
}

} // namespace

struct BlockReader::Access {
    static BlockReader &self(void *data) { return *static_cast<BlockReader *>(data); }

    // ---- text lexing ----------------------------------------------------
    static void skipSpace(BlockReader &r) {
        while (r.pos_ < r.data_.size() && isTextSpace(r.data_[r.pos_]))
            ++r.pos_;
    }
    // The bare word at the position (after spaces); empty when the next thing
    // is a brace, a string or the end. Does not move the position.
    static std::string peekWord(BlockReader &r, std::size_t &after) {
        skipSpace(r);
        std::size_t p = r.pos_;
        while (p < r.data_.size() && !isTextDelimiter(r.data_[p]))
            ++p;
        after = p;
        return r.data_.substr(r.pos_, p - r.pos_);
    }
    template <class T> static bool parseWord(const std::string &word, T &value) {
        if constexpr (std::is_same_v<T, float>) {
            float f = 0;
            auto res = std::from_chars(word.data(), word.data() + word.size(), f);
            if (res.ec != std::errc() || res.ptr != word.data() + word.size())
                return false;
            value = f;
        } else {
            long long v = 0;
            auto res = std::from_chars(word.data(), word.data() + word.size(), v);
            if (res.ec != std::errc() || res.ptr != word.data() + word.size())
                return false;
            if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
                v > static_cast<long long>(std::numeric_limits<T>::max()))
                return false;
            value = static_cast<T>(v);
        }
        return true;
    }

    // ---- values ---------------------------------------------------------
    template <class T> static int values(void *data, T *vals, int count) {
        BlockReader &r = self(data);
        if (!vals || count <= 0)
            return 0;
        int n = 0;
        if (r.state_.ioMode == LWIO_OBJECT) {
            const std::size_t fit = (r.limit() - r.pos_) / sizeof(T);
            const std::size_t take = std::min<std::size_t>(fit, static_cast<std::size_t>(count));
            r.lastValue_ = r.pos_;
            if (take < static_cast<std::size_t>(count) && !r.insideBlock())
                r.noteCutShort(r.pos_);
            for (; n < static_cast<int>(take); ++n) {
                vals[n] = fromBits<T>(getBig(r.data_, r.pos_, static_cast<int>(sizeof(T))));
                r.pos_ += sizeof(T);
            }
            return n;
        }
        for (; n < count; ++n) {
            std::size_t after = 0;
            const std::string word = peekWord(r, after);
            T value{};
            r.lastValue_ = r.pos_;
            if (word.empty()) {
                if (r.pos_ == r.data_.size() && !r.insideBlock())
                    r.noteCutShort(r.pos_);
                break; // a brace or a string: the values end here
            }
            if (!parseWord(word, value)) {
                r.note(BlockProblem::Malformed, r.pos_); // garbage where a value was asked for
                break;
            }
            // A word that runs to the end of the data may have lost digits.
            if (after == r.data_.size() && !r.insideBlock())
                r.noteCutShort(r.pos_);
            vals[n] = value;
            r.pos_ = after;
        }
        return n;
    }
    static int readI1(void *d, char *v, int n) {
        return values(d, reinterpret_cast<signed char *>(v), n);
    }
    static int readI2(void *d, short *v, int n) { return values(d, v, n); }
    static int readI4(void *d, int *v, int n) { return values(d, v, n); }
    static int readU1(void *d, unsigned char *v, int n) { return values(d, v, n); }
    static int readU2(void *d, unsigned short *v, int n) { return values(d, v, n); }
    static int readU4(void *d, unsigned int *v, int n) { return values(d, v, n); }
    static int readFP(void *d, float *v, int n) { return values(d, v, n); }

    // The next string's bytes, or false when there is none.
    static bool nextString(BlockReader &r, std::string &bytes, bool zeroEnded) {
        const bool found = stringAt(r, bytes, zeroEnded);
        if (!found && !r.insideBlock() && (r.state_.ioMode == LWIO_OBJECT || r.pos_ == r.data_.size()))
            r.noteCutShort(r.pos_);
        return found;
    }
    static bool stringAt(BlockReader &r, std::string &bytes, bool zeroEnded) {
        if (r.state_.ioMode != LWIO_OBJECT)
            skipSpace(r);
        r.lastValue_ = r.pos_;
        if (r.state_.ioMode == LWIO_OBJECT) {
            const std::size_t end = r.limit();
            if (!zeroEnded) {
                bytes = r.data_.substr(r.pos_, end - r.pos_);
                return true;
            }
            const void *zero = std::memchr(r.data_.data() + r.pos_, 0, end - r.pos_);
            if (!zero)
                return false; // not terminated inside the block
            const std::size_t len = static_cast<const char *>(zero) - (r.data_.data() + r.pos_);
            bytes = r.data_.substr(r.pos_, len);
            r.pos_ += len + 1;
            return true;
        }
        return unquoteText(r.data_, r.pos_, bytes);
    }

    static int read(void *data, char *buf, int len) {
        BlockReader &r = self(data);
        if (!buf || len <= 0)
            return 0;
        if (r.state_.ioMode == LWIO_OBJECT) {
            const std::size_t take =
                std::min<std::size_t>(r.limit() - r.pos_, static_cast<std::size_t>(len));
            r.lastValue_ = r.pos_;
            if (take < static_cast<std::size_t>(len) && !r.insideBlock())
                r.noteCutShort(r.pos_);
            std::memcpy(buf, r.data_.data() + r.pos_, take);
            r.pos_ += take;
            return static_cast<int>(take);
        }
        std::string bytes;
        if (!nextString(r, bytes, true))
            return 0;
        const std::size_t take = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(len));
        std::memcpy(buf, bytes.data(), take);
        return static_cast<int>(take);
    }

    // Stores as much of the string as fits with its terminator and returns
    // the number of characters stored; the whole string is consumed.
    static int readStr(void *data, char *buf, int max) {
        BlockReader &r = self(data);
        std::string bytes;
        if (!nextString(r, bytes, true))
            return 0;
        if (!buf || max <= 0)
            return 0;
        std::size_t take = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(max) - 1);
        // A zero byte inside a quoted string ends it, as it would in binary.
        if (const void *zero = std::memchr(bytes.data(), 0, take))
            take = static_cast<const char *>(zero) - bytes.data();
        std::memcpy(buf, bytes.data(), take);
        buf[take] = '\0';
        return static_cast<int>(take);
    }

    // ---- blocks ---------------------------------------------------------
    static LWID findBlk(void *data, const LWBlockIdent *list) {
        BlockReader &r = self(data);
        ++r.finds_;
        const std::size_t limit = r.limit();
        if (r.state_.ioMode == LWIO_OBJECT) {
            const std::size_t left = limit - r.pos_;
            if (left >= 8) {
                const LWID id = getBig(r.data_, r.pos_, 4);
                const std::size_t length = getBig(r.data_, r.pos_ + 4, 4);
                if (id != 0 && length <= left - 8) {
                    const std::string name = codeText(id);
                    r.frames_.push_back({true, r.pos_, r.pos_ + 8 + length, name});
                    if (!inList(list, id)) // skipped whole by its endBlk
                        r.note(BlockIssue{BlockProblem::Unread, r.pos_, r.pos_ + 8 + length, name,
                                          true});
                    r.pos_ += 8;
                    return id;
                }
                // A length that reaches past the data is a cut file; one
                // that only reaches past the enclosing block is damage.
                const bool cut = id != 0 && length > r.data_.size() - r.pos_ - 8;
                r.note(cut ? BlockProblem::Truncated : BlockProblem::Malformed, r.pos_);
            } else if (left > 0) {
                r.note(limit == r.data_.size() ? BlockProblem::Truncated : BlockProblem::Malformed,
                       r.pos_);
            } else if (!r.insideBlock()) {
                r.noteCutShort(r.pos_);
            }
            r.frames_.push_back({false, r.pos_, limit, ""}); // no sound block here: an empty frame
            return 0;
        }
        const std::size_t start = r.pos_;
        skipSpace(r);
        if (r.pos_ < r.data_.size() && r.data_[r.pos_] == '{') {
            const std::size_t open = r.pos_;
            ++r.pos_;
            std::size_t after = 0;
            const std::string token = peekWord(r, after);
            if (!token.empty()) {
                LWID id = tokenInList(list, token);
                if (!id) {
                    id = unlistedId(list, token);
                    // Skipped whole by its endBlk, which tells where it ends.
                    r.note(BlockIssue{BlockProblem::Unread, open, 0, token, true});
                }
                r.pos_ = after;
                r.frames_.push_back({true, open, limit, token});
                return id;
            }
            r.note(BlockProblem::Malformed, open); // a brace without a token
        } else if (r.pos_ == r.data_.size() && !r.insideBlock()) {
            r.noteCutShort(r.pos_);
        }
        r.pos_ = start;
        r.frames_.push_back({false, start, limit, ""});
        return 0;
    }

    // The identifier a text block answers when its token is not on the list:
    // the code itself for a token that is one in hexadecimal (as blockToken
    // writes codes without a usable token), otherwise a code that is not on
    // the list, so that the caller sees "another block" and not nothing.
    static LWID unlistedId(const LWBlockIdent *list, const std::string &token) {
        LWID id = 0;
        if (token.size() == 10 && token[0] == '0' && token[1] == 'x') {
            std::uint32_t code = 0;
            const auto res = std::from_chars(token.data() + 2, token.data() + 10, code, 16);
            if (res.ec == std::errc() && res.ptr == token.data() + 10)
                id = code;
        }
        if (id == 0 || inList(list, id))
            id = LWID_('?', '?', '?', '?');
        while (id == 0 || inList(list, id))
            ++id;
        return id;
    }

    static void endBlk(void *data) {
        BlockReader &r = self(data);
        ++r.ends_;
        if (r.frames_.empty()) {
            ++r.strayEnds_;
            return;
        }
        const Frame frame = r.frames_.back();
        r.frames_.pop_back();
        if (!frame.entered)
            return;
        if (r.state_.ioMode == LWIO_OBJECT) {
            if (!restIsSkippable(r, frame))
                r.note(BlockIssue{BlockProblem::Unread, r.pos_, frame.end, frame.name, false});
            r.pos_ = frame.end;
            return;
        }
        skipSpace(r); // so that what is left unread is named by its first byte
        const std::size_t unread = r.pos_;
        const bool left = r.pos_ < r.data_.size() && !restIsSkippable(r, frame);
        if (!skipTextBlock(r)) {
            r.note(BlockProblem::Truncated, frame.start); // its closing brace is missing
            return;
        }
        // The skip ends before the block's closing brace.
        if (left)
            r.note(BlockIssue{BlockProblem::Unread, unread, r.pos_ - 1, frame.name, false});
        if (r.problem_ && r.problem_->kind == BlockProblem::Unread && r.problem_->whole &&
            r.problem_->offset == frame.start && r.problem_->end == 0)
            r.problem_->end = r.pos_; // the block not asked for, whole
    }

    // True when nothing of the block is left but whole blocks that may go
    // unread (a block that has been read to its end qualifies).
    static bool restIsSkippable(BlockReader &r, const Frame &frame) {
        if (r.state_.ioMode == LWIO_OBJECT) {
            for (std::size_t p = r.pos_; p < frame.end;) {
                if (frame.end - p < 8)
                    return false;
                const LWID id = getBig(r.data_, p, 4);
                const std::size_t length = getBig(r.data_, p + 4, 4);
                if (length > frame.end - p - 8 || !inList(r.skippable_.data(), id))
                    return false;
                p += 8 + length;
            }
            return true;
        }
        const std::size_t saved = r.pos_;
        bool skippable = false;
        while (true) {
            skipSpace(r);
            if (r.pos_ >= r.data_.size() || r.data_[r.pos_] != '{') {
                skippable = r.pos_ < r.data_.size() && r.data_[r.pos_] == '}';
                break;
            }
            ++r.pos_;
            std::size_t after = 0;
            const std::string token = peekWord(r, after);
            if (token.empty() || !tokenInList(r.skippable_.data(), token))
                break;
            r.pos_ = after;
            if (!skipTextBlock(r))
                break;
        }
        r.pos_ = saved;
        return skippable;
    }

    // Skips what the entered text block still holds, its closing brace
    // included; stops at the end of the input when the brace is missing, and
    // answers false then.
    static bool skipTextBlock(BlockReader &r) {
        std::size_t nested = 0;
        while (true) {
            skipSpace(r);
            if (r.pos_ >= r.data_.size())
                return false;
            const char c = r.data_[r.pos_];
            if (c == '}') {
                ++r.pos_;
                if (nested == 0)
                    return true;
                --nested;
            } else if (c == '{') {
                ++r.pos_;
                ++nested;
            } else if (c == '"') {
                std::string ignored;
                if (!unquoteText(r.data_, r.pos_, ignored))
                    ++r.pos_; // a broken string: step over its quote
            } else {
                std::size_t after = 0;
                peekWord(r, after);
                r.pos_ = after;
            }
        }
    }

    static std::string codeText(LWID id) {
        std::string text;
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char c = static_cast<char>((id >> shift) & 0xff);
            text += c >= 0x20 && c < 0x7f ? c : '?';
        }
        return text;
    }

    static int depth(void *data) {
        int n = 0;
        for (const Frame &f : self(data).frames_)
            n += f.entered;
        return n;
    }
};

BlockReader::BlockReader(int ioMode, std::string bytes) : data_(std::move(bytes)) {
    state_.ioMode = ioMode == LWIO_OBJECT ? LWIO_OBJECT : LWIO_SCENE;
    state_.readData = this;
    state_.read = &Access::read;
    state_.readI1 = &Access::readI1;
    state_.readI2 = &Access::readI2;
    state_.readI4 = &Access::readI4;
    state_.readU1 = &Access::readU1;
    state_.readU2 = &Access::readU2;
    state_.readU4 = &Access::readU4;
    state_.readFP = &Access::readFP;
    state_.readStr = &Access::readStr;
    state_.findBlk = &Access::findBlk;
    state_.endBlk = &Access::endBlk;
    state_.depth = &Access::depth;
}

void BlockReader::allowUnread(const LWBlockIdent &ident) {
    skippable_.insert(skippable_.end() - 1, ident);
}

void BlockReader::note(BlockProblem kind, std::size_t at) {
    note(BlockIssue{kind, at, 0, "", false});
}

void BlockReader::note(const BlockIssue &issue) {
    if (!problem_)
        problem_ = issue;
}

bool BlockReader::insideBlock() const {
    for (const Frame &f : frames_)
        if (f.entered)
            return true;
    return false;
}

void BlockReader::noteCutShort(std::size_t at) {
    note(BlockProblem::CutShort, at);
}

void BlockReader::noteMalformedValue() {
    note(BlockProblem::Malformed, lastValue_);
}

BlockReader *BlockReader::of(const LWLoadState &load) {
    return load.readI4 == &Access::readI4 ? static_cast<BlockReader *>(load.readData) : nullptr;
}

std::optional<BlockIssue> BlockReader::problem() const {
    if (problem_ || !frames_.empty())
        return problem_;
    // Whatever the reader was not asked for at the outermost level.
    std::size_t p = pos_;
    if (state_.ioMode != LWIO_OBJECT)
        while (p < data_.size() && isTextSpace(data_[p]))
            ++p;
    if (p < data_.size())
        return BlockIssue{BlockProblem::Unread, p, data_.size(), "", false};
    return std::nullopt;
}

std::string describe(const BlockIssue &issue) {
    const std::string at = " at byte " + std::to_string(issue.offset) +
                           "; what it stores from there on may have been ignored";
    switch (issue.kind) {
    case BlockProblem::Malformed:
        return "a malformed block" + at;
    case BlockProblem::Truncated:
        return "a truncated block" + at;
    case BlockProblem::CutShort:
        return "data cut short" + at;
    case BlockProblem::Unread:
        break;
    }
    // A skip is exact: what is told is all that was not read.
    const std::string bytes =
        issue.end > issue.offset + 1
            ? "bytes " + std::to_string(issue.offset) + " to " + std::to_string(issue.end - 1)
            : "byte " + std::to_string(issue.offset);
    if (issue.whole)
        return "a block \"" + issue.block + "\" that it does not read, " + bytes +
               ", which was skipped";
    if (issue.block.empty())
        return "data after its end, " + bytes + ", which was skipped";
    return "data that its block \"" + issue.block + "\" holds beyond what was read, " + bytes +
           ", which was skipped";
}

std::unique_ptr<BlockReader> BlockReader::openFile(int ioMode, const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return nullptr;
    return std::make_unique<BlockReader>(ioMode, std::move(bytes));
}

} // namespace hostsim
