// Reading image files into the scene's images, and loading them into a
// scene's image list under its memory budget.
#ifndef HOSTSIM_IO_IMAGE_FILE_H
#define HOSTSIM_IO_IMAGE_FILE_H

#include <cstdint>
#include <string>

#include "hostsim/scene/image.h"

namespace hostsim {

class ParamWorld;
struct Scene;

// Reads a file into an image named after the file's base name without
// extension: a PNG with the host's own reader (hostsim/io/png_decoder.h),
// whose verdict on it is final, and every other format with OpenImageIO
// through the image module (hostsim/io/image_library.h). Only a regular
// file is read, and only when its samples, and what the reading takes
// besides, fit in `maxBytes` (the samples checked from the file's header
// before any decoding). False (and the image untouched) when it cannot be
// read; `why` then says why, in words that follow the file's name, and
// `tooLarge` is set when it is only for `maxBytes`. Throws
// ImageLibraryError when the file needs the module and the module cannot be
// loaded, which is no fault of the file, and std::bad_alloc when memory
// runs out.
bool readImageFile(const std::string &filename, Image &image, std::uint64_t maxBytes,
                   std::string *why = nullptr, bool *tooLarge = nullptr);
bool readImageFile(const std::string &filename, Image &image);

// The image of a file in the world's image list, read when the file is not
// listed yet (the file is held by imageFilePath's rule, whatever form it is
// given in). Null when it cannot be read; `why` then says why, in words that
// follow the file's name. Loaded images share the world's memory budget.
Image *loadImage(ParamWorld &world, const std::string &filename, std::string *why = nullptr);
// An image read from a file (any format OpenImageIO reads), named after the
// file; the one already listed when the same file was loaded before. Null
// when the file cannot be read.
Image *loadImageFile(Scene &scene, const std::string &filename, std::string *why = nullptr);

} // namespace hostsim

#endif
