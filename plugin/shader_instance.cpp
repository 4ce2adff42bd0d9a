// Placeholder instance callbacks until the shader instance lands.
#include "plugin/shader_callbacks.h"

namespace ondle {

LWInstance shaderCreate(void *, void *, LWError *) noexcept { return nullptr; }
void shaderDestroy(LWInstance) noexcept {}
LWError shaderCopy(LWInstance, LWInstance) noexcept { return nullptr; }
const char *shaderDescln(LWInstance) noexcept { return ""; }
const LWItemID *shaderUseItems(LWInstance) noexcept { return nullptr; }
void shaderChangeID(LWInstance, const LWItemID *) noexcept {}
LWError shaderInit(LWInstance, int) noexcept { return nullptr; }
void shaderCleanup(LWInstance) noexcept {}
LWError shaderNewTime(LWInstance, LWFrame, LWTime) noexcept { return nullptr; }
unsigned int shaderFlags(LWInstance) noexcept { return 0; }

} // namespace ondle
