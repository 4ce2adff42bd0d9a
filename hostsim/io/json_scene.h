// JSON scene files of ondle-render (docs/scene-format.md): the camera,
// lights, ambient light, images, objects with their placement and deformed
// pose, and surfaces with their shaders and settings.
//
// Reading is in two steps. parseSceneFile checks the whole file and gives a
// plain description (SceneSettings) with every path resolved against the file's
// folder; buildScene (json_scene_build.h) turns it into a scene with live
// shader instances. Every mistake is a SceneFileError whose message names the
// file, and for syntax errors the line and column, and for others the place
// in the document ("objects[1].scale").
#ifndef HOSTSIM_IO_JSON_SCENE_H
#define HOSTSIM_IO_JSON_SCENE_H

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/base/failure.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

class SceneFileError : public Failure {
public:
    explicit SceneFileError(const std::string &message) : Failure(FailureKind::BadInput, message) {}
};

// One key of an animated number: its value at a frame. A number given as
// keys is held flat before the first and after the last key and is linear
// between them; the plain field beside the keys holds the first key's value.
struct FrameKey {
    double frame = 0.0;
    double value = 0.0;
};
using FrameKeys = std::vector<FrameKey>; // in increasing frame order; empty: not animated
using FrameKeys3 = std::array<FrameKeys, 3>;

struct CameraSettings {
    Vec3 position{0, 0, -5};
    Vec3 rotation{0, 0, 0}; // degrees: heading, pitch, bank
    double fov = 40.0;      // vertical, degrees
    int width = 640, height = 480;
    int samples = 0; // per pixel; 0: the render command's default
    FrameKeys3 positionKeys, rotationKeys;
};

struct LightSettings {
    std::string name;
    int type = 0; // LWLIGHT_DISTANT or LWLIGHT_POINT
    Vec3 color{1, 1, 1};
    double intensity = 1.0;
    Vec3 position{0, 0, 0};
    Vec3 rotation{0, 0, 0};
    bool shadows = true;
    FrameKeys intensityKeys;
    FrameKeys3 positionKeys, rotationKeys;
};

struct ImageSettings {
    std::string name;
    std::string file; // resolved
};

struct DeformSettings {
    std::string mesh;     // an OBJ with the same topology (resolved), or
    std::string deformer; // "bend" or "twist"
    double angle = 0.0;   // degrees, for a deformer
    FrameKeys angleKeys;
};

struct ObjectSettings {
    std::string name;
    std::string mesh; // OBJ file, resolved
    Vec3 position{0, 0, 0};
    Vec3 rotation{0, 0, 0};
    Vec3 scale{1, 1, 1};
    FrameKeys3 positionKeys, rotationKeys, scaleKeys;
    std::optional<DeformSettings> deformed;
};

struct GradientKeySettings {
    double value = 0.0;
    Vec3 color{0, 0, 0};
    double alpha = 1.0;
};

struct LayerSettings {
    std::string type;              // "image", "constant" or "gradient"
    std::string image;             // image layers: the name of an entry of "images"
    std::string projection = "uv"; // "uv" or "planar"
    int axis = 2;
    std::string uvMap;
    std::string space = "object"; // UV image layers: "object" or "tangent" normals
    std::string green = "+y";     // a tangent-space map's green axis: "+y" or "-y"
    Vec3 position{0, 0, 0};
    Vec3 size{1, 1, 1};
    Vec3 color{1, 1, 1}; // constant layers
    std::string input;   // gradient layers: the input's name
    std::vector<GradientKeySettings> keys;
    double opacity = 1.0;
};

struct ShaderSettings {
    std::string server;
    std::optional<std::string> mode; // a name the shader's panel offers
    std::optional<double> percentage;
    FrameKeys percentageKeys; // set when the percentage is animated
    std::vector<LayerSettings> layers;
    std::string where; // "surfaces[0].shaders[1]", for messages while building
    // The instance's saved data (text block mode), in place of mode,
    // percentage and layers: what ondle-render --save writes.
    std::optional<std::string> data;
};

struct SurfaceSettings : SurfaceLook { // colour, diffuse, specular, glossiness
    std::string name;
    std::string object;
    std::optional<double> smoothingAngle; // degrees
    std::vector<ShaderSettings> shaders;
};

struct SceneSettings {
    std::string file; // the scene file, as given
    CameraSettings camera;
    Vec3 ambientColor{1, 1, 1};
    double ambientIntensity = 0.05;
    double fps = 24.0; // frames per second: frame f is at time f / fps
    double time = 0.0; // seconds; frame / fps unless the file gives it
    int frame = 0;
    NormalRule normals; // for every object's mesh
    std::vector<LightSettings> lights;
    std::vector<ImageSettings> images;
    std::vector<ObjectSettings> objects;
    std::vector<SurfaceSettings> surfaces;
};

// Reads and checks a scene file. Throws SceneFileError.
SceneSettings parseSceneFile(const std::string &path);
// The same for text in memory; `file` names it in messages and `folder`
// is where relative paths start.
SceneSettings parseSceneText(const std::string &text, const std::string &file,
                             const std::string &folder);

} // namespace hostsim

#endif
