// The per-time data that the host keeps for each extra gradient input: the
// time it was made for and the item parameters of the scene at that time.
#ifndef ONDLE_GRADIENT_CONTEXT_H
#define ONDLE_GRADIENT_CONTEXT_H

#include <memory>

#include "host/types.h"
#include "paramlib/item_cache.h"

namespace ondle {

struct GradientContext {

    double time = 0.0;
    int frame = 0; // kept for the host's sake; the evaluation does not read it
    std::unique_ptr<ItemParamCache> itemCache; // null when it could not be made
};

// True when item is one of the scene's objects. Walks the host's object list
// at every call; false without the item info service and for a null item.
bool isSceneObject(LWItemID item);

} // namespace ondle

#endif
