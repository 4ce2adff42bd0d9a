// The image module's functions, one file per job, gathered into the table
// by library_entry.cpp. Each is noexcept: what the library throws is turned
// into a status by answered().
#ifndef HOSTSIM_IMAGEIO_LIBRARY_PARTS_H
#define HOSTSIM_IMAGEIO_LIBRARY_PARTS_H

#include <new>
#include <string>

#include "hostsim/imageio/image_library_abi.h"

namespace ondle_imageio {

// Hands the words to the caller when there are any (a trailing newline of
// the library's own is dropped).
inline void tell(OndleImageSay say, void *user, std::string words) {
    while (!words.empty() && words.back() == '\n')
        words.pop_back();
    if (say && !words.empty())
        say(user, words.c_str());
}

// The body's status, or the status of what it threw.
template <typename Body> int answered(OndleImageSay say, void *user, Body &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return ONDLE_IMAGE_OUT_OF_MEMORY;
    } catch (const std::exception &e) {
        try {
            tell(say, user, e.what());
        } catch (...) {
        }
        return ONDLE_IMAGE_FAILED;
    } catch (...) {
        return ONDLE_IMAGE_FAILED;
    }
}

void boundThreads(int threads) noexcept;

int openImage(const char *filename, OndleImageReader **reader, OndleImageHeader *header,
              OndleImageSay say, void *user) noexcept;
int readImage(OndleImageReader *reader, int channels, void *samples, OndleImageSay say,
              void *user) noexcept;
void closeImage(OndleImageReader *reader) noexcept;

int gifWritable() noexcept;
int gifStart(const char *path, int width, int height, double framesPerSecond,
             OndleGifWriter **writer, OndleImageSay say, void *user) noexcept;
int gifAddFrame(OndleGifWriter *writer, const unsigned char *rgb, OndleImageSay say,
                void *user) noexcept;
int gifFinish(OndleGifWriter *writer, const unsigned char **bytes, size_t *size, OndleImageSay say,
              void *user) noexcept;
void gifDestroy(OndleGifWriter *writer) noexcept;

int scaleRgba(const float *source, int sourceWidth, int sourceHeight, float *target,
              int targetWidth, int targetHeight, OndleImageSay say, void *user) noexcept;

} // namespace ondle_imageio

#endif
