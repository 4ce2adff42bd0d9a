// The callbacks that the activations hand to the host. Every one is noexcept:
// no exception may cross the host boundary.
#ifndef ONDLE_PLUGIN_SHADER_CALLBACKS_H
#define ONDLE_PLUGIN_SHADER_CALLBACKS_H

#include "host/handler.h"

namespace ondle {

// Instance (shader_instance.cpp)
LWInstance shaderCreate(void *priv, void *context, LWError *error) noexcept;
void shaderDestroy(LWInstance inst) noexcept;
LWError shaderCopy(LWInstance to, LWInstance from) noexcept;
const char *shaderDescln(LWInstance inst) noexcept;
const LWItemID *shaderUseItems(LWInstance inst) noexcept;
void shaderChangeID(LWInstance inst, const LWItemID *ids) noexcept;
LWError shaderInit(LWInstance inst, int renderMode) noexcept;
void shaderCleanup(LWInstance inst) noexcept;
LWError shaderNewTime(LWInstance inst, LWFrame frame, LWTime time) noexcept;
unsigned int shaderFlags(LWInstance inst) noexcept;

// Persistence (instance_persistence.cpp)
LWError shaderLoad(LWInstance inst, const LWLoadState *load) noexcept;
LWError shaderSave(LWInstance inst, const LWSaveState *save) noexcept;

// Evaluation (evaluate.cpp)
void shaderEvaluate(LWInstance inst, LWShaderAccess *access) noexcept;

// Options panel (panel.cpp)
int interfaceActivate(int version, GlobalFunc *global, void *local, void *serverData) noexcept;

} // namespace ondle

#endif
