// Animated GIF previews, encoded in memory: the host writes the bytes as a
// file that appears whole or not at all.
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <cmath>
#include <memory>
#include <string>

#include "hostsim/imageio/library_parts.h"

// One GIF in progress, from gifStart through gifAddFrame and gifFinish to gifDestroy. Members are
// destroyed in reverse order, so bytes must stay declared before out, which writes through it as
// its proxy and may still do so on closing.
struct OndleGifWriter {
    std::string path;
    OIIO::ImageSpec header;
    OIIO::Filesystem::IOVecOutput bytes;
    std::unique_ptr<OIIO::ImageOutput> out;
    int frames = 0;
};

namespace ondle_imageio {

// The name only selects the format by its extension; no file is made. Frames after the first need
// appending, and writing to memory needs the proxy. A throw counts as no.
int gifWritable() noexcept {
    try {
        auto out = OIIO::ImageOutput::create("preview.gif");
        return out && out->supports("multiimage") && out->supports("appendsubimage") &&
               out->supports("ioproxy");
    } catch (...) {
        return 0;
    }
}

int gifStart(const char *path, int width, int height, double framesPerSecond,
             OndleGifWriter **writer, OndleImageMessageFunc onError, void *user) noexcept {
    return withStatus(onError, user, [&] {
        *writer = nullptr;
        // The unique_ptr frees the writer on each failed return, and the caller's pointer, cleared
        // first, stays null.
        auto gif = std::make_unique<OndleGifWriter>();
        gif->path = path;
        gif->header = OIIO::ImageSpec(width, height, 3, OIIO::TypeDesc::UINT8);
        // GIF keeps a delay in hundredths of a second, which this rate becomes.
        const int rate[2] = {static_cast<int>(std::lround(framesPerSecond * 1000.0)), 1000};
        // The rate is kept to a thousandth: 12.5 frames per second becomes 12500/1000.
        gif->header.attribute("FramesPerSecond", OIIO::TypeRational, rate);
        gif->header.attribute("gif:LoopCount", 0); // play on and on
        gif->out = OIIO::ImageOutput::create(gif->path);
        if (!gif->out) {
            passError(onError, user, OIIO::geterror());
            return ONDLE_IMAGE_FAILED;
        }
        // The proxy must be set before open, so that the output goes to bytes and not to a file at
        // path.
        if (!gif->out->set_ioproxy(&gif->bytes) || !gif->out->open(gif->path, gif->header)) {
            passError(onError, user, gif->out->geterror());
            return ONDLE_IMAGE_FAILED;
        }
        *writer = gif.release();
        return ONDLE_IMAGE_OK;
    });
}

int gifAddFrame(OndleGifWriter *writer, const unsigned char *rgb, OndleImageMessageFunc onError,
                void *user) noexcept {
    return withStatus(onError, user, [&] {
        OIIO::ImageOutput &out = *writer->out;
        // gifStart has already opened the image for the first frame, so only later ones open an
        // appended image.
        if (writer->frames > 0 &&
            !out.open(writer->path, writer->header, OIIO::ImageOutput::AppendSubimage)) {
            passError(onError, user, out.geterror());
            return ONDLE_IMAGE_FAILED;
        }
        if (!out.write_image(OIIO::TypeDesc::UINT8, rgb)) {
            passError(onError, user, out.geterror());
            return ONDLE_IMAGE_FAILED;
        }
        // Counted only after a successful write, so the first frame's image is not taken as used
        // when its write fails.
        ++writer->frames;
        return ONDLE_IMAGE_OK;
    });
}

int gifFinish(OndleGifWriter *writer, const unsigned char **bytes, size_t *size,
              OndleImageMessageFunc onError, void *user) noexcept {
    return withStatus(onError, user, [&] {
        // close completes the file, so it must come before the buffer is read. The buffer belongs
        // to the writer.
        if (!writer->out->close()) {
            passError(onError, user, writer->out->geterror());
            return ONDLE_IMAGE_FAILED;
        }
        *bytes = writer->bytes.buffer().data();
        *size = writer->bytes.buffer().size();
        return ONDLE_IMAGE_OK;
    });
}

void gifDestroy(OndleGifWriter *writer) noexcept {
    delete writer;
}

} // namespace ondle_imageio
