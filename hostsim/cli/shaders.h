// Shader instances on surfaces, as a host keeps them.
//
// A host activates a module's "ShaderHandler" server once into a handler
// record (the callbacks the module filled in), creates one instance per
// surface that carries the shader, with the surface as the creation context,
// and calls the render notifications around every render:
//
//     initShaders(scene, mode);            // once per render
//     newTimeShaders(scene, frame, time);  // once per frame
//     evaluateShaders(surface, access);    // for every shaded spot, any thread
//     cleanupShaders(scene);               // once at the end of the render
//
// Lifetime rule: a ShaderSlot calls the module's destroy when it goes away,
// which reaches the host's parameter services. Remove the shaders
// (removeShaders) while the module is loaded and the Host with its scene is
// still current, i.e. before either goes out of scope.
#ifndef HOSTSIM_CLI_SHADERS_H
#define HOSTSIM_CLI_SHADERS_H

#include <memory>
#include <string>

#include "host/handler.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

class LoadedModule;

// The handler record of one activation, with the sub-records it points to.
// The callbacks point into the module: keep the module loaded while any
// record or instance made from it is alive.
struct ShaderHandlerRecord {
    LWInstanceFuncs inst{};
    LWItemFuncs item{};
    LWRenderFuncs rend{};
    LWShaderHandler handler{};
    std::string serverName;

    ShaderHandlerRecord();
    ShaderHandlerRecord(const ShaderHandlerRecord &) = delete;
    ShaderHandlerRecord &operator=(const ShaderHandlerRecord &) = delete;
};

// Activates the module's "ShaderHandler" server `serverName` with version 4
// and the given global-service function (the current Host's by default).
// Throws ModuleError when there is no such server or the activation fails.
std::shared_ptr<const ShaderHandlerRecord>
activateShaderHandler(const LoadedModule &module, const std::string &serverName = "Ondle_NormalMap",
                      GlobalFunc *global = nullptr);

// One instance of a shader on a surface. Destroying the slot destroys the
// instance through the module's destroy.
struct ShaderSlot {
    std::shared_ptr<const ShaderHandlerRecord> handler;
    LWInstance instance = nullptr;
    Surface *surface = nullptr;

    ShaderSlot(std::shared_ptr<const ShaderHandlerRecord> h, LWInstance i, Surface *s)
        : handler(std::move(h)), instance(i), surface(s) {}
    ~ShaderSlot();
    ShaderSlot(const ShaderSlot &) = delete;
    ShaderSlot &operator=(const ShaderSlot &) = delete;

    // Thin calls of the module's callbacks; a missing callback does nothing
    // (and descln gives "", flags 0).
    std::string description() const;
    unsigned int flags() const;
    LWError copyFrom(const ShaderSlot &from); // the module's copy(this, from)
    LWError load(const LWLoadState *state);
    LWError save(const LWSaveState *state) const;
    LWError init(int renderMode);
    LWError newTime(LWFrame frame, LWTime time);
    void evaluate(LWShaderAccess &access) const; // safe from several threads
    void cleanup();
};

// Creates an instance with the surface as context and appends it to
// surface.shaders. Returns null (and adds nothing) when create gives null;
// `error` receives create's error text, if any.
std::shared_ptr<ShaderSlot> addShader(Surface &surface,
                                      std::shared_ptr<const ShaderHandlerRecord> handler,
                                      std::string *error = nullptr);

// Destroys every shader instance of every surface of the scene.
void removeShaders(Scene &scene);

// The render notifications over every shader of every surface, in surface
// order. init and newTime stop at the first error and return its text
// (empty when none).
std::string initShaders(Scene &scene, int renderMode);
std::string newTimeShaders(Scene &scene, LWFrame frame, LWTime time);
void cleanupShaders(Scene &scene);

// Runs the surface's shaders in order on one spot. Safe from several threads.
void evaluateShaders(const Surface &surface, LWShaderAccess &access);

} // namespace hostsim

#endif
