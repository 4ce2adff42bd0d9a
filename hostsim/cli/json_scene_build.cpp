/*
 * Builds a live scene out of parsed scene settings and creates its shader instances through the
 * loaded module. buildScene goes from camera and lights to images, objects, surfaces and at last
 * shaders, because later steps look up by name what earlier ones added. Keyed values are bound to
 * numbers inside the scene as each item is made, and one pose at the end sets them for the
 * starting time. A setting that cannot be carried out throws a SceneFileError that names its place
 * in the file. The functions after buildScene work on its result: they pose another frame or
 * search the shaders' parameters for gradient inputs.
 */
#include "hostsim/cli/json_scene_build.h"

#include <cmath>
#include <set>

#include "host/handler.h"
#include "host/module.h"
#include "hostsim/base/file_paths.h"
#include "hostsim/cli/module_loader.h"
#include "hostsim/io/block_io.h"
#include "hostsim/io/image_file.h"
#include "hostsim/io/obj_loader.h"
#include "hostsim/scene/deformers.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/scene/texture.h"
#include "hostsim/scene/texture_building.h"
#include "hostsim/scene/vparam.h"
#include "hostsim/services/host.h"
#include "hostsim/services/host_records.h"
#include "hostsim/services/panels.h"

namespace hostsim {

namespace {

// Radians in one degree: 90 * kDegrees is about 1.5708.
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// Being noreturn, it can end a path of a function that returns a value, as in loadMesh. The
// message reads as file, place and problem, with a place such as objects[0].mesh.
[[noreturn]] void fail(const SceneSettings &parsed, const std::string &where,
                       const std::string &what) {
    throw SceneFileError(parsed.file + ": " + where + ": " + what);
}

// Compares point counts and each polygon's vertex list in order, so the same faces listed in
// another order, or started at another corner, count as different. Positions and surface names
// play no part.
bool sameTopology(const Mesh &a, const Mesh &b) {
    if (a.basePositions.size() != b.basePositions.size() || a.polygons.size() != b.polygons.size())
        return false;
    // The sizes are known to be equal here, so one index serves both meshes.
    for (size_t i = 0; i < a.polygons.size(); ++i)
        if (a.polygons[i].vertices != b.polygons[i].vertices)
            return false;
    return true;
}

// Whatever the loader throws is thrown again as a scene file error, so the user sees which setting
// named the mesh.
Mesh loadMesh(const SceneSettings &parsed, const std::string &where, const std::string &path) {
    try {
        return loadObjMesh(path);
    } catch (const std::exception &e) {
        fail(parsed, where, e.what());
    }
}

// A host curve of keys given in frames, for times in seconds.
std::unique_ptr<Envelope> curveOf(const FrameKeys &keys, double fps) {
    auto curve = std::make_unique<Envelope>();
    // With 24 frames per second, a key at frame 48 lands at 2.0 seconds.
    for (const FrameKey &k : keys)
        curve->addKey(k.frame / fps, k.value);
    return curve;
}

// Binds every animated component of an item's vector to the model's number.
void animateVector(SceneAnimation &animation, Vec3 &target, const FrameKeys3 &keys, double fps) {
    // A component without keys is not bound and keeps the constant the caller has already stored.
    // The binding takes the component's address, so the item must stay where it is for as long as
    // the animation is posed.
    for (size_t c = 0; c < 3; ++c)
        if (!keys[c].empty())
            animation.animate(&target[c], curveOf(keys[c], fps));
}

// The panel control a mode name selects: the one whose choices offer it.
unsigned long modeControl(const Panel &panel, const std::string &mode, std::string &offered) {
    // Names are added to the offered list until one matches, so the list is complete only when
    // nothing does, which is when the caller quotes it in its error.
    for (const auto &entry : panel.choices) {
        for (const std::string &name : entry.second) {
            offered += (offered.empty() ? "\"" : ", \"") + name + "\"";
            if (name == mode)
                return entry.first;
        }
    }
    // 0 stands for no match, and the caller tests for it before it sets a choice.
    return 0;
}

// The parameter that the panel's percentage control edits.
LWVParmID percentParam(const Panel &panel) {
    // Null when the panel has no get function or no control of this class; otherwise the first
    // such control decides, and its value is itself the parameter's id.
    if (!panel.get)
        return nullptr;
    for (const PanelControl &c : panel.controls)
        if (c.controlClass == "percent-env")
            return static_cast<LWVParmID>(panel.get(panel.instance, c.id));
    return nullptr;
}

// Adds the layers in the order of the file. The caller has made sure that vparam is not null
// whenever there is a layer to add.
void addLayers(const SceneSettings &parsed, const ShaderSettings &shader, Scene &scene,
               LWVParmID vparam, const std::map<std::string, Image *> &images) {
    for (size_t i = 0; i < shader.layers.size(); ++i) {
        const LayerSettings &l = shader.layers[i];
        const std::string where = shader.where + ".layers[" + std::to_string(i) + "]";
        TextureLayer *layer = nullptr;
        // A type that is neither image nor constant is built as a gradient. The projection, space
        // and green settings work likewise: one spelling is tested, and any other text, even none,
        // gives the alternative.
        if (l.type == "image") {
            ImageLayerOptions o;
            o.projection = l.projection == "uv" ? kProjectionUV : kProjectionPlanar;
            o.axis = l.axis;
            o.uvMap = l.uvMap;
            o.tangentSpace = l.space == "tangent";
            o.green = l.green == "-y" ? GreenAxis::Down : GreenAxis::Up;
            o.position = l.position;
            o.size = l.size;
            o.opacity = l.opacity;
            // The image must already be in the map under this name, because at throws for an
            // unknown one.
            layer = addImageLayer(scene, vparam, images.at(l.image), o);
        } else if (l.type == "constant") {
            layer = addConstantLayer(scene, vparam, l.color, l.opacity);
        } else {
            // Each key becomes a position and four numbers, the colour's three and then its alpha.
            std::vector<GradientKey> keys;
            for (const GradientKeySettings &k : l.keys)
                keys.push_back({k.value, {k.color[0], k.color[1], k.color[2], k.alpha}});
            // A null result is reported as an unknown input name, and it has to be tested before
            // the opacity is written through the pointer.
            layer = addGradientLayer(scene, vparam, l.input, keys);
            if (!layer)
                fail(parsed, where + ".input", "no gradient input is named \"" + l.input + "\"");
            layer->opacity = l.opacity;
        }
        // Serves the image and constant layers; a gradient that failed has already thrown.
        if (!layer)
            fail(parsed, where, "the layer cannot be added to the shader's parameter");
    }
}

// Creates one shader instance on the surface, then finds its panel and through that its percentage
// parameter. The instance is then filled either from saved data or from the mode, percentage and
// layers, never from both.
BuiltShader
addShaderFromSettings(const SceneSettings &parsed, const ShaderSettings &s, Surface &surface,
                      Scene &scene, const LoadedModule &module,
                      std::map<std::string, std::shared_ptr<const ShaderHandlerRecord>> &handlers,
                      const std::map<std::string, Image *> &images) {
    if (!module.find(LWSHADER_HCLASS, s.server))
        fail(parsed, s.where + ".server", "the module offers no shader \"" + s.server + "\"");
    // The first use of a server inserts a null entry, which the reference lets the code below fill
    // in. Later shaders of the same server share that record, so the module's handler is activated
    // once for them all.
    auto &handler = handlers[s.server];
    if (!handler) {
        try {
            handler = activateShaderHandler(module, s.server);
        } catch (const std::exception &e) {
            fail(parsed, s.where + ".server", e.what());
        }
    }
    BuiltShader built;
    built.surface = &surface;
    std::string error;
    built.slot = addShader(surface, handler, &error);
    if (!built.slot)
        fail(parsed, s.where,
             "the shader could not be created" + (error.empty() ? "" : ": " + error));

    Panel *panel = nullptr;
    // The interface is optional. Without one, or if its activation fails, panel and vparam stay
    // null, which matters only when a setting below needs them.
    if (module.find(LWSHADER_ICLASS, s.server)) {
        LWInterface iface{};
        iface.inst = built.slot->instance;
        if (module.activate(LWSHADER_ICLASS, s.server, LWINTERFACE_VERSION, Host::global(),
                            &iface) == AFUNC_OK) {
            built.panel = iface.panel;
            panel = panelRegistry().find(iface.panel);
        }
    }
    if (panel)
        built.vparam = percentParam(*panel);

    if (s.data) {
        // The instance's own saved data stands in for the settings.
        BlockReader reader(LWIO_SCENE, *s.data);
        reader.allowUnread(imageRecordBlock());
        // A non-null result is the shader's own error text and ends the build. Damage that the
        // reader noticed is only recorded in dataProblem, so the caller can choose between a
        // warning and a failure.
        if (const LWError error = built.slot->load(reader.state()))
            fail(parsed, s.where + ".data", error);
        if (const auto problem = reader.problem())
            built.dataProblem = parsed.file + ": " + s.where +
                                ".data: the saved data of shader \"" + s.server +
                                "\" on surface \"" + surface.name + "\" of object \"" +
                                surface.objectName + "\" holds " + describe(*problem);
        // Leaves before the mode, percentage and layers, which therefore have no effect beside
        // saved data.
        return built;
    }
    if (s.mode) {
        std::string offered;
        // Without a panel the id is 0, and the test of id comes first, so the null panel is never
        // dereferenced. The offered list is then empty too, which selects the message about a
        // panel without modes.
        const unsigned long id = panel ? modeControl(*panel, *s.mode, offered) : 0;
        if (!id || setChoice(*panel, id, *s.mode) < 0)
            fail(parsed, s.where + ".mode",
                 "the shader has no mode \"" + *s.mode + "\"" +
                     (offered.empty() ? std::string(" (its panel offers no modes)")
                                      : " (it offers " + offered + ")"));
    }
    // Checked before the percentage and the layers are applied, since both are written to this
    // parameter.
    if ((s.percentage || !s.layers.empty()) && !built.vparam)
        fail(parsed, s.where, "the shader's panel has no percentage parameter to set");
    if (s.percentage) {
        // A setting of 50 becomes 0.5, given to all three components alike.
        const double v = *s.percentage / 100.0;
        if (!setParamValue(scene, built.vparam, {v, v, v}))
            fail(parsed, s.where + ".percentage", "the parameter does not take the value");
    }
    if (!s.percentageKeys.empty()) {
        // An animated percentage is the parameter's envelope, which the
        // shader reads at the time its newTime gave.
        std::vector<std::pair<double, double>> keys;
        // At 24 frames per second, a key of 50 percent at frame 12 becomes the pair 0.5 seconds
        // and 0.5.
        for (const FrameKey &k : s.percentageKeys)
            keys.emplace_back(k.frame / parsed.fps, k.value / 100.0);
        if (!setParamEnvelopeKeys(scene, built.vparam, 0, keys))
            fail(parsed, s.where + ".percentage", "the parameter takes no envelope");
    }
    addLayers(parsed, s, scene, built.vparam, images);
    return built;
}

} // namespace

// Fills the host's scene and returns what must outlive the build: the bindings of keyed values,
// the frame rate and the shaders. Each item gets its constants first and its key bindings after,
// so a value without keys keeps its constant.
BuiltScene buildScene(const SceneSettings &parsed, Host &host, const LoadedModule &module) {
    Scene &scene = host.scene();
    scene.ambientColor = parsed.ambientColor;
    scene.ambientIntensity = parsed.ambientIntensity;
    scene.time = parsed.time;
    scene.frame = parsed.frame;
    scene.framesPerSecond = parsed.fps;
    BuiltScene built;
    built.fps = parsed.fps;
    SceneAnimation &animation = built.animation;

    Camera &camera = scene.addCamera("Camera");
    camera.motion.position = parsed.camera.position;
    camera.motion.rotation = parsed.camera.rotation;
    camera.fovYDegrees = parsed.camera.fov;
    animateVector(animation, camera.motion.position, parsed.camera.positionKeys, parsed.fps);
    animateVector(animation, camera.motion.rotation, parsed.camera.rotationKeys, parsed.fps);

    for (const LightSettings &l : parsed.lights) {
        Light &light = scene.addLight(l.name, l.type);
        light.color = l.color;
        light.intensity = l.intensity;
        light.motion.position = l.position;
        light.motion.rotation = l.rotation;
        light.shadows = l.shadows;
        if (!l.intensityKeys.empty())
            animation.animate(&light.intensity, curveOf(l.intensityKeys, parsed.fps));
        animateVector(animation, light.motion.position, l.positionKeys, parsed.fps);
        animateVector(animation, light.motion.rotation, l.rotationKeys, parsed.fps);
    }

    std::map<std::string, Image *> images;
    scene.params->setSceneFolder(imageFilePath(folderOf(parsed.file)));
    // The index serves the error message alone; layers find an image by name. If two entries share
    // a name, the later one replaces the earlier in the map.
    for (size_t i = 0; i < parsed.images.size(); ++i) {
        std::string why;
        Image *img = loadImageFile(scene, parsed.images[i].file, &why);
        // The loader's reason completes the sentence after "it", so it has to be worded as a
        // predicate.
        if (!img)
            fail(parsed, "images[" + std::to_string(i) + "].file",
                 "cannot read the image " + parsed.images[i].file + ": it " + why);
        images[parsed.images[i].name] = img;
    }

    for (size_t i = 0; i < parsed.objects.size(); ++i) {
        const ObjectSettings &o = parsed.objects[i];
        const std::string where = "objects[" + std::to_string(i) + "]";
        Object &object = scene.addObject(o.name);
        object.normals = parsed.normals;
        object.motion.position = o.position;
        object.motion.rotation = o.rotation;
        object.motion.scale = o.scale;
        animateVector(animation, object.motion.position, o.positionKeys, parsed.fps);
        animateVector(animation, object.motion.rotation, o.rotationKeys, parsed.fps);
        animateVector(animation, object.motion.scale, o.scaleKeys, parsed.fps);
        // Replaces the mesh of the object's first layer; at throws if the new object has no layer.
        object.layers.at(0) = loadMesh(parsed, where + ".mesh", o.mesh);
        Mesh &mesh = object.mesh();
        // The deformed shape comes either from a second OBJ or from a deformer function applied to
        // the mesh just loaded. If both are given, the OBJ wins.
        if (o.deformed && !o.deformed->mesh.empty()) {
            const Mesh pose = loadMesh(parsed, where + ".deformed.mesh", o.deformed->mesh);
            // The pose's points replace the deformed positions by index, which makes sense only if
            // both files number their points and polygons alike.
            if (!sameTopology(mesh, pose))
                fail(parsed, where + ".deformed.mesh",
                     o.deformed->mesh + " has another topology than " + o.mesh + " (" +
                         std::to_string(pose.basePositions.size()) + " points and " +
                         std::to_string(pose.polygons.size()) + " polygons against " +
                         std::to_string(mesh.basePositions.size()) + " and " +
                         std::to_string(mesh.polygons.size()) + ")");
            mesh.otherPositions = pose.basePositions;
        } else if (o.deformed) {
            // Any name other than "bend" selects twist.
            const Deformer deformer = o.deformed->deformer == "bend" ? bend : twist;
            deformer(mesh, o.deformed->angle * kDegrees);
            if (!o.deformed->angleKeys.empty())
                animation.animateDeformation(object, deformer,
                                             curveOf(o.deformed->angleKeys, parsed.fps));
        }
    }

    // Shared by all surfaces, so shaders of one server use a single handler record across the
    // whole scene.
    std::map<std::string, std::shared_ptr<const ShaderHandlerRecord>> handlers;
    for (size_t i = 0; i < parsed.surfaces.size(); ++i) {
        const SurfaceSettings &s = parsed.surfaces[i];
        const Object *object = scene.objectByName(s.object);
        // A surface that no polygon carries could never show, so a misspelt name is reported here
        // rather than silently ignored.
        bool used = false;
        for (const Polygon &p : object->mesh().polygons)
            used = used || p.surface == s.name;
        if (!used)
            fail(parsed, "surfaces[" + std::to_string(i) + "].name",
                 "object \"" + s.object + "\" has no polygons of surface \"" + s.name + "\"");
        Surface &surface = scene.addSurface(s.name, s.object);
        surface.color = s.color;
        surface.diffuse = s.diffuse;
        surface.specular = s.specular;
        surface.glossiness = s.glossiness;
        // The file gives degrees, the surface holds radians. Without the setting, the surface
        // keeps the angle that addSurface gave it.
        if (s.smoothingAngle)
            surface.smoothingAngle = *s.smoothingAngle * kDegrees;
    }
    // Every other surface tag gets the host's default surface.
    for (const auto &object : scene.objects) {
        // The set reduces the many polygons of a surface to one lookup per tag. Tags the file
        // described are found by surfaceByName and left as they are.
        std::set<std::string> tags;
        for (const Polygon &p : object->mesh().polygons)
            tags.insert(p.surface);
        for (const std::string &tag : tags)
            if (!scene.surfaceByName(tag, object->name))
                scene.addSurface(tag, object->name);
    }
    // A second pass, so that every surface exists before the first shader is created. The lookup
    // needs no null test, because the first pass added this same pair of names.
    for (const SurfaceSettings &s : parsed.surfaces) {
        Surface &surface = *scene.surfaceByName(s.name, s.object);
        for (const ShaderSettings &sh : s.shaders)
            built.shaders.push_back(
                addShaderFromSettings(parsed, sh, surface, scene, module, handlers, images));
    }
    // Has to come last, once all keys are bound: it replaces the constants of animated values with
    // their values at the starting time.
    animation.poseAt(scene, scene.time, scene.frame);
    return built;
}

// Frame 48 at 24 frames per second is posed at 2 seconds, by the same division that curveOf uses
// for the keys.
void poseAtFrame(const BuiltScene &built, Scene &scene, int frame) {
    built.animation.poseAt(scene, frame / built.fps, frame);
}

// Shaders whose parameters share a context contribute its names once. Two different contexts may
// still bring the same name twice.
std::vector<std::string> gradientInputNames(const BuiltScene &built, Scene &scene) {
    std::vector<std::string> names;
    std::set<const TextureContext *> seen;
    for (const BuiltShader &b : built.shaders) {
        const VParam *vp = b.vparam ? findVParam(scene, b.vparam) : nullptr;
        // The null tests come first, so only a real context enters the set; a failed insert means
        // that its names are already listed.
        if (!vp || !vp->context || !seen.insert(vp->context).second)
            continue;
        for (const auto &input : vp->context->inputs)
            names.push_back(input->name);
    }
    return names;
}

// Searches the shaders in the order they were built, and the first input of that name wins. An
// unknown name throws a plain runtime_error that lists the names there are.
GradientInput findGradientInput(const BuiltScene &built, Scene &scene, const std::string &name) {
    for (const BuiltShader &b : built.shaders) {
        const VParam *vp = b.vparam ? findVParam(scene, b.vparam) : nullptr;
        if (!vp || !vp->context)
            continue;
        const auto &inputs = vp->context->inputs;
        for (size_t i = 0; i < inputs.size(); ++i)
            if (inputs[i]->name == name) {
                GradientInput in;
                in.funcs = vp->context->funcs;
                in.desc = inputs[i]->desc;
                // Input numbers start at 1, so the input at index 0 gets number 1.
                in.number = static_cast<int>(i) + 1;
                // Taken from the parameter's texture, and null while the parameter has none.
                in.userData = vp->texture ? vp->texture->userData : nullptr;
                return in;
            }
    }
    // Reached only when no shader had the name, so the list is gathered for the error alone.
    const std::vector<std::string> names = gradientInputNames(built, scene);
    std::string list;
    for (const std::string &n : names)
        list += (list.empty() ? "\"" : ", \"") + n + "\"";
    throw std::runtime_error("no gradient input is named \"" + name + "\"" +
                             (list.empty() ? std::string(" (the scene's shaders offer none)")
                                           : " (there are " + list + ")"));
}

// Only hands out the four functions as a table; no shader is run here.
ShaderCalls moduleShaderCalls() {
    ShaderCalls calls;
    calls.init = initShaders;
    calls.newTime = newTimeShaders;
    calls.evaluate = evaluateShaders;
    calls.cleanup = cleanupShaders;
    return calls;
}

} // namespace hostsim
