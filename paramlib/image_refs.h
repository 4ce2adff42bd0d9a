// The images that a texture's layers show and the envelopes of the layers'
// channels, stored beside the host's own record of the texture. Images are
// found again by name (ignoring letter case) and only loaded from the saved
// record when the scene has none of that name; layers and envelopes are
// matched by position in the texture that the host's own load rebuilt.
#ifndef ONDLE_PARAMLIB_IMAGE_REFS_H
#define ONDLE_PARAMLIB_IMAGE_REFS_H

#include "host/services.h"
#include "paramlib/block_ids.h"

namespace ondle {

// IREF: the number of layers with an image, then for each its position among
// all layers and an IDAT block.
void saveImageRefs(LWTextureID texture, const LWSaveState *save);
void loadImageRefs(LWTextureID texture, const LWLoadState *load);

// IENV: the number of envelopes, then one inner IENV block per channel with
// an envelope, layer by layer.
void saveImageEnvelopes(LWTextureID texture, const LWSaveState *save);
void loadImageEnvelopes(LWTextureID texture, const LWLoadState *load);
// The same for an IENV block that the caller's own findBlk has entered
// already (the caller ends it), and the identifier that such a search must
// list so that text files name the block too.
void loadEnteredImageEnvelopes(LWTextureID texture, const LWLoadState *load);
inline constexpr LWBlockIdent kImageEnvelopeIdent{IENV, "ImageEnvelope"};

// IDAT: version, flag, name and the host's own record of the image.
void saveImageData(const LWSaveState *save, LWImageID image);
LWImageID loadImageData(const LWLoadState *load);

// The first image whose name equals `name` without regard to ASCII case.
LWImageID findImageByName(const char *name);

// IVAL: one 32-bit integer in a block; 0 when the next block is no IVAL.
void writeImageRefValue(const LWSaveState *save, int value);
int readImageRefValue(const LWLoadState *load);

} // namespace ondle

#endif
