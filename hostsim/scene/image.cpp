#include "hostsim/scene/image.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <type_traits>

#include "hostsim/io/image_library.h"
#include "hostsim/io/input_file.h"
#include "hostsim/io/png_decoder.h"
#include "hostsim/scene/memory_size.h"

namespace hostsim {

namespace {

// The scale the image library applies when it reads integer samples as floats, so
// that an image kept at its depth looks up exactly the values it would have
// read as floats.
template <typename T> float scaled(T v) {
    return static_cast<float>(v) * (1.0f / static_cast<float>(std::numeric_limits<T>::max()));
}

template <typename T>
std::array<float, 4> lookUp(const std::vector<T> &samples, size_t first,
                            const std::array<int, 4> &channel) {
    std::array<float, 4> out{0, 0, 0, 1.0f};
    for (int c = 0; c < 4; ++c)
        if (channel[c] >= 0) {
            const T v = samples[first + static_cast<size_t>(channel[c])];
            if constexpr (std::is_same_v<T, float>)
                out[c] = v;
            else
                out[c] = scaled(v);
        }
    return out;
}

} // namespace

std::uint64_t Image::sampleBytes() const {
    return pixels.size() * sizeof(float) + pixels8.size() + pixels16.size() * 2;
}

std::array<float, 4> Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height || channels <= 0)
        return {0, 0, 0, 0};
    const size_t n = static_cast<size_t>(channels);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * n;
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * n;
    for (int c : rgbaChannel)
        if (c >= channels)
            return {0, 0, 0, 0};
    if (pixels8.size() >= count)
        return lookUp(pixels8, i, rgbaChannel);
    if (pixels16.size() >= count)
        return lookUp(pixels16, i, rgbaChannel);
    if (pixels.size() >= count)
        return lookUp(pixels, i, rgbaChannel);
    return {0, 0, 0, 0};
}

namespace {

// Brings a texel index back onto [0, n); -1 when Reset puts it outside.
int wrapIndex(long long i, int n, ImageWrap wrap) {
    if (i >= 0 && i < n)
        return static_cast<int>(i);
    switch (wrap) {
    case ImageWrap::Reset:
        return -1;
    case ImageWrap::Edge:
        return i < 0 ? 0 : n - 1;
    case ImageWrap::Mirror: {
        const long long period = 2LL * n;
        long long m = ((i % period) + period) % period;
        return static_cast<int>(m < n ? m : period - 1 - m);
    }
    case ImageWrap::Repeat:
    default:
        return static_cast<int>(((i % n) + n) % n);
    }
}

} // namespace

std::array<float, 4> Image::sample(double u, double v, ImageWrap wrapU, ImageWrap wrapV) const {
    if (width <= 0 || height <= 0 || !std::isfinite(u) || !std::isfinite(v))
        return {0, 0, 0, 0};
    // Far-away coordinates would overflow the texel arithmetic; a repeating
    // image looks the same one period further in, so fold them first.
    const double limit = 1e9;
    if (std::fabs(u) > limit)
        u = std::fmod(u, 1.0);
    if (std::fabs(v) > limit)
        v = std::fmod(v, 1.0);
    const double fx = u * width - 0.5;
    const double fy = (1.0 - v) * height - 0.5;
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const double tx = fx - x0, ty = fy - y0;
    const long long ix = static_cast<long long>(x0), iy = static_cast<long long>(y0);
    std::array<float, 4> out{0, 0, 0, 0};
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const double w = (dx ? tx : 1.0 - tx) * (dy ? ty : 1.0 - ty);
            if (w == 0.0)
                continue;
            const int x = wrapIndex(ix + dx, width, wrapU);
            const int y = wrapIndex(iy + dy, height, wrapV);
            if (x < 0 || y < 0)
                continue;
            const auto p = pixel(x, y);
            for (int c = 0; c < 4; ++c)
                out[c] += static_cast<float>(w * p[c]);
        }
    return out;
}

std::string imageFilePath(const std::string &filename, const std::string &folder) {
    if (filename.empty())
        return filename;
    std::filesystem::path path(filename);
    if (path.is_relative() && !folder.empty())
        path = std::filesystem::path(folder) / path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal().string();
}

std::string imageNameForFile(const std::string &filename) {
    const size_t slash = filename.find_last_of("/\\");
    std::string base = slash == std::string::npos ? filename : filename.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    return base;
}

namespace {

bool refuse(std::string *why, const std::string &what) {
    if (why)
        *why = what;
    return false;
}

// `what`, followed by the image library's own words in brackets when it said any.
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

// The status of a library call, with the library's words; a failed
// allocation inside the library is one here too.
bool succeeded(int status) {
    if (status == ONDLE_IMAGE_OUT_OF_MEMORY)
        throw std::bad_alloc();
    return status == ONDLE_IMAGE_OK;
}

template <typename T>
bool readSamples(OpenImage &file, int channels, std::vector<T> &samples, size_t count,
                 ImageLibraryWords &words) {
    samples.resize(count);
    return succeeded(file.library.readImage(file.reader, channels, samples.data(),
                                            ImageLibraryWords::take, &words));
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

enum class HostRead { Read, Refused, LeftToLibrary };

// The host's own reading of a PNG. LeftToLibrary for a file it does not
// take (another format or kind) or finds damaged: the module then reads it
// again from the start, so that what the user is told stays the module's.
HostRead readWithHost(const std::string &filename, std::uint64_t fileSize, Image &image,
                      std::uint64_t maxBytes, std::string *why, bool *tooLarge) {
    PngDecoder png;
    if (!png.open(filename))
        return HostRead::LeftToLibrary;
    const PngHeader &p = png.header();
    OndleImageHeader header{};
    header.width = p.width;
    header.height = p.height;
    header.channels = p.channels;
    header.sampleType = p.bitsPerSample == 16 ? ONDLE_SAMPLES_UINT16 : ONDLE_SAMPLES_UINT8;
    header.alphaChannel = p.alphaChannel;
    header.isPng = 1;
    if (const auto refused = refusedHeader(header, fileSize, maxBytes, tooLarge)) {
        refuse(why, *refused);
        return HostRead::Refused;
    }
    Image out;
    const size_t count = static_cast<size_t>(p.width) * p.height * p.channels;
    bool read = false;
    if (p.bitsPerSample == 16) {
        out.pixels16.resize(count);
        read = png.decode(out.pixels16.data());
    } else {
        out.pixels8.resize(count);
        read = png.decode(out.pixels8.data());
    }
    if (!read)
        return HostRead::LeftToLibrary;
    keep(out, header, p.channels, filename, image);
    return HostRead::Read;
}

} // namespace

bool readImageFile(const std::string &filename, Image &image, std::uint64_t maxBytes,
                   std::string *why, bool *tooLarge, ImageReaders readers) {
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
    if (readers == ImageReaders::HostFirst) {
        const HostRead host = readWithHost(filename, fileSize, image, maxBytes, why, tooLarge);
        if (host != HostRead::LeftToLibrary)
            return host == HostRead::Read;
    }
    OpenImage file{imageLibrary()};
    OndleImageHeader header{};
    ImageLibraryWords words;
    if (!succeeded(file.library.openImage(filename.c_str(), &file.reader, &header,
                                          ImageLibraryWords::take, &words)))
        return refuse(why, withDetail("is not an image that can be read", words.text));
    if (const auto refused = refusedHeader(header, fileSize, maxBytes, tooLarge))
        return refuse(why, *refused);
    const int n = header.channels < 4 ? header.channels : 4;
    Image out;
    const size_t count = static_cast<size_t>(header.width) * header.height * n;
    bool read = false;
    if (header.sampleType == ONDLE_SAMPLES_UINT8)
        read = readSamples(file, n, out.pixels8, count, words);
    else if (header.sampleType == ONDLE_SAMPLES_UINT16)
        read = readSamples(file, n, out.pixels16, count, words);
    else
        read = readSamples(file, n, out.pixels, count, words);
    if (!read)
        return refuse(why, withDetail("cannot be decoded", words.text));
    keep(out, header, n, filename, image);
    return true;
}

bool readImageFile(const std::string &filename, Image &image) {
    return readImageFile(filename, image, std::numeric_limits<std::uint64_t>::max());
}

} // namespace hostsim
