/*
 * Runs a module's shader callbacks on behalf of the scene's surfaces. activateShaderHandler has
 * the module fill a record, addShader creates an instance from it and hangs the slot on a surface,
 * and the scene-wide functions walk surfaces and slots in list order. The slots share ownership of
 * the record. initShaders and newTimeShaders freeze the meshes before their callbacks, and
 * cleanupShaders thaws them.
 */
#include "hostsim/cli/shaders.h"

#include "host/module.h"
#include "hostsim/cli/module_loader.h"
#include "hostsim/services/frozen_mesh.h"
#include "hostsim/services/host.h"

namespace hostsim {

// The module reaches the sub-records through these pointers, which lead to this object's own
// members; a copy would still point into the first record.
ShaderHandlerRecord::ShaderHandlerRecord() {
    handler.inst = &inst;
    handler.item = &item;
    handler.rend = &rend;
}

std::shared_ptr<const ShaderHandlerRecord> activateShaderHandler(const LoadedModule &module,
                                                                 const std::string &serverName,
                                                                 GlobalFunc *global) {
    auto record = std::make_shared<ShaderHandlerRecord>();
    record->serverName = serverName;
    // The handler record is filled in place. On any code but AFUNC_OK the record is dropped with
    // the throw.
    const int result = module.activate(LWSHADER_HCLASS, serverName, LWSHADER_VERSION,
                                       global ? global : Host::global(), &record->handler);
    if (result != AFUNC_OK)
        throw ModuleError(module.path() + ": activation of ShaderHandler \"" + serverName +
                          "\" failed with code " + std::to_string(result));
    return record;
}

// The body runs before the members go, so the destroy callback is still there even when this slot
// holds the last reference to the record.
ShaderSlot::~ShaderSlot() {
    if (instance && handler && handler->inst.destroy)
        handler->inst.destroy(instance);
}

std::string ShaderSlot::description() const {
    // A std::string can't be built from null, so a null text becomes the empty string too.
    const char *text = handler->inst.descln ? handler->inst.descln(instance) : nullptr;
    return text ? text : "";
}

unsigned int ShaderSlot::flags() const {
    return handler->handler.flags ? handler->handler.flags(instance) : 0u;
}

LWError ShaderSlot::copyFrom(const ShaderSlot &from) {
    return handler->inst.copy ? handler->inst.copy(instance, from.instance) : nullptr;
}

LWError ShaderSlot::load(const LWLoadState *state) {
    return handler->inst.load ? handler->inst.load(instance, state) : nullptr;
}

LWError ShaderSlot::save(const LWSaveState *state) const {
    return handler->inst.save ? handler->inst.save(instance, state) : nullptr;
}

LWError ShaderSlot::init(int renderMode) {
    return handler->rend.init ? handler->rend.init(instance, renderMode) : nullptr;
}

LWError ShaderSlot::newTime(LWFrame frame, LWTime time) {
    return handler->rend.newTime ? handler->rend.newTime(instance, frame, time) : nullptr;
}

void ShaderSlot::evaluate(LWShaderAccess &access) const {
    if (handler->handler.evaluate)
        handler->handler.evaluate(instance, &access);
}

void ShaderSlot::cleanup() {
    if (handler->rend.cleanup)
        handler->rend.cleanup(instance);
}

std::shared_ptr<ShaderSlot> addShader(Surface &surface,
                                      std::shared_ptr<const ShaderHandlerRecord> handler,
                                      std::string *error) {
    // With no handler or no create callback, `error` is left untouched.
    if (!handler || !handler->inst.create)
        return nullptr;
    LWError text = nullptr;
    LWInstance instance = handler->inst.create(handler->inst.priv, surface.id(), &text);
    // Written on success too, so text from an earlier call doesn't linger.
    if (error)
        *error = text ? text : "";
    if (!instance)
        return nullptr;
    // `handler` is empty after this move, so create had to be called first.
    auto slot = std::make_shared<ShaderSlot>(std::move(handler), instance, &surface);
    surface.shaders.push_back(slot);
    return slot;
}

void removeShaders(Scene &scene) {
    // A slot that somebody else still holds a pointer to lives on, with its instance, until that
    // pointer goes.
    for (auto &surface : scene.surfaces)
        surface->shaders.clear();
}

// After an error the later shaders stay uninitialised, and the thaw is left to cleanupShaders.
std::string initShaders(Scene &scene, int renderMode) {
    freezeSceneMeshes(scene);
    for (auto &surface : scene.surfaces)
        for (auto &slot : surface->shaders)
            if (LWError e = slot->init(renderMode))
                return e;
    return {};
}

std::string newTimeShaders(Scene &scene, LWFrame frame, LWTime time) {
    freezeSceneMeshes(scene);
    for (auto &surface : scene.surfaces)
        for (auto &slot : surface->shaders)
            if (LWError e = slot->newTime(frame, time))
                return e;
    return {};
}

// Visits the slots that an init error left unreached as well.
void cleanupShaders(Scene &scene) {
    thawSceneMeshes(scene);
    for (auto &surface : scene.surfaces)
        for (auto &slot : surface->shaders)
            slot->cleanup();
}

void evaluateShaders(const Surface &surface, LWShaderAccess &access) {
    for (const auto &slot : surface.shaders)
        slot->evaluate(access);
}

} // namespace hostsim
