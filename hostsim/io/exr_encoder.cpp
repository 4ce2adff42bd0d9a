#include "hostsim/io/exr_encoder.h"

#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <ImfThreading.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "hostsim/base/thread_limit.h"
#include "hostsim/base/tsan_build.h"

namespace hostsim {

namespace {

// OpenEXR writes its offset table last, seeking back over what it wrote.
class MemoryStream : public Imf::OStream {
public:
    MemoryStream() : Imf::OStream("(memory)") {}

    void write(const char c[], int n) override {
        const std::size_t end = at_ + static_cast<std::size_t>(n);
        if (end > bytes_.size())
            bytes_.resize(end);
        std::memcpy(bytes_.data() + at_, c, static_cast<std::size_t>(n));
        at_ = end;
    }
    std::uint64_t tellp() override { return at_; }
    void seekp(std::uint64_t pos) override { at_ = static_cast<std::size_t>(pos); }

    std::vector<unsigned char> take() { return std::move(bytes_); }

private:
    std::vector<unsigned char> bytes_;
    std::size_t at_ = 0;
};

// The helpers of OpenEXR's one process-wide pool for this write: as many as
// the process's bound allows (all cores without one), and none for a bound
// of one, where a helper would only take the work off the waiting caller.
// Under the thread sanitizer the blocks are compressed on the calling thread:
// the pool's hand-offs happen inside a library the sanitizer cannot see into.
int exrHelpers() {
#ifdef HOSTSIM_TSAN
    return 0;
#else
    const int limit = threadLimit();
    const int threads =
        limit > 0 ? limit : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return threads > 1 ? threads : 0;
#endif
}

// The pool is the library's, so one write sizes it and uses it at a time.
std::mutex poolLock;

} // namespace

std::vector<unsigned char> encodeExr(int width, int height, const float *rgba) {
    try {
        Imf::Header header(width, height); // data window = display window, from 0, 0
        header.compression() = Imf::ZIP_COMPRESSION;
        static const char *const names[4] = {"R", "G", "B", "A"};
        Imf::FrameBuffer frame;
        const std::size_t pixel = 4 * sizeof(float);
        for (int c = 0; c < 4; ++c) {
            header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
            frame.insert(names[c],
                         Imf::Slice(Imf::FLOAT,
                                    const_cast<char *>(reinterpret_cast<const char *>(rgba + c)),
                                    pixel, pixel * static_cast<std::size_t>(width)));
        }
        MemoryStream stream;
        {
            const std::lock_guard<std::mutex> hold(poolLock);
            const int helpers = exrHelpers();
            if (Imf::globalThreadCount() != helpers)
                Imf::setGlobalThreadCount(helpers);
            Imf::OutputFile file(stream, header, helpers);
            file.setFrameBuffer(frame);
            file.writePixels(height);
        } // the file's destructor writes the offset table
        return stream.take();
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        throw ExrEncodeError(e.what());
    }
}

} // namespace hostsim
