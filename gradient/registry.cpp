#include "gradient/registry.h"

#include "gradient/input_table.h"
#include "host/services.h"
#include "paramlib/host_services.h"

namespace ondle {

GradientInputRegistry gradientInputRegistry;

namespace {

// Fetched afresh every time: at unload the table stored at load may no
// longer be the host's.
const LWTextureFuncs *textureServices() {
    return static_cast<const LWTextureFuncs *>(requestService(LWTEXTUREFUNCS_GLOBAL));
}

} // namespace

GradientInputRegistry::~GradientInputRegistry() {
    unregisterInputs();
}

void GradientInputRegistry::registerInputs() {
    const LWTextureFuncs *tf = textureServices();
    if (!tf || !tf->contextCreate || !tf->contextAddParam)
        return; // no context; the next request tries again
    const LWTxtrContextID context = tf->contextCreate(gradientParamFuncs);
    textureContext.store(context, std::memory_order_relaxed);
    for (const LWTxtrParamDesc *row = GradientInputTable.data(); row->name; ++row)
        tf->contextAddParam(context, *row);
}

void GradientInputRegistry::reset() noexcept {
    // State added to the registry and not forgotten below fails here.
    static_assert(sizeof(GradientInputRegistry) == sizeof(void *) + sizeof(textureContext),
                  "reset every member of the registry");
    textureContext.store(nullptr);
}

void GradientInputRegistry::unregisterInputs() {
    const LWTxtrContextID context = textureContext.load(std::memory_order_relaxed);
    if (!context)
        return;
    const LWTextureFuncs *tf = textureServices();
    if (tf && tf->contextDestroy)
        tf->contextDestroy(context);
    textureContext.store(nullptr, std::memory_order_relaxed);
}

LWTxtrContextID gradientTextureContext() {
    acquireHostServices();
    if (!gradientInputRegistry.textureContext.load(std::memory_order_relaxed))
        gradientInputRegistry.registerInputs();
    return gradientInputRegistry.textureContext.load(std::memory_order_relaxed);
}

} // namespace ondle
