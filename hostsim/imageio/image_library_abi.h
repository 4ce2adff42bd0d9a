/* The boundary between the stand-in host and its image module,
 * ondle_imageio.so: the module that reads texture images and writes the
 * animated preview with OpenImageIO.
 *
 * OpenImageIO and the hundreds of libraries it pulls in cost a quarter of a
 * second at every start of a process that links them, most of it in the
 * dynamic loader's symbol lookups. The host loads this module only when an
 * image must be read, so a command that reads none starts without them.
 *
 * The module exports one function, ondle_image_library, which returns a
 * table of plain C functions. No library type crosses: images are plain
 * sizes and sample buffers that the host owns, readers and GIF writers
 * opaque handles, error messages for the user handed to a callback.
 * Every function catches what the library throws and answers with a
 * status. A table whose version is not the host's is refused at load.
 */
#ifndef HOSTSIM_IMAGEIO_IMAGE_LIBRARY_ABI_H
#define HOSTSIM_IMAGEIO_IMAGE_LIBRARY_ABI_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raise on any change to the table or to what its functions mean. */
#define ONDLE_IMAGE_LIBRARY_VERSION 2
#define ONDLE_IMAGE_LIBRARY_ENTRY "ondle_image_library"

/* What a function that can fail answers. */
enum {
    ONDLE_IMAGE_OUT_OF_MEMORY = -1, /* the library could not allocate */
    ONDLE_IMAGE_FAILED = 0,         /* the error message says why */
    ONDLE_IMAGE_OK = 1
};

/* The type the samples of a file are read in: its own depth when that is
 * 8 or 16 bits for every channel, floats otherwise. */
enum { ONDLE_SAMPLES_UINT8 = 1, ONDLE_SAMPLES_UINT16 = 2, ONDLE_SAMPLES_FLOAT = 3 };

/* The error message of a failure, handed over while the call runs; `user`
 * is the caller's own pointer. An empty message is not passed. */
typedef void (*OndleImageMessageFunc)(void *user, const char *message);

typedef struct OndleImageReader OndleImageReader;
typedef struct OndleGifWriter OndleGifWriter;

/* What a file's header says, before any pixel is decoded. */
typedef struct OndleImageHeader {
    int width;
    int height;
    int channels;     /* as the file has them; the host reads up to four */
    int sampleType;   /* ONDLE_SAMPLES_* */
    int alphaChannel; /* the file's alpha channel, -1 when it names none */
    int isPng;        /* 1 for a PNG file */
} OndleImageHeader;

typedef struct OndleImageLibrary {
    int version;      /* ONDLE_IMAGE_LIBRARY_VERSION */
    size_t tableSize; /* sizeof(OndleImageLibrary) as the module was built */

    /* Bounds the library's own pool of threads (counting the calling
     * thread); 0 or a bound at or above the core count leaves the default. */
    void (*boundThreads)(int threads);

    /* Opens a file and reads its header. Colours come back as stored, not
     * multiplied by alpha. A volume (more than one slice) is refused, so
     * width x height pixels are all that readImage writes. On success
     * *reader must go to closeImage. */
    int (*openImage)(const char *filename, OndleImageReader **reader, OndleImageHeader *header,
                     OndleImageMessageFunc onError, void *user);
    /* Decodes the first `channels` channels of every pixel, row 0 at the
     * top, into `samples` (width * height * channels of the header's
     * sample type). */
    int (*readImage)(OndleImageReader *reader, int channels, void *samples,
                     OndleImageMessageFunc onError, void *user);
    void (*closeImage)(OndleImageReader *reader);

    /* Whether GIF images of several frames can be written. */
    int (*gifWritable)(void);
    /* Starts an animated GIF in memory with its first frame's size; `path`
     * only names the format and the messages. */
    int (*gifStart)(const char *path, int width, int height, double framesPerSecond,
                    OndleGifWriter **writer, OndleImageMessageFunc onError, void *user);
    /* Adds one frame of width * height RGB bytes, row 0 at the top; every
     * frame after the first is appended as a new image of the file. */
    int (*gifAddFrame)(OndleGifWriter *writer, const unsigned char *rgb,
                       OndleImageMessageFunc onError, void *user);
    /* Ends the file; its bytes then stay readable until gifDestroy. */
    int (*gifFinish)(OndleGifWriter *writer, const unsigned char **bytes, size_t *size,
                     OndleImageMessageFunc onError, void *user);
    void (*gifDestroy)(OndleGifWriter *writer);

    /* Scales RGBA floats down (or up) with the library's default filter
     * for the change of size. */
    int (*scaleRgba)(const float *source, int sourceWidth, int sourceHeight, float *target,
                     int targetWidth, int targetHeight, OndleImageMessageFunc onError, void *user);
} OndleImageLibrary;

typedef const OndleImageLibrary *(*OndleImageLibraryEntry)(void);

#ifdef __cplusplus
}
#endif

#endif
