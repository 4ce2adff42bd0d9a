// Reading image files: the header first, so that the host can refuse a file
// before any pixel is decoded, then the samples at the depth the header
// chose.
#include <OpenImageIO/imageio.h>

#include <memory>
#include <string>

#include "hostsim/imageio/library_parts.h"

struct OndleImageReader {
    std::unique_ptr<OIIO::ImageInput> input;
    OIIO::TypeDesc type;
};

namespace ondle_imageio {

namespace {

// Kept at the file's depth when it has 8 or 16 bits for every sample.
OIIO::TypeDesc sampleType(const OIIO::ImageSpec &header) {
    const OIIO::TypeDesc::BASETYPE base =
        header.channelformats.empty()
            ? static_cast<OIIO::TypeDesc::BASETYPE>(header.format.basetype)
            : OIIO::TypeDesc::UNKNOWN;
    return base == OIIO::TypeDesc::UINT8    ? OIIO::TypeDesc::UINT8
           : base == OIIO::TypeDesc::UINT16 ? OIIO::TypeDesc::UINT16
                                            : OIIO::TypeDesc::FLOAT;
}

int samplesCode(OIIO::TypeDesc type) {
    return type == OIIO::TypeDesc::UINT8    ? ONDLE_SAMPLES_UINT8
           : type == OIIO::TypeDesc::UINT16 ? ONDLE_SAMPLES_UINT16
                                            : ONDLE_SAMPLES_FLOAT;
}

} // namespace

int openImage(const char *filename, OndleImageReader **reader, OndleImageHeader *header,
              OndleImageMessageFunc onError, void *user) noexcept {
    return withStatus(onError, user, [&] {
        *reader = nullptr;
        // Colours are kept as stored (not multiplied by alpha): layers
        // composite a texel's colour by its alpha themselves.
        OIIO::ImageSpec config;
        config.attribute("oiio:UnassociatedAlpha", 1);
        auto in = OIIO::ImageInput::open(filename, &config);
        if (!in) {
            passError(onError, user, OIIO::geterror());
            return ONDLE_IMAGE_FAILED;
        }
        const OIIO::ImageSpec &stored = in->spec();
        // The host sizes its buffer by width x height alone, and a volume
        // (a DDS volume texture, say) would decode all its slices into it.
        if (stored.depth != 1) {
            passError(onError, user,
                      "a volume of " + std::to_string(stored.depth) +
                          " slices; only flat images are read");
            return ONDLE_IMAGE_FAILED;
        }
        auto opened = std::make_unique<OndleImageReader>();
        opened->type = sampleType(stored);
        header->width = stored.width;
        header->height = stored.height;
        header->channels = stored.nchannels;
        header->sampleType = samplesCode(opened->type);
        header->alphaChannel = stored.alpha_channel;
        header->isPng = std::string(in->format_name()) == "png";
        opened->input = std::move(in);
        *reader = opened.release();
        return ONDLE_IMAGE_OK;
    });
}

int readImage(OndleImageReader *reader, int channels, void *samples, OndleImageMessageFunc onError,
              void *user) noexcept {
    return withStatus(onError, user, [&] {
        OIIO::ImageInput &in = *reader->input;
        if (!in.read_image(0, 0, 0, channels, reader->type, samples)) {
            passError(onError, user, in.geterror());
            return ONDLE_IMAGE_FAILED;
        }
        in.close();
        return ONDLE_IMAGE_OK;
    });
}

void closeImage(OndleImageReader *reader) noexcept {
    delete reader;
}

} // namespace ondle_imageio
