// Turns a checked scene description into the stand-in host's scene: meshes
// loaded and placed, deformed poses made, surfaces set up, and every shader
// added to its surface through the module, its mode set through the panel
// that the module's interface builds and its percentage and texture through
// the host's own parameter functions, as a user of a real host would.
#ifndef HOSTSIM_CLI_JSON_SCENE_BUILD_H
#define HOSTSIM_CLI_JSON_SCENE_BUILD_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/types.h"
#include "hostsim/cli/shaders.h"
#include "hostsim/io/json_scene.h"
#include "hostsim/render/renderer.h"
#include "hostsim/scene/animation.h"

namespace hostsim {

class Host;
class LoadedModule;

struct BuiltShader {
    std::shared_ptr<ShaderSlot> slot;
    Surface *surface = nullptr;
    LWXPanelID panel = nullptr; // the interface's panel, null without one
    LWVParmID vparam = nullptr; // the parameter its percentage control edits, or null
    // What was wrong with the saved data it was loaded from, naming the file,
    // the surface, the shader and the byte; empty when the data was sound.
    // The plug-in falls back silently, so the host says it.
    std::string dataProblem;
};

struct BuiltScene {
    std::vector<BuiltShader> shaders;
    // The scene's keyed numbers other than the shaders' percentages, which
    // live in their parameters' envelopes. The scene is built posed at its
    // own time; posing it at a frame's time is poseAtFrame's work.
    SceneAnimation animation;
    double fps = 24.0;
};

// Poses the built scene at a frame: time frame / fps, every keyed number and
// animated deformation at that time.
void poseAtFrame(const BuiltScene &built, Scene &scene, int frame);

// Fills host.scene(), which should be empty. Throws SceneFileError naming
// the scene file and the place of what cannot be built (missing mesh or
// image, another topology, unknown server, mode or gradient input).
BuiltScene buildScene(const SceneSettings &parsed, Host &host, const LoadedModule &module);

// The gradient inputs that the built shaders' parameters offer, by name
// (from the texture contexts the plug-in registered), in order.
std::vector<std::string> gradientInputNames(const BuiltScene &built, Scene &scene);
// One of them, ready for the input pass; throws std::runtime_error listing
// the names there are when none has this name.
GradientInput findGradientInput(const BuiltScene &built, Scene &scene, const std::string &name);

// The calls that reach the shaders added by buildScene.
ShaderCalls moduleShaderCalls();

} // namespace hostsim

#endif
