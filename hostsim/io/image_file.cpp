#include "hostsim/io/image_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <limits>
#include <new>
#include <optional>

#include "hostsim/base/memory_size.h"
#include "hostsim/io/image_library.h"
#include "hostsim/io/input_file.h"
#include "hostsim/io/png_decoder.h"
#include "hostsim/scene/mip_chain.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

namespace {

bool refuse(std::string *why, const std::string &what) {
    if (why)
        *why = what;
    return false;
}

// `what`, followed by the image library's error message in brackets when it gave one.
std::string withDetail(const std::string &what, std::string detail) {
    while (!detail.empty() && detail.back() == '\n')
        detail.pop_back();
    return detail.empty() ? what : what + " (" + detail + ")";
}

// Whether a PNG's compressed data could hold the pixels its header claims:
// deflate packs at most 1032 bytes into one, and every row holds a filter
// byte and at least one bit per pixel. A header that claims more is refused
// before a buffer for it is made.
bool pngCouldHold(std::uint64_t fileSize, int width, int height) {
    const std::uint64_t rowBytes = 1 + (static_cast<std::uint64_t>(width) + 7) / 8;
    return fileSize * 1032 + 1024 >= rowBytes * static_cast<std::uint64_t>(height);
}

// An open file of the image library, closed on every way out.
struct OpenImage {
    const OndleImageLibrary &library;
    OndleImageReader *reader = nullptr;
    ~OpenImage() {
        if (reader)
            library.closeImage(reader);
    }
};

// The status of a library call, with the library's error message; a failed
// allocation inside the library is one here too.
bool succeeded(int status) {
    if (status == ONDLE_IMAGE_OUT_OF_MEMORY)
        throw std::bad_alloc();
    return status == ONDLE_IMAGE_OK;
}

template <typename T>
bool readSamples(OpenImage &file, int channels, std::vector<T> &samples, size_t count,
                 ImageLibraryMessage &error) {
    samples.resize(count);
    return succeeded(file.library.readImage(file.reader, channels, samples.data(),
                                            ImageLibraryMessage::take, &error));
}

// Why a file whose header says this is refused before any decoding, or
// nothing: the file's header is not to be trusted blindly.
std::optional<std::string> refusedHeader(const OndleImageHeader &header, std::uint64_t fileSize,
                                         std::uint64_t maxBytes, bool *tooLarge) {
    const int w = header.width, h = header.height;
    // Refuse sizes whose pixel buffer would be absurd for a texture. Only the
    // first four channels are read (colour and alpha).
    const long long maxPixels = 1LL << 26;
    if (w <= 0 || h <= 0 || header.channels <= 0 || static_cast<long long>(w) * h > maxPixels)
        return "claims " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels, more than an image may have (2^26 pixels)";
    if (header.isPng && !pngCouldHold(fileSize, w, h))
        return "claims " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels, more than its " + std::to_string(fileSize) + " bytes can hold";
    const int n = header.channels < 4 ? header.channels : 4;
    // Kept at the file's depth when it has 8 or 16 bits per sample.
    const std::uint64_t sampleSize = header.sampleType == ONDLE_SAMPLES_UINT8    ? 1
                                     : header.sampleType == ONDLE_SAMPLES_UINT16 ? 2
                                                                                 : sizeof(float);
    const std::uint64_t bytes = pixelBytes(w, h, static_cast<std::uint64_t>(n) * sampleSize);
    if (bytes > maxBytes) {
        if (tooLarge)
            *tooLarge = true;
        return "needs " + formatBytes(bytes) + " for " + std::to_string(w) + " x " +
               std::to_string(h) + " pixels of " + std::to_string(n) + " channels, more than the " +
               formatBytes(maxBytes) + " left for images";
    }
    return std::nullopt;
}

// Hands the decoded samples of `n` channels to the image.
void keep(Image &out, const OndleImageHeader &header, int n, const std::string &filename,
          Image &image) {
    int alphaChannel = header.alphaChannel;
    if (alphaChannel < 0 || alphaChannel >= n || (n >= 3 && alphaChannel < 3))
        alphaChannel = n == 2 ? 1 : (n == 4 ? 3 : -1);
    image.width = header.width;
    image.height = header.height;
    image.color = n >= 3;
    image.channels = n;
    image.rgbaChannel = n >= 3 ? std::array<int, 4>{0, 1, 2, alphaChannel}
                               : std::array<int, 4>{0, 0, 0, alphaChannel};
    image.pixels = std::move(out.pixels);
    image.pixels8 = std::move(out.pixels8);
    image.pixels16 = std::move(out.pixels16);
    image.filename = filename;
    image.name = imageNameForFile(filename);
}

// Whether the file starts as every PNG does (false when it cannot be read).
bool startsAsPng(const std::string &filename) {
    unsigned char head[kPngSignatureSize];
    std::FILE *file = std::fopen(filename.c_str(), "rb");
    if (!file)
        return false;
    const bool png =
        std::fread(head, 1, sizeof head, file) == sizeof head && isPngSignature(head, sizeof head);
    std::fclose(file);
    return png;
}

// A PNG, read by the host alone: libpng's verdict stands. What libpng
// allocates for the read counts against `maxBytes` with the samples.
bool readPng(const std::string &filename, std::uint64_t fileSize, Image &image,
             std::uint64_t maxBytes, std::string *why, bool *tooLarge) {
    PngDecoder png(maxBytes);
    const auto damaged = [&] {
        if (png.outOfMemoryLimit()) {
            if (tooLarge)
                *tooLarge = true;
            return refuse(why, "needs more memory to be read than the " + formatBytes(maxBytes) +
                                   " left for images");
        }
        return refuse(why, "is a damaged PNG (" + png.message() + ")");
    };
    if (!png.open(filename))
        return damaged();
    const PngHeader &p = png.header();
    OndleImageHeader header{};
    header.width = p.width;
    header.height = p.height;
    header.channels = p.channels;
    header.sampleType = p.bitsPerSample == 16 ? ONDLE_SAMPLES_UINT16 : ONDLE_SAMPLES_UINT8;
    header.alphaChannel = p.alphaChannel;
    header.isPng = 1;
    if (const auto refused = refusedHeader(header, fileSize, maxBytes, tooLarge))
        return refuse(why, *refused);
    const size_t count = static_cast<size_t>(p.width) * p.height * p.channels;
    png.setMemoryLimit(maxBytes - pixelBytes(p.width, p.height,
                                             static_cast<std::uint64_t>(p.channels) *
                                                 static_cast<std::uint64_t>(p.bitsPerSample / 8)));
    Image out;
    bool read = false;
    if (p.bitsPerSample == 16) {
        out.pixels16.resize(count);
        read = png.decode(out.pixels16.data());
    } else {
        out.pixels8.resize(count);
        read = png.decode(out.pixels8.data());
    }
    if (!read)
        return damaged();
    keep(out, header, p.channels, filename, image);
    return true;
}

} // namespace

bool readImageFile(const std::string &filename, Image &image, std::uint64_t maxBytes,
                   std::string *why, bool *tooLarge) {
    if (tooLarge)
        *tooLarge = false;
    if (filename.empty())
        return refuse(why, "has no name");
    // Only regular files: a scene (or a damaged one) may name a device or a
    // pipe, whose reading could block or never end.
    if (const auto kind = notRegularFile(filename))
        return refuse(why, *kind);
    struct stat st {};
    if (stat(filename.c_str(), &st) != 0)
        return refuse(why, "cannot be opened");
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    if (startsAsPng(filename))
        return readPng(filename, fileSize, image, maxBytes, why, tooLarge);
    OpenImage file{imageLibrary()};
    OndleImageHeader header{};
    ImageLibraryMessage error;
    if (!succeeded(file.library.openImage(filename.c_str(), &file.reader, &header,
                                          ImageLibraryMessage::take, &error)))
        return refuse(why, withDetail("is not an image that can be read", error.text));
    if (const auto refused = refusedHeader(header, fileSize, maxBytes, tooLarge))
        return refuse(why, *refused);
    const int n = header.channels < 4 ? header.channels : 4;
    Image out;
    const size_t count = static_cast<size_t>(header.width) * header.height * n;
    bool read = false;
    if (header.sampleType == ONDLE_SAMPLES_UINT8)
        read = readSamples(file, n, out.pixels8, count, error);
    else if (header.sampleType == ONDLE_SAMPLES_UINT16)
        read = readSamples(file, n, out.pixels16, count, error);
    else
        read = readSamples(file, n, out.pixels, count, error);
    if (!read)
        return refuse(why, withDetail("cannot be decoded", error.text));
    keep(out, header, n, filename, image);
    return true;
}

Image *loadImage(ParamWorld &world, const std::string &name, std::string *why) {
    const std::string filename = imageFilePath(name);
    if (Image *known = world.imageByFilename(filename))
        return known;
    Image read;
    std::string reason;
    bool tooLarge = false;
    if (!readImageFile(filename, read, world.imageRoom(), &reason, &tooLarge)) {
        if (why)
            *why = tooLarge ? reason + " (of a budget of " + formatBytes(world.imageBudget()) +
                                  ", which --max-memory sets)"
                            : reason;
        return nullptr;
    }
    // Filtered lookups read the image's mip levels, made once here and
    // counted against the same budget.
    if (world.textureFilter() != TextureFilter::Bilinear) {
        const std::uint64_t bytes = read.sampleBytes() + mipChainBytes(read);
        if (bytes > world.imageRoom()) {
            if (why)
                *why = "needs " + formatBytes(bytes) + " with its mip levels, more than the " +
                       formatBytes(world.imageRoom()) + " left for images (of a budget of " +
                       formatBytes(world.imageBudget()) + ", which --max-memory sets; " +
                       "--texture-filter bilinear needs no mip levels)";
            return nullptr;
        }
        read.mipChain = makeMipChain(read);
    }
    return world.addReadImage(read, filename);
}

Image *loadImageFile(Scene &scene, const std::string &filename, std::string *why) {
    return loadImage(*scene.params, filename, why);
}

bool readImageFile(const std::string &filename, Image &image) {
    return readImageFile(filename, image, std::numeric_limits<std::uint64_t>::max());
}

} // namespace hostsim
