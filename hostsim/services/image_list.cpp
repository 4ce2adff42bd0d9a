// The image list ("LW Image List 3") over the scene's images.
#include "host/services.h"
#include "hostsim/io/image_file.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/services/current_scene.h"
#include "hostsim/services/handle_list.h"
#include "hostsim/services/host_records.h"
#include "hostsim/services/service_guard.h"
#include "hostsim/services/service_tables.h"

namespace hostsim {

namespace {

// Answers a plug-in's image calls from the images of the current parameter world. A plug-in walks
// the list from ilFirst through ilNext, or gets an id from ilLoad or ilSceneLoad, and passes that
// id to the readers. The ids are Image pointers cast to the handle type; the readers turn them
// back through image() and test for null before use. The entry points are noexcept, so an escaping
// exception would end the program; the loads and the scene save therefore run inside guarded().
Image *image(LWImageID id) {
    return currentRecord<Image>(id);
}

LWImageID ilFirst() noexcept {
    ParamWorld *w = currentParamWorld();
    return w && !w->images().empty() ? reinterpret_cast<LWImageID>(w->images().front()) : nullptr;
}

LWImageID ilNext(LWImageID id) noexcept {
    ParamWorld *w = currentParamWorld();
    // A null image has no next one: the walk starts at ilFirst.
    return w && id ? reinterpret_cast<LWImageID>(nextIn(w->images(), id)) : nullptr;
}

LWImageID ilLoad(const char *filename) noexcept {
    return guarded(nullptr, [&]() -> LWImageID {
        ParamWorld *w = currentParamWorld();
        return w && filename ? reinterpret_cast<LWImageID>(loadImage(*w, filename)) : nullptr;
    });
}

// The pointer leads into the image's own string, so it holds only while that image lives and its
// name is unchanged.
const char *ilName(LWImageID id) noexcept {
    Image *i = image(id);
    return i ? i->name.c_str() : nullptr;
}

// An image without a file gives null, not an empty string. The frame is ignored.
const char *ilFilename(LWImageID id, LWFrame) noexcept {
    Image *i = image(id);
    return i && !i->filename.empty() ? i->filename.c_str() : nullptr;
}

int ilIsColor(LWImageID id) noexcept {
    Image *i = image(id);
    return i && i->color ? 1 : 0;
}

void ilSize(LWImageID id, int *width, int *height) noexcept {
    Image *i = image(id);
    if (width)
        *width = i ? i->width : 0;
    if (height)
        *height = i ? i->height : 0;
}

void ilRGB(LWImageID id, int x, int y, float rgb[3]) noexcept {
    if (!rgb)
        return;
    Image *i = image(id);
    const auto p = i ? i->pixel(x, y) : std::array<float, 4>{0, 0, 0, 0};
    rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
}

float ilAlpha(LWImageID id, int x, int y) noexcept {
    Image *i = image(id);
    return i ? i->pixel(x, y)[3] : 0.0f;
}

void ilSceneSave(const LWSaveState *save, LWImageID id) noexcept {
    guarded([&] {
        Image *i = image(id);
        if (i && save)
            saveImageRecord(*i, *save);
    });
}

LWImageID ilSceneLoad(const LWLoadState *load) noexcept {
    return guarded(nullptr, [&]() -> LWImageID {
        ParamWorld *w = currentParamWorld();
        return w && load ? reinterpret_cast<LWImageID>(loadImageRecord(*w, *load)) : nullptr;
    });
}

const LWImageList table = {ilFirst, ilNext, ilLoad,  ilName,      ilFilename, ilIsColor,
                           ilSize,  ilRGB,  ilAlpha, ilSceneSave, ilSceneLoad};

} // namespace

// The cast only fits the void * return type: the table itself is const, so writing through the
// pointer is undefined.
void *imageListTable() {
    return const_cast<LWImageList *>(&table);
}

} // namespace hostsim
