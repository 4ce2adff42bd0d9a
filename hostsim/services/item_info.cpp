// The item info: the scene's items by kind, their names and types, and their
// motion parameters at a time. Bones are reached through their objects and
// are the only items with a parent.
#include <cmath>

#include "host/services.h"
#include "hostsim/scene/vec_math.h"
#include "hostsim/services/current_scene.h"
#include "hostsim/services/host.h"
#include "hostsim/services/service_tables.h"

namespace hostsim {

namespace {

// Answers a plug-in's questions about the current scene's items. first and next walk one kind of
// item, firstChild and nextChild walk an object's bones, and param computes positions, axes,
// angles and scale. Each call looks its item up again by id and keeps nothing between calls, so an
// unknown id or a missing host ends in a null id, a null name, type -1 or an untouched output
// vector. World values differ from local ones only for bones, which param places through the
// object that ownerOf finds.
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

Scene *currentScene() {
    Host *host = Host::current();
    return host ? &host->scene() : nullptr;
}

template <class T> LWItemID firstOf(const std::vector<std::unique_ptr<T>> &items) {
    return items.empty() ? LWITEM_NULL : items.front()->id();
}

// The result alone can't tell the last item from one that isn't in this list, as both give
// LWITEM_NULL; found makes the difference. For the last of three lights it is true and the result
// null, so next() stops there instead of going on to the cameras.
template <class T>
LWItemID nextOf(const std::vector<std::unique_ptr<T>> &items, LWItemID item, bool &found) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->id() == item) {
            found = true;
            return i + 1 < items.size() ? items[i + 1]->id() : LWITEM_NULL;
        }
    return LWITEM_NULL;
}

// The object that owns a bone, or null when the item is no bone of the scene.
Object *ownerOf(Scene &scene, LWItemID bone) {
    for (auto &object : scene.objects)
        for (auto &b : object->bones)
            if (b->id() == bone)
                return object.get();
    return nullptr;
}

// The parent matters only for bones, and it must be an object; for the other kinds it is ignored.
LWItemID first(LWItemType type, LWItemID parent) {
    Scene *scene = currentScene();
    if (!scene)
        return LWITEM_NULL;
    switch (type) {
    case LWI_OBJECT:
        return firstOf(scene->objects);
    case LWI_LIGHT:
        return firstOf(scene->lights);
    case LWI_CAMERA:
        return firstOf(scene->cameras);
    // The type test must come before the cast: findItem returns a plain Item, and only an
    // LWI_OBJECT is treated as an Object with bones.
    case LWI_BONE: {
        Item *owner = scene->findItem(parent);
        return owner && owner->type == LWI_OBJECT ? firstOf(static_cast<Object *>(owner)->bones)
                                                  : LWITEM_NULL;
    }
    default:
        return LWITEM_NULL;
    }
}

// The item's kind isn't given, so the lists are tried in turn until one holds it. The walk never
// leaves that list: the last object is not followed by a light, nor an object's last bone by
// another object's first.
LWItemID next(LWItemID item) {
    Scene *scene = currentScene();
    if (!scene || !item)
        return LWITEM_NULL;
    bool found = false;
    LWItemID result = nextOf(scene->objects, item, found);
    if (!found)
        result = nextOf(scene->lights, item, found);
    if (!found)
        result = nextOf(scene->cameras, item, found);
    if (!found)
        if (Object *owner = ownerOf(*scene, item))
            result = nextOf(owner->bones, item, found);
    return result;
}

LWItemID firstChild(LWItemID parent) {
    Scene *scene = currentScene();
    Item *item = scene ? scene->findItem(parent) : nullptr;
    return item && item->type == LWI_OBJECT ? firstOf(static_cast<Object *>(item)->bones)
                                            : LWITEM_NULL;
}

LWItemID nextChild(LWItemID parent, LWItemID child) {
    Scene *scene = currentScene();
    Item *item = scene ? scene->findItem(parent) : nullptr;
    if (!item || item->type != LWI_OBJECT)
        return LWITEM_NULL;
    // nextOf needs the flag, but it isn't read here: the last bone and a child of another object
    // both end the walk.
    bool found = false;
    return nextOf(static_cast<Object *>(item)->bones, child, found);
}

LWItemID parent(LWItemID item) {
    Scene *scene = currentScene();
    Object *owner = scene ? ownerOf(*scene, item) : nullptr;
    return owner ? owner->id() : LWITEM_NULL;
}

LWItemType type(LWItemID item) {
    Scene *scene = currentScene();
    Item *found = scene ? scene->findItem(item) : nullptr;
    return found ? found->type : -1;
}

const char *name(LWItemID item) {
    Scene *scene = currentScene();
    Item *found = scene ? scene->findItem(item) : nullptr;
    return found ? found->name.c_str() : nullptr;
}

// The matrix is stored row by row, so column 1 is made of elements 1, 4 and 7.
Vec3 column(const Mat3 &m, int j) {
    return {m[j], m[3 + j], m[6 + j]};
}

// Unit axes of a rotation: its columns.
Vec3 axis(const Mat3 &rotation, LWItemParam code) {
    switch (code) {
    case LWIP_RIGHT:
    case LWIP_W_RIGHT:
        return column(rotation, 0);
    case LWIP_UP:
    case LWIP_W_UP:
        return column(rotation, 1);
    // Covers the forward axis, local and world: param passes only the six axis codes.
    default:
        return column(rotation, 2);
    }
}

void param(LWItemID id, LWItemParam code, LWTime time, LWDVector out) {
    Scene *scene = currentScene();
    Item *item = scene ? scene->findItem(id) : nullptr;
    // On this path out keeps whatever the caller had in it, as it does for an unknown code below.
    if (!item || !out)
        return;
    const Motion &motion = item->motion;
    // A bone's world values go through its object's placement; every other
    // item has no parent, so its world values are its own.
    const Object *owner = item->type == LWI_BONE ? ownerOf(*scene, id) : nullptr;
    switch (code) {
    case LWIP_POSITION:
        store(motion.positionAt(time), out);
        break;
    case LWIP_W_POSITION: {
        Vec3 p = motion.positionAt(time);
        // The object's matrix is applied before its position is added, so the offset itself isn't
        // turned. With an identity matrix, a bone at (1, 2, 0) in an object at (10, 0, 0) lands at
        // (11, 2, 0).
        if (owner) {
            const Vec3 local = mul(owner->motion.objectToWorld(), p);
            const Vec3 base = owner->motion.positionAt(time);
            p = {local[0] + base[0], local[1] + base[1], local[2] + base[2]};
        }
        store(p, out);
        break;
    }
    case LWIP_RIGHT:
    case LWIP_UP:
    case LWIP_FORWARD:
        store(axis(motion.rotationMatrix(), code), out);
        break;
    case LWIP_W_RIGHT:
    case LWIP_W_UP:
    case LWIP_W_FORWARD: {
        // The object's rotation stands on the left, so each column of the product is the bone's
        // own axis turned by the object. Swapping the factors would give other axes.
        const Mat3 rotation = owner ? mul(owner->motion.rotationMatrix(), motion.rotationMatrix())
                                    : motion.rotationMatrix();
        store(axis(rotation, code), out);
        break;
    }
    // The motion holds degrees: 90 comes out as about 1.571.
    case LWIP_ROTATION:
        // Heading, pitch and bank in radians, as the host reports angles.
        store({motion.rotation[0] * kRadiansPerDegree, motion.rotation[1] * kRadiansPerDegree,
               motion.rotation[2] * kRadiansPerDegree},
              out);
        break;
    case LWIP_SCALING:
        store(motion.scale, out);
        break;
    case LWIP_PIVOT:
    case LWIP_PIVOT_ROT:
        // The scene model has no pivots: every item turns about its own origin.
        store({0, 0, 0}, out);
        break;
    default:
        break;
    }
}

// The entries are positional, and next, firstChild and parent share one signature, so swapping
// them would still compile.
const LWItemInfo kItemInfo = {first, next, firstChild, nextChild, parent, type, name, param};

} // namespace

void *itemInfoTable() {
    return const_cast<LWItemInfo *>(&kItemInfo);
}

} // namespace hostsim
