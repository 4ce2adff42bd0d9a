// The scene blocks of a textured parameter (VPRM, with its envelopes in VENV
// blocks and the images and layer envelopes of its texture) and of a bare
// texture (PTEX). The host writes its own records inside them.
#ifndef ONDLE_PARAMLIB_PARAM_BLOCKS_H
#define ONDLE_PARAMLIB_PARAM_BLOCKS_H

#include "host/services.h"
#include "paramlib/textured_param.h"

namespace ondle {

// The element of a texture row in a value table. Only `texture` is read
// here; the first member is the owner's.
struct TextureRecord {
    void *owner;
    LWTextureID texture;
};

void saveParam(TexturedParam *param, const LWSaveState *save);
void loadParam(TexturedParam *param, const LWLoadState *load);

void saveTexture(const TextureRecord *record, const LWSaveState *save);
void loadTexture(const TextureRecord *record, const LWLoadState *load);

} // namespace ondle

#endif
