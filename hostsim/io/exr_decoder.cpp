/*
 * Decodes an OpenEXR file held in memory into interleaved RGBA floats, with its windows and text
 * attributes. MemoryInput lets the OpenEXR library read from the string; decodeExr checks the
 * header's windows, size and channels before it allocates pixels, then has the library write
 * straight into the result. Failures leave as ExrDecodeError, except running out of memory, which
 * stays std::bad_alloc.
 */
#include "hostsim/io/exr_decoder.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <Iex.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfStringAttribute.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <exception>
#include <new>

namespace hostsim {

namespace {

// The largest image side the renderer makes.
constexpr int kLargestSide = 16384;

// Keeps a reference to the string, not a copy, so the string must outlive the stream. at_ stays
// within 0 to bytes_.size(), and the bounds test in read() depends on that.
class MemoryInput : public Imf::IStream {
public:
    explicit MemoryInput(const std::string &bytes) : Imf::IStream("(memory)"), bytes_(bytes) {}

    bool read(char c[], int n) override {
        // Comparing with the bytes left, rather than adding n to at_, cannot overflow; the
        // subtraction cannot wrap because at_ is at most the size.
        if (n < 0 || static_cast<std::size_t>(n) > bytes_.size() - at_)
            throw Iex::InputExc("the file ends early");
        std::memcpy(c, bytes_.data() + at_, static_cast<std::size_t>(n));
        at_ += static_cast<std::size_t>(n);
        // False means that this read took the last byte, not that it failed; a short read throws
        // instead.
        return at_ < bytes_.size();
    }
    std::uint64_t tellg() override { return at_; }
    void seekg(std::uint64_t pos) override {
        // A position past the end is held at the end, so the next read of any byte throws.
        at_ = static_cast<std::size_t>(std::min<std::uint64_t>(pos, bytes_.size()));
    }

private:
    const std::string &bytes_;
    std::size_t at_ = 0;
};

} // namespace

ExrImage decodeExr(const std::string &bytes) {
    try {
        MemoryInput stream(bytes);
        Imf::InputFile file(stream, 1);
        const Imf::Header &header = file.header();
        const Imath::Box2i display = header.displayWindow(), data = header.dataWindow();
        if (display.min.x != 0 || display.min.y != 0 || data.min.x < 0 || data.min.y < 0 ||
            data.max.x > display.max.x || data.max.y > display.max.y || data.isEmpty())
            throw ExrDecodeError("its data window does not lie in a display window from 0, 0");
        // The window's maximum is inclusive: 16383 is a side of 16384 and passes, 16384 is
        // refused. As the data window lies inside, this also bounds the allocation below.
        if (static_cast<std::int64_t>(display.max.x) >= kLargestSide ||
            static_cast<std::int64_t>(display.max.y) >= kLargestSide)
            throw ExrDecodeError("it is larger than " + std::to_string(kLargestSide) + " x " +
                                 std::to_string(kLargestSide) + " pixels");
        ExrImage image;
        // Inclusive bounds again: 0 to 1919 is 1920 pixels.
        image.fullWidth = display.max.x + 1;
        image.fullHeight = display.max.y + 1;
        image.x = data.min.x;
        image.y = data.min.y;
        image.width = data.max.x - data.min.x + 1;
        image.height = data.max.y - data.min.y + 1;
        static const char *const names[4] = {"R", "G", "B", "A"};
        int channels = 0;
        for (auto c = header.channels().begin(); c != header.channels().end(); ++c)
            ++channels;
        const Imf::Channel *first = header.channels().findChannel(names[0]);
        // Exactly four channels here, and each of the four names found below, together leave no
        // room for an extra channel.
        if (channels != 4 || !first)
            throw ExrDecodeError("it is not an RGBA image");
        for (const char *name : names) {
            const Imf::Channel *c = header.channels().findChannel(name);
            if (!c || c->type != first->type || c->xSampling != 1 || c->ySampling != 1 ||
                (c->type != Imf::HALF && c->type != Imf::FLOAT))
                throw ExrDecodeError("its channels are not R, G, B, A of one float type");
        }
        // Records the file's own type, since the samples are converted to 32-bit floats either
        // way.
        image.half = first->type == Imf::HALF;
        for (auto a = header.begin(); a != header.end(); ++a)
            if (const auto *text = dynamic_cast<const Imf::StringAttribute *>(&a.attribute()))
                image.attributes[a.name()] = text->value();
        image.rgba.resize(static_cast<std::size_t>(image.width) *
                          static_cast<std::size_t>(image.height) * 4);
        const std::size_t pixel = 4 * sizeof(float);
        const std::size_t row = pixel * static_cast<std::size_t>(image.width);
        // OpenEXR addresses a pixel by its absolute x and y, but rgba starts at the data window's
        // corner, so the base is moved back by that corner. For a window 100 wide at 10, 5, origin
        // is 10 * 16 + 5 * 1600 = 8160 bytes, and pixel 10, 5 lands at the start of rgba.
        const std::ptrdiff_t origin =
            static_cast<std::ptrdiff_t>(image.x) * static_cast<std::ptrdiff_t>(pixel) +
            static_cast<std::ptrdiff_t>(image.y) * static_cast<std::ptrdiff_t>(row);
        Imf::FrameBuffer frame;
        char *base = reinterpret_cast<char *>(image.rgba.data());
        for (int c = 0; c < 4; ++c)
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float) - origin,
                                              pixel, row));
        file.setFrameBuffer(frame);
        file.readPixels(data.min.y, data.max.y);
        return image;
    } catch (const ExrDecodeError &) {
        // Passed on unchanged, ahead of the general handler, which would wrap it again.
        throw;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        // Catches the library's exceptions, and with them the one MemoryInput throws when the file
        // ends early.
        throw ExrDecodeError(e.what());
    }
}

} // namespace hostsim
