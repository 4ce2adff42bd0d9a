// The three callbacks of the texture context through which the host
// evaluates the 36 extra gradient inputs.
#ifndef ONDLE_GRADIENT_GRADIENT_CALLBACKS_H
#define ONDLE_GRADIENT_GRADIENT_CALLBACKS_H

#include "host/texture_context.h"

namespace ondle {

double evaluateGradientInput(LWTxtrParamDesc *param, int paramNb, LWMicropol *mp,
                             gParamData data) noexcept;
gParamData createGradientContext(void *userData, LWTxtrParamDesc *param, int paramNb,
                                 LWTime time, LWFrame frame) noexcept;
void destroyGradientContext(LWTxtrParamDesc *param, int paramNb, gParamData data) noexcept;

} // namespace ondle

#endif
