// Scaling frames for a contact sheet, with the library's own filter.
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>

#include "hostsim/imageio/library_parts.h"

namespace ondle_imageio {

int scaleRgba(const float *source, int sourceWidth, int sourceHeight, float *target,
              int targetWidth, int targetHeight, OndleImageMessageFunc onError,
              void *user) noexcept {
    return withStatus(onError, user, [&] {
        // The buffer only wraps the source; nothing writes through it.
        const OIIO::ImageBuf from(
            OIIO::ImageSpec(sourceWidth, sourceHeight, 4, OIIO::TypeDesc::FLOAT),
            const_cast<float *>(source));
        OIIO::ImageBuf scaled;
        const OIIO::ROI roi(0, targetWidth, 0, targetHeight, 0, 1, 0, 4);
        if (!OIIO::ImageBufAlgo::resize(scaled, from, "", 0.0f, roi)) {
            passError(onError, user, scaled.geterror());
            return ONDLE_IMAGE_FAILED;
        }
        if (!scaled.get_pixels(roi, OIIO::TypeDesc::FLOAT, target)) {
            passError(onError, user, scaled.geterror());
            return ONDLE_IMAGE_FAILED;
        }
        return ONDLE_IMAGE_OK;
    });
}

} // namespace ondle_imageio
