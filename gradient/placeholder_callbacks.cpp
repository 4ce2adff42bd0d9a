// Placeholders until the gradient input evaluation and context land.
#include "gradient/gradient_callbacks.h"

namespace ondle {

double evaluateGradientInput(LWTxtrParamDesc *, int, LWMicropol *, gParamData) noexcept {
    return 1.0;
}
gParamData createGradientContext(void *, LWTxtrParamDesc *, int, LWTime, LWFrame) noexcept {
    return nullptr;
}
void destroyGradientContext(LWTxtrParamDesc *, int, gParamData) noexcept {}

} // namespace ondle
