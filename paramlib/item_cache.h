// The item parameter cache: twelve motion vectors of every light, camera,
// object and bone of the scene, read from the host once per render time and
// answered from memory while shading.
//
// Every refresh and every lookup of every cache in the process is serialised
// by ItemCacheLock; creation and destruction take no lock.
#ifndef ONDLE_PARAMLIB_ITEM_CACHE_H
#define ONDLE_PARAMLIB_ITEM_CACHE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "host/services.h"
#include "math/cache_line.h"
#include "math/vector.h"

namespace ondle {

// The motion parameters of one item at the cache's time, one member per
// LWIP_* code.
class ItemParamRecord {
public:
    virtual ~ItemParamRecord() = default;

    // The member that holds a code's vector, or null for a code outside 1 to 12.
    Vector3 *vectorFor(int code);
    const Vector3 *vectorFor(int code) const;

    LWItemType itemTypeCode = 0;
    Vector3 position;      // LWIP_POSITION
    Vector3 worldPosition; // LWIP_W_POSITION
    Vector3 rotation;      // LWIP_ROTATION
    Vector3 scaling;       // LWIP_SCALING
    Vector3 pivot;         // LWIP_PIVOT
    Vector3 pivotRotation; // LWIP_PIVOT_ROT
    Vector3 right;         // LWIP_RIGHT
    Vector3 up;            // LWIP_UP
    Vector3 forward;       // LWIP_FORWARD
    Vector3 worldRight;    // LWIP_W_RIGHT
    Vector3 worldUp;       // LWIP_W_UP
    Vector3 worldForward;  // LWIP_W_FORWARD
};

class ItemParamCache {
public:
    virtual ~ItemParamCache() = default;

    // Replaces the whole contents with the scene's items at a time. Does
    // nothing while the handler activation holds no item info service.
    void refresh(double time, int frame);
    // Reads one item into its record (made on first sight).
    void cacheItem(LWItemID item);
    // Copies a cached vector into out; leaves out alone for an unknown item or code.
    void fetch(LWItemID item, int code, double out[3]) const;

    // Keyed by the handle's value as an unsigned integer, so that the order
    // does not depend on how the host's handles compare as pointers.
    std::map<std::uintptr_t, std::unique_ptr<ItemParamRecord>> records;
    double cachedTime = 0.0;
    int cachedFrame = 0;

private:
    const LWItemInfo *itemInfo_ = nullptr; // the service of the current refresh
};

// Shared by every cache in the process.
extern OwnCacheLine<std::mutex> ItemCacheLock;

// Null when no memory could be had.
ItemParamCache *createItemParamCache() noexcept;
// Deletes the cache with its records; null is ignored.
void destroyItemParamCache(ItemParamCache *cache) noexcept;
// Refreshes under ItemCacheLock; a null cache does nothing and takes no lock.
void refreshItemParams(ItemParamCache *cache, double time, int frame) noexcept;
// Fetches under ItemCacheLock; a null cache does nothing and takes no lock.
void lookupItemParam(const ItemParamCache *cache, LWItemID item, int code, double out[3]) noexcept;

} // namespace ondle

#endif
