#include "gradient/context.h"

#include <new>

#include "gradient/gradient_callbacks.h"
#include "paramlib/host_services.h"

namespace ondle {

gParamData createGradientContext(void * /*userData*/, LWTxtrParamDesc *param, int /*paramNb*/,
                                 LWTime time, LWFrame frame) noexcept {
    // Every input gets an equal context of its own, so neither the user data
    // nor the input number matters here.
    if (!param)
        return nullptr;
    GradientContext *context = new (std::nothrow) GradientContext();
    if (!context)
        return nullptr;
    context->time = time;
    context->frame = frame;
    // Without a cache every lookup finds nothing and the inputs fall back.
    context->itemCache.reset(createItemParamCache());
    refreshItemParams(context->itemCache.get(), time, frame);
    return context;
}

void destroyGradientContext(LWTxtrParamDesc * /*param*/, int /*paramNb*/,
                            gParamData data) noexcept {
    delete static_cast<GradientContext *>(data);
}

bool isSceneObject(LWItemID item) {
    const LWItemInfo *info = get(hostServices.itemInfo);
    if (!info || !item)
        return false;
    for (LWItemID object = info->first(LWI_OBJECT, LWITEM_NULL); object;
         object = info->next(object))
        if (object == item)
            return true;
    return false;
}

} // namespace ondle
