#include "hostsim/io/exr_encoder.h"

#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <ImfStringAttribute.h>
#include <ImfThreading.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "hostsim/render/parallel.h"
#include "hostsim/render/thread_limit.h"
#include "hostsim/render/tsan_build.h"

namespace hostsim {

namespace {

// OpenEXR writes its offset table last, seeking back over what it wrote.
class MemoryStream : public Imf::OStream {
public:
    // `expected`: room made at once for about what the file will take.
    explicit MemoryStream(std::size_t expected) : Imf::OStream("(memory)") {
        bytes_.reserve(expected);
    }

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

// The samples as halves, rounded to the nearest (ties to even), converted on
// the process's threads.
std::vector<half> toHalves(int width, int height, const float *rgba) {
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    std::vector<half> halves(count);
    parallelChunks(count, 1 << 16, threadLimit(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i != end; ++i)
            halves[i] = half(rgba[i]);
    });
    return halves;
}

} // namespace

std::vector<unsigned char> encodeExr(int width, int height, const float *rgba,
                                     const ExrLayout &layout) {
    try {
        const bool part = layout.fullWidth > 0 && layout.fullHeight > 0;
        const Imath::Box2i display(Imath::V2i(0, 0),
                                   part ? Imath::V2i(layout.fullWidth - 1, layout.fullHeight - 1)
                                        : Imath::V2i(width - 1, height - 1));
        const int x0 = part ? layout.x : 0, y0 = part ? layout.y : 0;
        const Imath::Box2i data(Imath::V2i(x0, y0), Imath::V2i(x0 + width - 1, y0 + height - 1));
        Imf::Header header(display, data);
        header.compression() = Imf::ZIP_COMPRESSION;
        for (const auto &[name, value] : layout.attributes)
            header.insert(name, Imf::StringAttribute(value));
        const std::vector<half> halves = layout.half ? toHalves(width, height, rgba)
                                                     : std::vector<half>();
        const Imf::PixelType type = layout.half ? Imf::HALF : Imf::FLOAT;
        const std::size_t sample = layout.half ? sizeof(half) : sizeof(float);
        const char *base = layout.half ? reinterpret_cast<const char *>(halves.data())
                                       : reinterpret_cast<const char *>(rgba);
        const std::size_t pixel = 4 * sample, row = pixel * static_cast<std::size_t>(width);
        // A slice is addressed from the data window's origin.
        const std::ptrdiff_t origin = static_cast<std::ptrdiff_t>(x0) *
                                          static_cast<std::ptrdiff_t>(pixel) +
                                      static_cast<std::ptrdiff_t>(y0) *
                                          static_cast<std::ptrdiff_t>(row);
        static const char *const names[4] = {"R", "G", "B", "A"};
        Imf::FrameBuffer frame;
        for (int c = 0; c < 4; ++c) {
            header.channels().insert(names[c], Imf::Channel(type));
            frame.insert(names[c],
                         Imf::Slice(type, const_cast<char *>(base + c * sample - origin), pixel,
                                    row));
        }
        MemoryStream stream(row * static_cast<std::size_t>(height) / 2);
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
