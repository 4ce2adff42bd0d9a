// In-memory item, light and object info for unit tests of the gradient inputs
// and the item cache: objects (with bones), lights and cameras whose motion
// parameters are fixed vectors plus a velocity for the positions, light types,
// flags and exclusions, an ambient colour, and counters of the host calls.
// One FakeItems at a time; install() points the plug-in's tables at it.
#ifndef ONDLE_TESTS_SUPPORT_FAKE_ITEMS_H
#define ONDLE_TESTS_SUPPORT_FAKE_ITEMS_H

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "host/services.h"
#include "math/vector.h"
#include "paramlib/host_services.h"
#include "tests/support/fake_handle.h"

// Answers item, light and object info calls from plain containers that a test fills. The
// constructor builds the function tables from lambdas that capture nothing and find their data
// through current(); install() then publishes the addresses of those tables. The add functions put
// an item into the map and into the list that first and next walk. Since the tables are members,
// the fake has to stay alive as long as anything may call through them.
struct FakeItems {
    struct Item {
        LWItemType type = LWI_OBJECT;
        std::map<int, ondle::Vector3> params; // by LWIP_* code; missing codes give zero
        ondle::Vector3 velocity;              // added to codes 1 and 8, per second
        std::vector<LWItemID> bones;          // objects only
        int lightType = LWLIGHT_POINT;        // lights only
        unsigned int flags = 0;               // lights only
    };

    std::vector<LWItemID> objects, lights, cameras; // in the host's order
    std::map<LWItemID, Item> items;
    std::set<std::pair<LWItemID, LWItemID>> excluded; // (object, light)
    ondle::Vector3 ambientColor{0.0, 0.0, 0.0};

    // Atomic, so that lookups from several threads at once are counted exactly.
    std::atomic<int> paramCalls{0};
    std::atomic<int> typeCalls{0};
    // One entry per ambient call, in call order. The vector is unguarded, so these calls must not
    // overlap.
    std::vector<double> ambientTimes;

    LWItemInfo itemInfo{};
    LWLightInfo lightInfo{};
    LWObjectInfo objectInfo{};

    // The static inside an inline function is one object for the whole program, so every source
    // file that includes this header sees the same fake.
    static FakeItems *&current() {
        static FakeItems *fake = nullptr;
        return fake;
    }

    FakeItems() {
        current() = this;
        // The parent matters only for bones. An unknown type or an empty list gives LWITEM_NULL.
        itemInfo.first = [](LWItemType type, LWItemID parent) -> LWItemID {
            const std::vector<LWItemID> *list = self().listOf(type, parent);
            return list && !list->empty() ? list->front() : LWITEM_NULL;
        };
        // Finds the item's type first, then its place in the matching list. With objects A and B,
        // next(A) is B and next(B) is LWITEM_NULL, as it is for an unknown item.
        itemInfo.next = [](LWItemID item) -> LWItemID {
            auto found = self().items.find(item);
            if (found == self().items.end())
                return LWITEM_NULL;
            const std::vector<LWItemID> *list = self().listOf(found->second.type, item);
            for (size_t i = 0; list && i < list->size(); ++i)
                if ((*list)[i] == item)
                    return i + 1 < list->size() ? (*list)[i + 1] : LWITEM_NULL;
            return LWITEM_NULL;
        };
        itemInfo.type = [](LWItemID item) -> LWItemType {
            self().typeCalls++;
            auto found = self().items.find(item);
            return found == self().items.end() ? -1 : found->second.type;
        };
        // An unknown item leaves out untouched, while a known item without this code writes zeros.
        // Both cases count as a call.
        itemInfo.param = [](LWItemID item, LWItemParam code, LWTime time, LWDVector out) {
            self().paramCalls++;
            auto found = self().items.find(item);
            if (found == self().items.end())
                return;
            const Item &it = found->second;
            auto p = it.params.find(code);
            ondle::Vector3 v = p == it.params.end() ? ondle::Vector3() : p->second;
            // Position (1, 0, 0) with velocity (2, 0, 0) gives (2, 0, 0) at time 0.5. Axes and
            // other codes do not change with time.
            if (code == LWIP_POSITION || code == LWIP_W_POSITION)
                v += it.velocity * time;
            v.toArray(out);
        };

        lightInfo.ambient = [](LWTime time, LWDVector color) {
            self().ambientTimes.push_back(time);
            self().ambientColor.toArray(color);
        };
        // Unlike the item queries, at() throws for a light that was never added.
        lightInfo.type = [](LWItemID light) { return self().items.at(light).lightType; };
        lightInfo.flags = [](LWItemID light) { return self().items.at(light).flags; };

        objectInfo.excluded = [](LWItemID obj, LWItemID light) {
            return self().excluded.count({obj, light}) ? 1 : 0;
        };
    }
    ~FakeItems() {
        // Clears the pointer only if it is still this fake's, so destroying an older one does not
        // cut off a newer one.
        if (current() == this)
            current() = nullptr;
    }
    // A copy would not register itself in current(), and its tables would answer from another
    // instance's data.
    FakeItems(const FakeItems &) = delete;
    FakeItems &operator=(const FakeItems &) = delete;

    // The number n becomes the handle. It must be non-zero, because zero is the null item, and
    // unique among items of every kind, because they share one map.
    LWItemID addObject(std::uintptr_t n, const ondle::Vector3 &worldPosition = {}) {
        const LWItemID id = fakeHandle<LWItemID>(n);
        objects.push_back(id);
        Item &item = items[id];
        item.type = LWI_OBJECT;
        // The object's axes start out aligned with the world's.
        setAxes(id, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
        item.params[LWIP_W_POSITION] = worldPosition;
        item.params[LWIP_POSITION] = worldPosition;
        return id;
    }
    // Add the object first: an unknown handle would get a map entry here but never appear in
    // objects.
    LWItemID addBone(LWItemID object, std::uintptr_t n) {
        const LWItemID id = fakeHandle<LWItemID>(n);
        items[object].bones.push_back(id);
        items[id].type = LWI_BONE;
        return id;
    }
    // Only the world position is stored, so LWIP_POSITION reads as zero plus any velocity term.
    LWItemID addLight(std::uintptr_t n, int lightType, const ondle::Vector3 &worldPosition = {}) {
        const LWItemID id = fakeHandle<LWItemID>(n);
        lights.push_back(id);
        Item &item = items[id];
        item.type = LWI_LIGHT;
        item.lightType = lightType;
        item.params[LWIP_W_POSITION] = worldPosition;
        return id;
    }
    LWItemID addCamera(std::uintptr_t n) {
        const LWItemID id = fakeHandle<LWItemID>(n);
        cameras.push_back(id);
        items[id].type = LWI_CAMERA;
        return id;
    }
    // Writes the same vectors under the local and the world codes, so the two cannot disagree.
    void setAxes(LWItemID id, const ondle::Vector3 &right, const ondle::Vector3 &up,
                 const ondle::Vector3 &forward) {
        Item &item = items[id];
        item.params[LWIP_RIGHT] = item.params[LWIP_W_RIGHT] = right;
        item.params[LWIP_UP] = item.params[LWIP_W_UP] = up;
        item.params[LWIP_FORWARD] = item.params[LWIP_W_FORWARD] = forward;
    }

    // Points the parameter library's tables and the activation's item info at
    // this fake; a null argument leaves that service missing.
    void install(bool withItemInfo = true, bool withLightInfo = true, bool withObjectInfo = true) {
        ondle::hostServices.itemInfo.store(withItemInfo ? &itemInfo : nullptr);
        ondle::hostServices.lightInfo.store(withLightInfo ? &lightInfo : nullptr);
        ondle::hostServices.objectInfo.store(withObjectInfo ? &objectInfo : nullptr);
        ondle::activationServices.itemInfo.store(withItemInfo ? &itemInfo : nullptr);
    }

private:
    // Needs a living fake, since current() is null before the first one and after the last.
    static FakeItems &self() { return *current(); }
    // Returns a pointer into the fake's own lists, or null if there is none. For object 1 with
    // bones 10 and 11, first matches the key 1 and next(10) matches the list's contents; both get
    // the same list.
    const std::vector<LWItemID> *listOf(LWItemType type, LWItemID item) const {
        switch (type) {
        case LWI_OBJECT:
            return &objects;
        case LWI_LIGHT:
            return &lights;
        case LWI_CAMERA:
            return &cameras;
        case LWI_BONE:
            // For first() the item is the parent object; for next() the bone itself.
            for (const auto &entry : items) {
                const std::vector<LWItemID> &bones = entry.second.bones;
                if (entry.second.type == LWI_OBJECT &&
                    (entry.first == item ||
                     std::find(bones.begin(), bones.end(), item) != bones.end()))
                    return &bones;
            }
            return nullptr;
        default:
            return nullptr;
        }
    }
};

#endif
