/*
 * Wraps one host variant parameter from creation to destruction and answers the events the host
 * sends for it. The constructor fetches the parameter services, creates the handle and registers
 * paramEvent with the object's own address, so the object has to stay in place while the handle
 * lives. If the service or the handle is missing, vparam stays null and the later methods do
 * nothing. A size event for a parameter with a surface leads to surfaceBoundingBox, which walks
 * objects, layers and polygons and widens one box shared with the scan callback.
 */
#include "paramlib/textured_param.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "gradient/registry.h"
#include "mesh/mesh_info_hold.h"
#include "paramlib/host_services.h"

namespace ondle {

namespace {

// Parameters of this type get a channel group of their own, named after the
// parameter and its address so that two of them never share a channel name.
constexpr int kOwnGroupParamType = 81;

void setUnitBox(double box[6]) {
    for (int axis = 0; axis < 3; ++axis) {
        box[2 * axis] = -0.5;
        box[2 * axis + 1] = 0.5;
    }
}

// "<name>_<address>", the address in at least eight lowercase hexadecimal
// digits. Sized from the formatted length, so any name fits.
std::string ownChannelName(const char *name, const void *self) {
    const char *base = name ? name : "";
    const auto address = reinterpret_cast<std::uintptr_t>(self);
    // The first call only measures: it returns the length without the terminator, or a negative
    // value on failure. A null name and address 0x1a2b give "_00001a2b", so needed is 9.
    const int needed = std::snprintf(nullptr, 0, "%s_%08" PRIxPTR, base, address);
    if (needed < 0)
        return std::string(base);
    std::string out(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(&out[0], out.size(), "%s_%08" PRIxPTR, base, address);
    out.resize(static_cast<size_t>(needed));
    return out;
}

bool sameName(const char *a, const char *b) {
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

struct BoxScan {
    LWMeshInfoID mesh;
    const char *surfaceName;
    double *box;
};

int extendBoxByPolygon(void *data, LWPolID polygon) noexcept {
    const BoxScan &scan = *static_cast<const BoxScan *>(data);
    LWMeshInfoID mesh = scan.mesh;
    // Polygons carry their surface as a name, so the match is by text. The caller has already
    // skipped objects that do not use the surface, which keeps out a surface of the same name
    // elsewhere.
    if (!sameName(mesh->polTag(mesh, polygon, LWPOLTAG_SURF), scan.surfaceName))
        return 0;
    const int size = mesh->polSize(mesh, polygon);
    for (int i = 0; i < size; ++i) {
        LWFVector p = {0.0f, 0.0f, 0.0f};
        mesh->pntBasePos(mesh, mesh->polVertex(mesh, polygon, i), p);
        for (int axis = 0; axis < 3; ++axis) {
            const double c = static_cast<double>(p[axis]);
            // Two separate tests, not an else branch: the box starts inverted, so the first point
            // has to set both bounds. With x values 5 and then 2, the first gives 5 to 5 and the
            // second 2 to 5.
            if (c < scan.box[2 * axis])
                scan.box[2 * axis] = c;
            if (c > scan.box[2 * axis + 1])
                scan.box[2 * axis + 1] = c;
        }
    }
    return 0; // keep scanning
}

} // namespace

TexturedParam::TexturedParam(const char *name, int paramType_, int textureType_,
                             LWChanGroupID channelGroup_, const char *pluginName,
                             LWSurfaceID surface_)
    : paramType(paramType_), textureType(textureType_), channelGroup(channelGroup_),
      surface(surface_), vparam(nullptr) {
    acquireParamServices();
    const LWVParmFuncs *vp = get(paramServices.vparmFuncs);
    if (!vp)
        return; // a host without variant parameters: the parameter stays empty
    vparam = vp->create(paramType, textureType);
    if (!vparam)
        return; // nothing to set up; the owner sees the null handle

    const LWTxtrContextID context =
        textureType == LWVPDT_NOTXTR ? nullptr : gradientTextureContext();

    if (paramType == kOwnGroupParamType) {
        const std::string channelName = ownChannelName(name, this);
        const LWEnvelopeFuncs *env = get(paramServices.envelopeFuncs);
        // The group belongs to the host from here on; it is not kept.
        LWChanGroupID group =
            env && env->createGroup ? env->createGroup(channelGroup, channelName.c_str()) : nullptr;
        // The fields are already set here, so an event arriving during setup finds the surface and
        // channel group through userData.
        vp->setup(vparam, channelName.c_str(), group, context, &TexturedParam::paramEvent,
                  pluginName, this);
    } else {
        vp->setup(vparam, name, channelGroup, context, &TexturedParam::paramEvent, pluginName,
                  this);
    }

    double zero[3] = {0.0, 0.0, 0.0};
    vp->setVal(vparam, zero);
}

TexturedParam::~TexturedParam() {
    const LWVParmFuncs *vp = get(paramServices.vparmFuncs);
    if (vp && vparam)
        vp->destroy(vparam);
}

void TexturedParam::forwardNewTime(double time, int frame) {
    const LWVParmFuncs *vp = get(paramServices.vparmFuncs);
    const LWTextureFuncs *tf = get(paramServices.textureFuncs);
    if (!vp || !vparam || !tf)
        return;
    // The texture is asked for anew on each call, since the user may add or remove it in between;
    // null means there is none to forward to.
    if (LWTextureID texture = vp->getTex(vparam))
        tf->newtime(texture, time, frame);
}

void TexturedParam::forwardCleanup() {
    const LWVParmFuncs *vp = get(paramServices.vparmFuncs);
    const LWTextureFuncs *tf = get(paramServices.textureFuncs);
    if (!vp || !vparam || !tf)
        return;
    if (LWTextureID texture = vp->getTex(vparam))
        tf->cleanup(texture);
}

int TexturedParam::paramEvent(LWVParmID vparam, void *userData, int event,
                              void *eventData) noexcept {
    const auto *self = static_cast<const TexturedParam *>(userData);
    if (!self)
        return 1;
    try {
        if (event == LWVPEC_SIZE) {
            auto *box = static_cast<double *>(eventData);
            if (!box)
                return 1;
            // The result can be ignored: when no polygon is found, surfaceBoundingBox has already
            // written the unit box.
            if (self->surface)
                surfaceBoundingBox(self->surface, box);
            else
                setUnitBox(box);
        } else if (event == LWVPEC_TLAYER_NEW) {
            const LWVParmFuncs *vp = get(paramServices.vparmFuncs);
            const LWTextureFuncs *tf = get(paramServices.textureFuncs);
            // New texture layers take the group given to the constructor, even for a type 81
            // parameter, whose own channel is set up in the separate group created under it.
            if (self->channelGroup && vp && tf)
                if (LWTextureID texture = vp->getTex(vparam))
                    tf->setEnvGroup(texture, self->channelGroup);
        }
    } catch (...) {
        // Nothing to report: the host takes every answer as handled.
    }
    return 1;
}

LWChanGroupID createPluginChannelGroup(const char *name, LWSurfaceID surface) {
    acquireHostServices();
    const LWEnvelopeFuncs *env = get(hostServices.envelopeFuncs);
    if (!env)
        return nullptr;
    // A null parent puts the group at the top level; this also happens when a surface is given but
    // the surface service is missing.
    LWChanGroupID parent = nullptr;
    if (surface)
        if (const LWSurfaceFuncs *sf = get(hostServices.surfaceFuncs))
            parent = sf->chanGrp(surface);
    return env->createGroup(parent, name);
}

bool surfaceBoundingBox(LWSurfaceID surface, double box[6]) {
    acquireHostServices();
    for (int axis = 0; axis < 3; ++axis) {
        box[2 * axis] = 1e16;
        box[2 * axis + 1] = -1e16;
    }
    const LWSceneObjects *so = get(hostServices.sceneObjects);
    const LWSurfaceFuncs *sf = get(hostServices.surfaceFuncs);
    if (so && sf) {
        const char *surfaceName = sf->name(surface);
        const int objects = so->numObjects();
        for (int obj = 0; obj < objects; ++obj) {
            if (!objectHasSurface(so->userName(obj), surface))
                continue;
            const int layers = so->maxLayers(obj);
            for (int layer = 0; layer < layers; ++layer) {
                if (!so->layerExists(obj, layer))
                    continue;
                const MeshInfoHold hold(so->layerMesh(obj, layer));
                const LWMeshInfoID mesh = hold.get();
                if (!mesh)
                    continue;
                BoxScan scan{mesh, surfaceName, box};
                mesh->scanPolys(mesh, &extendBoxByPolygon, &scan);
            }
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        // An axis still inverted means no point reached it: 1e16 <= -1e16 is false, and the whole
        // box is replaced, not just that axis. A flat surface passes, because equal bounds count
        // as valid.
        if (!(box[2 * axis] <= box[2 * axis + 1])) {
            setUnitBox(box);
            return false;
        }
    }
    return true;
}

// Compares handles, not names, by walking the null-terminated list the host gives for the object;
// a missing name, service or list counts as not having the surface.
bool objectHasSurface(const char *objectName, LWSurfaceID surface) {
    acquireHostServices();
    const LWSurfaceFuncs *sf = get(hostServices.surfaceFuncs);
    if (!objectName || !sf)
        return false;
    const LWSurfaceID *list = sf->byObject(objectName);
    if (!list)
        return false;
    for (; *list; ++list)
        if (*list == surface)
            return true;
    return false;
}

} // namespace ondle
