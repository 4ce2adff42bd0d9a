// The image module's functions, one file per job, gathered into the table
// by library_entry.cpp. Each is noexcept: what the library throws is turned
// into a status by withStatus().
#ifndef HOSTSIM_IMAGEIO_LIBRARY_PARTS_H
#define HOSTSIM_IMAGEIO_LIBRARY_PARTS_H

#include <new>
#include <string>

#include "hostsim/imageio/image_library_abi.h"

namespace ondle_imageio {

// Hands the error message to the caller when there is one (a trailing
// newline of the library's own is dropped).
inline void passError(OndleImageMessageFunc onError, void *user, std::string message) {
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    if (onError && !message.empty())
        onError(user, message.c_str());
}

// The body's status, or the status of what it threw.
template <typename Body>
int withStatus(OndleImageMessageFunc onError, void *user, Body &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return ONDLE_IMAGE_OUT_OF_MEMORY;
    } catch (const std::exception &e) {
        try {
            passError(onError, user, e.what());
        } catch (...) {
        }
        return ONDLE_IMAGE_FAILED;
    } catch (...) {
        return ONDLE_IMAGE_FAILED;
    }
}

void boundThreads(int threads) noexcept;

int openImage(const char *filename, OndleImageReader **reader, OndleImageHeader *header,
              OndleImageMessageFunc onError, void *user) noexcept;
int readImage(OndleImageReader *reader, int channels, void *samples, OndleImageMessageFunc onError,
              void *user) noexcept;
void closeImage(OndleImageReader *reader) noexcept;

int gifWritable() noexcept;
int gifStart(const char *path, int width, int height, double framesPerSecond,
             OndleGifWriter **writer, OndleImageMessageFunc onError, void *user) noexcept;
int gifAddFrame(OndleGifWriter *writer, const unsigned char *rgb, OndleImageMessageFunc onError,
                void *user) noexcept;
int gifFinish(OndleGifWriter *writer, const unsigned char **bytes, size_t *size,
              OndleImageMessageFunc onError, void *user) noexcept;
void gifDestroy(OndleGifWriter *writer) noexcept;

int scaleRgba(const float *source, int sourceWidth, int sourceHeight, float *target,
              int targetWidth, int targetHeight, OndleImageMessageFunc onError,
              void *user) noexcept;

} // namespace ondle_imageio

#endif
