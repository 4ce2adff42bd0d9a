#include "paramlib/item_cache.h"

#include <new>

#include "paramlib/host_services.h"

namespace ondle {

// Taken by every lookup of the gradient inputs, from every render thread.
OwnCacheLine<std::mutex> ItemCacheLock;

namespace {

// The order in which a record is filled from the host.
constexpr int kFillOrder[] = {LWIP_POSITION, LWIP_W_POSITION, LWIP_ROTATION, LWIP_SCALING,
                              LWIP_PIVOT,    LWIP_PIVOT_ROT,  LWIP_RIGHT,    LWIP_UP,
                              LWIP_FORWARD,  LWIP_W_RIGHT,    LWIP_W_UP,     LWIP_W_FORWARD};

std::uintptr_t keyOf(LWItemID item) {
    return reinterpret_cast<std::uintptr_t>(item);
}

} // namespace

Vector3 *ItemParamRecord::vectorFor(int code) {
    return const_cast<Vector3 *>(static_cast<const ItemParamRecord *>(this)->vectorFor(code));
}

const Vector3 *ItemParamRecord::vectorFor(int code) const {
    switch (code) {
    case LWIP_POSITION:
        return &position;
    case LWIP_RIGHT:
        return &right;
    case LWIP_UP:
        return &up;
    case LWIP_FORWARD:
        return &forward;
    case LWIP_ROTATION:
        return &rotation;
    case LWIP_SCALING:
        return &scaling;
    case LWIP_PIVOT:
        return &pivot;
    case LWIP_W_POSITION:
        return &worldPosition;
    case LWIP_W_RIGHT:
        return &worldRight;
    case LWIP_W_UP:
        return &worldUp;
    case LWIP_W_FORWARD:
        return &worldForward;
    case LWIP_PIVOT_ROT:
        return &pivotRotation;
    default:
        return nullptr;
    }
}

void ItemParamCache::refresh(double time, int frame) {
    const LWItemInfo *info = activationServices.itemInfo.load(std::memory_order_relaxed);
    // Without the service there is nothing to read; keep what the last refresh found.
    if (!info)
        return;
    itemInfo_ = info;
    records.clear();
    cachedTime = time;
    cachedFrame = frame;

    for (LWItemID light = info->first(LWI_LIGHT, LWITEM_NULL); light; light = info->next(light))
        cacheItem(light);
    for (LWItemID camera = info->first(LWI_CAMERA, LWITEM_NULL); camera;
         camera = info->next(camera))
        cacheItem(camera);
    for (LWItemID object = info->first(LWI_OBJECT, LWITEM_NULL); object;
         object = info->next(object)) {
        cacheItem(object);
        // Bones are only reachable through the object that owns them.
        for (LWItemID bone = info->first(LWI_BONE, object); bone; bone = info->next(bone))
            cacheItem(bone);
    }
}

void ItemParamCache::cacheItem(LWItemID item) {
    // A null item has nothing to read; no service means no refresh is running.
    if (!item || !itemInfo_)
        return;
    auto found = records.find(keyOf(item));
    if (found == records.end()) {
        // The record is made before its map entry: a failed allocation must
        // not leave an entry without a record for fetch to dereference.
        auto made = std::make_unique<ItemParamRecord>();
        found = records.emplace(keyOf(item), std::move(made)).first;
    }
    ItemParamRecord &record = *found->second;
    record.itemTypeCode = itemInfo_->type(item);
    for (int code : kFillOrder) {
        double value[3] = {0.0, 0.0, 0.0};
        itemInfo_->param(item, code, cachedTime, value);
        *record.vectorFor(code) = Vector3::fromArray(value);
    }
}

void ItemParamCache::fetch(LWItemID item, int code, double out[3]) const {
    const auto found = records.find(keyOf(item));
    // Not in the scene at the last refresh: the caller keeps its own value.
    if (found == records.end())
        return;
    if (const Vector3 *v = found->second->vectorFor(code))
        v->toArray(out);
}

ItemParamCache *createItemParamCache() noexcept {
    return new (std::nothrow) ItemParamCache();
}

void destroyItemParamCache(ItemParamCache *cache) noexcept {
    delete cache;
}

void refreshItemParams(ItemParamCache *cache, double time, int frame) noexcept {
    if (!cache)
        return;
    std::lock_guard<std::mutex> lock(ItemCacheLock);
    try {
        cache->refresh(time, frame);
    } catch (...) {
        // Out of memory part-way: the cache keeps the items read so far, and
        // lookups of the others leave the caller's vector alone.
    }
}

void lookupItemParam(const ItemParamCache *cache, LWItemID item, int code, double out[3]) noexcept {
    if (!cache || !out)
        return;
    std::lock_guard<std::mutex> lock(ItemCacheLock);
    cache->fetch(item, code, out);
}

} // namespace ondle
