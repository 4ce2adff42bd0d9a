#include "hostsim/cli/map_kinds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "hostsim/render/world_box.h"
#include "hostsim/scene/vec_math.h"

namespace hostsim {

namespace {

// The box around the object's points in the world, as the scene places it.
struct WorldBox {
    Vec3 low{0, 0, 0}, high{0, 0, 0};
};

WorldBox worldBox(const Object &object, double time) {
    const double inf = std::numeric_limits<double>::infinity();
    WorldBox box{{inf, inf, inf}, {-inf, -inf, -inf}};
    growWorldBox(object, time, box.low, box.high);
    if (!(box.low[0] <= box.high[0]))
        return {}; // no points at all
    return box;
}

// An item for the distance inputs to measure from, at a place of the world,
// in the scene for as long as it lives: an object without polygons, which
// nothing renders and no ray meets.
class MeasuringItem {
public:
    MeasuringItem(Scene &scene, const Vec3 &at) : scene_(scene) {
        Object &item = scene.addObject("(map kinds: box corner)");
        item.motion.position = at;
        id_ = item.id();
    }
    ~MeasuringItem() {
        auto &objects = scene_.objects;
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                                     [&](const auto &o) { return o->id() == id_; }),
                      objects.end());
    }
    MeasuringItem(const MeasuringItem &) = delete;
    MeasuringItem &operator=(const MeasuringItem &) = delete;
    LWItemID id() const { return id_; }

private:
    Scene &scene_;
    LWItemID id_ = nullptr;
};

struct KindChannel {
    const char *input;
    double black, white;
    bool fromBoxCorner = false;
};

GradientInput inputNamed(const BuiltScene &built, Scene &scene, const std::string &name) {
    try {
        return findGradientInput(built, scene, name);
    } catch (const std::exception &e) {
        throw MapKindError(std::string("the map needs the gradient input \"") + name + "\", and " +
                           e.what());
    }
}

} // namespace

MapKind mapKindByName(const std::string &name) {
    if (name == "ao")
        return MapKind::AmbientOcclusion;
    if (name == "thickness")
        return MapKind::Thickness;
    if (name == "position")
        return MapKind::Position;
    if (name == "curvature")
        throw MapKindError("no gradient input measures curvature, so there is no curvature map "
                           "(the kinds are ao, thickness and position)");
    if (name == "height")
        throw MapKindError("no gradient input measures height: \"Bump\" is the host's bump "
                           "height, which this host does not make, and the distance from one "
                           "mesh to another is no input (the kinds are ao, thickness and "
                           "position)");
    throw MapKindError("unknown map kind \"" + name + "\" (use ao, thickness or position)");
}

RenderImage bakeMapKind(Scene &scene, const BuiltScene &built, Object &object, MapKind kind,
                        int size, RenderSettings settings, std::vector<MapChannelReport> *report) {
    const WorldBox box = worldBox(object, scene.time);
    std::vector<KindChannel> channels;
    switch (kind) {
    case MapKind::AmbientOcclusion:
        // The input is the blocked share; maps show the open share.
        channels.push_back({"Ambient Occlusion (High)", 1.0, 0.0});
        break;
    case MapKind::Thickness: {
        // No ray through the object is longer than its box's diagonal.
        const Vec3 d{box.high[0] - box.low[0], box.high[1] - box.low[1], box.high[2] - box.low[2]};
        const double diagonal = std::sqrt(dot(d, d));
        channels.push_back({"Surface Thickness", 0.0, diagonal > 0.0 ? diagonal : 1.0});
        break;
    }
    case MapKind::Position: {
        const char *inputs[3] = {"X Distance to Object", "Y Distance to Object",
                                 "Z Distance to Object"};
        for (size_t k = 0; k < 3; ++k) {
            // A flat box has no extent to spread over: its one value is 0.
            const double extent = box.high[k] - box.low[k];
            channels.push_back({inputs[k], 0.0, extent > 0.0 ? extent : 1.0, true});
        }
        break;
    }
    }

    // Measured from the box's low corner, a distance along an axis is the
    // position's own offset from it: never negative, so the inputs' absolute
    // values fold nothing.
    std::unique_ptr<MeasuringItem> corner;
    if (std::any_of(channels.begin(), channels.end(),
                    [](const KindChannel &c) { return c.fromBoxCorner; }))
        corner = std::make_unique<MeasuringItem>(scene, box.low);

    settings.pass = Pass::Input;
    RenderImage map;
    if (report)
        report->clear();
    for (size_t c = 0; c < channels.size(); ++c) {
        GradientInput input = inputNamed(built, scene, channels[c].input);
        input.desc.start = channels[c].black;
        input.desc.end = channels[c].white;
        if (channels[c].fromBoxCorner)
            input.desc.itemID = corner->id();
        settings.input = &input;
        InputRange seen;
        RenderImage grey = bakeObject(scene, object, size, settings, &seen);
        if (report)
            report->push_back({channels[c].input, channels[c].black, channels[c].white, seen});
        if (channels.size() == 1)
            return grey;
        if (c == 0) {
            map = std::move(grey);
            continue;
        }
        for (size_t i = 0; i < map.pixels.size(); i += 4)
            map.pixels[i + c] = grey.pixels[i];
    }
    return map;
}

} // namespace hostsim
