// The save side of the block I/O: both modes build the output in memory.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "hostsim/io/block_io.h"
#include "hostsim/io/text_format.h"

namespace hostsim {

namespace {

// Appends the low `bytes` bytes of value, highest first: 0x1234 with bytes 2 gives 0x12, then
// 0x34. Higher bits are dropped.
void putBig(std::string &out, std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// The separating space goes in only when text already holds something, so a line has none at
// either end. 64 characters hold any long long or shortest-form float, which is why the result's
// error code is not consulted.
template <class T> void appendNumber(std::string &text, T value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    if (!text.empty())
        text += ' ';
    text.append(buf, res.ptr);
}

} // namespace

// The callbacks placed in state_. Each gets the writer back from the data pointer, which the
// constructor set to this.
struct BlockWriter::Access {
    static BlockWriter &self(void *data) { return *static_cast<BlockWriter *>(data); }
    static bool binary(void *data) { return self(data).state_.ioMode == LWIO_OBJECT; }

    // Integers of every width: big-endian bytes in binary, decimal words in text.
    template <class T> static void integers(void *data, const T *vals, int count) {
        // Nothing to write leaves no trace, not even an empty line in text mode.
        if (!vals || count <= 0)
            return;
        BlockWriter &w = self(data);
        if (binary(data)) {
            // The cast sign-extends and putBig cuts back to the type's width: a short of -2
            // becomes 0xFFFFFFFE and is stored as FF FE.
            for (int i = 0; i < count; ++i)
                putBig(w.out_, static_cast<std::uint32_t>(vals[i]), static_cast<int>(sizeof(T)));
            return;
        }
        std::string text;
        // long long holds the negative values as well as the full unsigned int range.
        for (int i = 0; i < count; ++i)
            appendNumber(text, static_cast<long long>(vals[i]));
        w.line(text);
    }

    static void write(void *data, const char *buf, int len) {
        if (!buf || len <= 0)
            return;
        // Raw bytes get neither a length nor a terminator in binary; only the enclosing block's
        // length bounds them.
        if (binary(data))
            self(data).out_.append(buf, static_cast<std::size_t>(len));
        else
            self(data).line(quoteText(buf, static_cast<std::size_t>(len)));
    }
    // Whether plain char is signed depends on the platform; through signed char the byte 0xFF is
    // -1 everywhere.
    static void writeI1(void *d, const char *v, int n) {
        integers(d, reinterpret_cast<const signed char *>(v), n);
    }
    static void writeI2(void *d, const short *v, int n) { integers(d, v, n); }
    static void writeI4(void *d, const int *v, int n) { integers(d, v, n); }
    static void writeU1(void *d, const unsigned char *v, int n) { integers(d, v, n); }
    static void writeU2(void *d, const unsigned short *v, int n) { integers(d, v, n); }
    static void writeU4(void *d, const unsigned int *v, int n) { integers(d, v, n); }

    static void writeFP(void *data, const float *vals, int count) {
        if (!vals || count <= 0)
            return;
        BlockWriter &w = self(data);
        if (binary(data)) {
            for (int i = 0; i < count; ++i) {
                std::uint32_t bits;
                std::memcpy(&bits, &vals[i], sizeof bits);
                putBig(w.out_, bits, 4);
            }
            return;
        }
        std::string text;
        for (int i = 0; i < count; ++i)
            appendNumber(text, vals[i]); // shortest form that reads back exactly
        w.line(text);
    }

    static void writeStr(void *data, const char *str) {
        // A null string is written as an empty one, so a reader still finds a string in its place.
        const char *s = str ? str : "";
        BlockWriter &w = self(data);
        if (binary(data))
            w.out_.append(s, std::strlen(s) + 1);
        else
            w.line(quoteText(s, std::strlen(s)));
    }

    static void beginBlk(void *data, const LWBlockIdent *ident, int) {
        BlockWriter &w = self(data);
        const LWBlockIdent none{0, nullptr};
        const LWBlockIdent &id = ident ? *ident : none;
        ++w.begins_;
        if (binary(data)) {
            putBig(w.out_, id.id, 4);
            // Taken after the identifier and before the placeholder, so it is the offset of the
            // length field itself.
            w.open_.push_back(w.out_.size());
            putBig(w.out_, 0, 4); // patched by endBlk
        } else {
            // Written before the push, so the header is indented like the enclosing block's
            // contents.
            w.line("{ " + blockToken(id));
            // Text needs no offset; the entry only counts towards the depth and the indentation.
            w.open_.push_back(0);
        }
    }

    static void endBlk(void *data) {
        BlockWriter &w = self(data);
        ++w.ends_;
        if (w.open_.empty()) {
            ++w.strayEnds_;
            return;
        }
        const std::size_t at = w.open_.back();
        w.open_.pop_back();
        if (binary(data)) {
            // The length excludes the identifier and the field itself. For a block begun at offset
            // 0 with 6 bytes of contents, at is 4 and the output is 14 long: 14 - 4 - 4 = 6. Inner
            // blocks close first, so they are counted whole, headers included.
            const std::uint32_t length = static_cast<std::uint32_t>(w.out_.size() - at - 4);
            for (int i = 0; i < 4; ++i)
                w.out_[at + i] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
        } else {
            // The block is already popped, which lines the brace up with its header.
            w.line("}");
        }
    }

    static int depth(void *data) { return self(data).openBlocks(); }
};

BlockWriter::BlockWriter(int ioMode) {
    // Any mode other than LWIO_OBJECT is taken as text.
    state_.ioMode = ioMode == LWIO_OBJECT ? LWIO_OBJECT : LWIO_SCENE;
    state_.writeData = this;
    state_.write = &Access::write;
    state_.writeI1 = &Access::writeI1;
    state_.writeI2 = &Access::writeI2;
    state_.writeI4 = &Access::writeI4;
    state_.writeU1 = &Access::writeU1;
    state_.writeU2 = &Access::writeU2;
    state_.writeU4 = &Access::writeU4;
    state_.writeFP = &Access::writeFP;
    state_.writeStr = &Access::writeStr;
    state_.beginBlk = &Access::beginBlk;
    state_.endBlk = &Access::endBlk;
    state_.depth = &Access::depth;
}

void BlockWriter::line(const std::string &text) {
    out_.append(2 * open_.size(), ' ');
    out_ += text;
    out_ += '\n';
}

bool BlockWriter::writeFile(const std::string &path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out_.data(), static_cast<std::streamsize>(out_.size()));
    // Flushing first brings out errors still hidden by buffering; a failed open also ends here as
    // false.
    return static_cast<bool>(file.flush());
}

} // namespace hostsim
