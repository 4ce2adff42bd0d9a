/*
 * Turns the JSON text of a scene into SceneSettings and refuses unknown keys, wrong types and
 * values out of range with a SceneFileError that names the place. parseSceneFile reads the file
 * and passes its text to parseSceneText, which parses it and wraps the root in a Node; the read
 * functions then walk down through child and list Nodes, each carrying its path for the messages.
 * An absent optional key takes its fallback, usually the default in the settings struct. Images
 * and objects are read before surfaces, which refer to both by name. The first problem ends the
 * parse, so no half-filled settings are returned.
 */
#include "hostsim/io/json_scene.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>
#include <sstream>

#include "host/services.h"
#include "hostsim/base/file_paths.h"
#include "hostsim/base/sample_counts.h"
#include "hostsim/io/input_file.h"
#include "hostsim/io/json_unique_keys.h"

namespace hostsim {

namespace {

using json = nlohmann::json;

// One JSON object of the document with its place, for checked reads.
class Node {
public:
    // Keeps references to the JSON value and the file name, not copies: the document and the name
    // must outlive the Node and the Nodes made from it. Failing in the body is fine, as the place
    // and the file name are set by then.
    Node(const json &value, std::string where, const std::string &file)
        : value_(value), where_(std::move(where)), file_(file) {
        if (!value_.is_object())
            fail("must be an object");
    }

    [[noreturn]] void fail(const std::string &what) const { failAt(where_, what); }
    [[noreturn]] void failAt(const std::string &where, const std::string &what) const {
        throw SceneFileError(file_ + ": " + (where.empty() ? "the document" : where) + ": " + what);
    }

    // Builds the path used in messages: "fov" inside "camera" gives "camera.fov", and a key of the
    // root stands alone, without a leading dot.
    std::string at(const std::string &key) const {
        return where_.empty() ? key : where_ + "." + key;
    }

    // Refuses the first key that is not in the list, so a misspelt optional key is reported
    // instead of silently giving the fallback. Keys that are missing are not looked at here.
    void allowOnly(std::initializer_list<const char *> keys) const {
        std::set<std::string> allowed(keys.begin(), keys.end());
        for (auto it = value_.begin(); it != value_.end(); ++it)
            if (!allowed.count(it.key()))
                failAt(at(it.key()), "unknown key");
    }

    bool has(const std::string &key) const { return value_.contains(key); }
    // The key must exist: at() throws nlohmann's own exception otherwise, not a SceneFileError, so
    // callers ask has() first.
    const json &raw(const std::string &key) const { return value_.at(key); }

    // The fallback is returned without a range check; lo and hi, both allowed values themselves,
    // bind only what the document gives.
    double number(const std::string &key, double fallback, double lo, double hi) const {
        if (!has(key))
            return fallback;
        return checkNumber(raw(key), at(key), lo, hi);
    }

    int integer(const std::string &key, int fallback, int lo, int hi) const {
        if (!has(key))
            return fallback;
        const json &v = raw(key);
        // The test is on how the number is written: 4.0 is a float to nlohmann and is refused, as
        // is 4.5, rather than being cut to a whole number.
        if (!v.is_number_integer())
            failAt(at(key), "must be a whole number");
        const long long n = v.get<long long>();
        if (n < lo || n > hi)
            failAt(at(key), "must be between " + std::to_string(lo) + " and " + std::to_string(hi) +
                                " (is " + std::to_string(n) + ")");
        return static_cast<int>(n);
    }

    bool boolean(const std::string &key, bool fallback) const {
        if (!has(key))
            return fallback;
        if (!raw(key).is_boolean())
            failAt(at(key), "must be true or false");
        return raw(key).get<bool>();
    }

    std::string text(const std::string &key, const std::string &fallback) const {
        if (!has(key))
            return fallback;
        if (!raw(key).is_string())
            failAt(at(key), "must be a string");
        return raw(key).get<std::string>();
    }

    // A missing key is reported at the object that needs it, an empty string at the key itself.
    // The empty fallback given to text() is not reached, since has() was asked before.
    std::string requiredText(const std::string &key) const {
        if (!has(key))
            fail("needs \"" + key + "\"");
        const std::string s = text(key, "");
        if (s.empty())
            failAt(at(key), "must not be empty");
        return s;
    }

    Vec3 vec3(const std::string &key, const Vec3 &fallback, double lo, double hi) const {
        if (!has(key))
            return fallback;
        const json &v = raw(key);
        if (!v.is_array() || v.size() != 3)
            failAt(at(key), "must be a list of three numbers");
        Vec3 out;
        for (size_t i = 0; i < 3; ++i)
            out[i] = checkNumber(v[i], at(key) + "[" + std::to_string(i) + "]", lo, hi);
        return out;
    }

    // A number that may be animated: a plain number in lo..hi, or a list of
    // keys [{"frame": F, "value": V}, ...] in increasing frame order whose
    // values lie in lo..hi. Keys go to `keys`; the result is the plain
    // number, the first key's value, or the fallback when the key is absent.
    double keyedNumber(const std::string &key, double fallback, double lo, double hi,
                       FrameKeys &keys) const {
        // An absent key leaves `keys` as the caller passed it; a key that is present, even as a
        // plain number, clears it first in numberOrKeys.
        if (!has(key))
            return fallback;
        return numberOrKeys(raw(key), at(key), lo, hi, keys);
    }

    // Three numbers, each of which may be animated as keyedNumber's are.
    Vec3 keyedVec3(const std::string &key, const Vec3 &fallback, double lo, double hi,
                   FrameKeys3 &keys) const {
        if (!has(key))
            return fallback;
        const json &v = raw(key);
        if (!v.is_array() || v.size() != 3)
            failAt(at(key), "must be a list of three numbers (each a number or a list of keys)");
        Vec3 out;
        // Each component has its own key list, so one may be animated while the others are plain:
        // [0, [{"frame": 0, "value": 1}, {"frame": 10, "value": 5}], 2] gives the vector 0, 1, 2
        // and fills keys[1] alone.
        for (size_t i = 0; i < 3; ++i)
            out[i] = numberOrKeys(v[i], at(key) + "[" + std::to_string(i) + "]", lo, hi, keys[i]);
        return out;
    }

    // The list under key (empty when absent), each entry an object.
    std::vector<Node> list(const std::string &key) const {
        std::vector<Node> out;
        if (!has(key))
            return out;
        const json &v = raw(key);
        if (!v.is_array())
            failAt(at(key), "must be a list");
        // Building the Node checks that the entry is an object, so a bad entry fails here, before
        // any entry is read, with a place such as "lights[2]".
        for (size_t i = 0; i < v.size(); ++i)
            out.emplace_back(v[i], at(key) + "[" + std::to_string(i) + "]", file_);
        return out;
    }

    // The caller asks has() first, because raw() needs the key to be there.
    Node child(const std::string &key) const { return Node(raw(key), at(key), file_); }
    const std::string &where() const { return where_; }

private:
    double numberOrKeys(const json &v, const std::string &where, double lo, double hi,
                        FrameKeys &keys) const {
        // Cleared before anything else, so that a plain number leaves no keys: an empty list is
        // what marks the value as not animated.
        keys.clear();
        if (!v.is_array())
            return checkNumber(v, where, lo, hi);
        // Without this check an empty list would reach keys.front() below, which is undefined on
        // an empty container.
        if (v.empty())
            failAt(where, "a list of keys needs at least one key");
        for (size_t i = 0; i < v.size(); ++i) {
            const Node k(v[i], where + "[" + std::to_string(i) + "]", file_);
            k.allowOnly({"frame", "value"});
            if (!k.has("frame") || !k.has("value"))
                k.fail("a key needs \"frame\" and \"value\"");
            FrameKey key;
            key.frame = checkNumber(k.raw("frame"), k.at("frame"), -1e6, 1e6);
            key.value = checkNumber(k.raw("value"), k.at("value"), lo, hi);
            // Each frame must be strictly greater than the one before, so two keys on the same
            // frame are refused too: frames 0, 10, 10 fail at the third entry.
            if (!keys.empty() && !(key.frame > keys.back().frame))
                k.failAt(k.at("frame"), "keys must be in increasing frame order");
            keys.push_back(key);
        }
        return keys.front().value;
    }

    double checkNumber(const json &v, const std::string &where, double lo, double hi) const {
        if (!v.is_number())
            failAt(where, "must be a number");
        const double d = v.get<double>();
        // Both limits are allowed values. The message is made with a stream, which writes large
        // limits briefly: 1e9 appears as 1e+09, where std::to_string would write out all its
        // digits.
        if (!std::isfinite(d) || d < lo || d > hi) {
            std::ostringstream os;
            os << "must be between " << lo << " and " << hi << " (is " << d << ")";
            failAt(where, os.str());
        }
        return d;
    }

    const json &value_;
    std::string where_;
    const std::string &file_;
};

constexpr double kBig = 1e9;    // positions and the like
constexpr double kColour = 1e3; // colours and intensities may exceed 1

// Makes a path from the scene relative to the scene's folder: "a.png" in "scenes" gives
// "scenes/a.png", and in "/" it gives "/a.png". Absolute paths, and any path when the folder is
// empty, come back unchanged.
std::string resolve(const std::string &folder, const std::string &path) {
    if (path.empty() || path[0] == '/' || folder.empty())
        return path;
    return folder.back() == '/' ? folder + path : folder + "/" + path; // the root ends in one
}

// Line and column (from 1) of a byte offset of the text.
void lineColumn(const std::string &text, size_t offset, size_t &line, size_t &column) {
    // Columns count bytes, not characters, so text beyond ASCII earlier on the line moves the
    // column to the right. An offset past the end stops at the end of the text.
    line = 1;
    column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// nlohmann's explanation ends with "last read: '...'", everything from the
// start of the token up to the error: a whole saved `data` string, on one
// line. Only the characters just before the error say where it is.
std::string shortenLastRead(const std::string &why) {
    constexpr size_t kKeep = 40;
    const std::string marker = "last read: '";
    const size_t start = why.rfind(marker);
    // The size check makes sure that the closing quote is a character of its own: a message that
    // ends with the marker would otherwise pass on the marker's own quote. A message of another
    // shape is returned whole.
    if (start == std::string::npos || why.size() < start + marker.size() + 1 || why.back() != '\'')
        return why;
    const size_t from = start + marker.size(), to = why.size() - 1;
    if (to - from <= kKeep)
        return why;
    // Keeps the last 40 bytes and the closing quote: of a token of 100 bytes the first 60 become
    // "...". The loop below moves the cut past UTF-8 continuation bytes, so up to three bytes
    // fewer may be kept.
    size_t cut = to - kKeep;
    while (cut < to && (static_cast<unsigned char>(why[cut]) & 0xC0) == 0x80)
        ++cut; // not inside a UTF-8 character
    return why.substr(0, from) + "..." + why.substr(cut);
}

CameraSettings readCamera(const Node &n) {
    n.allowOnly({"position", "rotation", "fov", "width", "height", "samples"});
    CameraSettings c;
    // The struct's default is passed as the fallback and the result is stored over it, so an
    // absent key changes nothing; the other fields follow the same pattern.
    c.position = n.keyedVec3("position", c.position, -kBig, kBig, c.positionKeys);
    c.rotation = n.keyedVec3("rotation", c.rotation, -3600, 3600, c.rotationKeys);
    c.fov = n.number("fov", c.fov, 1.0, 170.0);
    c.width = n.integer("width", c.width, 1, 16384);
    c.height = n.integer("height", c.height, 1, 16384);
    c.samples = n.integer("samples", c.samples, 1, kMaxSamples);
    return c;
}

LightSettings readLight(const Node &n, size_t index) {
    n.allowOnly({"name", "type", "color", "intensity", "position", "rotation", "shadows"});
    LightSettings l;
    // An unnamed light is numbered from 1 by its place in the list, counting the named ones: the
    // third light is "Light 3" even when the first two have names. Light names are not checked for
    // repeats.
    l.name = n.text("name", "Light " + std::to_string(index + 1));
    const std::string type = n.text("type", "distant");
    if (type == "distant")
        l.type = LWLIGHT_DISTANT;
    else if (type == "point")
        l.type = LWLIGHT_POINT;
    else
        n.failAt(n.at("type"), "must be \"distant\" or \"point\" (is \"" + type + "\")");
    l.color = n.vec3("color", l.color, 0.0, kColour);
    l.intensity = n.keyedNumber("intensity", l.intensity, 0.0, kColour, l.intensityKeys);
    l.position = n.keyedVec3("position", l.position, -kBig, kBig, l.positionKeys);
    l.rotation = n.keyedVec3("rotation", l.rotation, -3600, 3600, l.rotationKeys);
    l.shadows = n.boolean("shadows", l.shadows);
    return l;
}

ObjectSettings readObject(const Node &n, const std::string &folder) {
    n.allowOnly({"name", "mesh", "position", "rotation", "scale", "deformed"});
    ObjectSettings o;
    o.name = n.requiredText("name");
    o.mesh = resolve(folder, n.requiredText("mesh"));
    o.position = n.keyedVec3("position", o.position, -kBig, kBig, o.positionKeys);
    o.rotation = n.keyedVec3("rotation", o.rotation, -3600, 3600, o.rotationKeys);
    // The lower limit is just above zero, so a zero or negative scale is refused, in the values of
    // animated keys as well.
    o.scale = n.keyedVec3("scale", o.scale, 1e-9, kBig, o.scaleKeys);
    if (n.has("deformed")) {
        const Node d = n.child("deformed");
        d.allowOnly({"mesh", "deformer", "angle"});
        DeformSettings parsed;
        // Equal answers mean that both keys are there or neither is; exactly one must be given.
        if (d.has("mesh") == d.has("deformer"))
            d.fail("needs either \"mesh\" or \"deformer\"");
        if (d.has("mesh")) {
            if (d.has("angle"))
                d.failAt(d.at("angle"), "belongs to a deformer");
            parsed.mesh = resolve(folder, d.requiredText("mesh"));
        } else {
            parsed.deformer = d.requiredText("deformer");
            if (parsed.deformer != "bend" && parsed.deformer != "twist")
                d.failAt(d.at("deformer"),
                         "must be \"bend\" or \"twist\" (is \"" + parsed.deformer + "\")");
            parsed.angle = d.keyedNumber("angle", 0.0, -3600, 3600, parsed.angleKeys);
        }
        // Set only when the document has the key, so that o.deformed also tells whether the object
        // has a deformed form at all.
        o.deformed = parsed;
    }
    return o;
}

LayerSettings readLayer(const Node &n) {
    // The keys of all layer types together, since the type is not known yet. Each branch narrows
    // the list to its own type, so "color" on an image layer passes here and fails there. A new
    // key must be added both here and in its branch.
    n.allowOnly({"type", "image", "projection", "axis", "uvMap", "space", "green", "position",
                 "size", "color", "input", "keys", "opacity"});
    LayerSettings l;
    l.type = n.requiredText("type");
    l.opacity = n.number("opacity", 1.0, 0.0, 1.0);
    if (l.type == "image") {
        l.image = n.requiredText("image");
        l.projection = n.text("projection", "uv");
        if (l.projection != "uv" && l.projection != "planar")
            n.failAt(n.at("projection"),
                     "must be \"uv\" or \"planar\" (is \"" + l.projection + "\")");
        l.axis = n.integer("axis", 2, 0, 2);
        l.uvMap = n.text("uvMap", "");
        l.space = n.text("space", "object");
        if (l.space != "object" && l.space != "tangent")
            n.failAt(n.at("space"), "must be \"object\" or \"tangent\" (is \"" + l.space + "\")");
        // Stops the combination of tangent space with the planar projection. As "uv" is the
        // default projection, a tangent-space layer need not name it.
        if (l.space == "tangent" && l.projection != "uv")
            n.failAt(n.at("space"), "a tangent-space map is laid out by the UVs: it needs "
                                    "\"projection\": \"uv\"");
        l.green = n.text("green", "+y");
        if (l.green != "+y" && l.green != "-y")
            n.failAt(n.at("green"), "must be \"+y\" or \"-y\" (is \"" + l.green + "\")");
        // Asks whether the key was written, not what it holds: the default "+y" is filled in for
        // object-space maps as well, but writing it there is an error.
        if (n.has("green") && l.space != "tangent")
            n.failAt(n.at("green"), "belongs to a tangent-space map (\"space\": \"tangent\")");
        l.position = n.vec3("position", l.position, -kBig, kBig);
        l.size = n.vec3("size", l.size, 1e-9, kBig);
        n.allowOnly({"type", "image", "projection", "axis", "uvMap", "space", "green", "position",
                     "size", "opacity"});
    } else if (l.type == "constant") {
        n.allowOnly({"type", "color", "opacity"});
        // Negative components are allowed here and in gradient keys, unlike the colours of
        // surfaces and lights, which start at 0.
        l.color = n.vec3("color", l.color, -kColour, kColour);
    } else if (l.type == "gradient") {
        n.allowOnly({"type", "input", "keys", "opacity"});
        l.input = n.requiredText("input");
        // An absent or empty "keys" gives a layer without keys. Otherwise they are kept in the
        // order of the document, and a key without a "value" stands at 0.
        for (const Node &k : n.list("keys")) {
            k.allowOnly({"value", "color", "alpha"});
            GradientKeySettings key;
            key.value = k.number("value", 0.0, -kBig, kBig);
            key.color = k.vec3("color", key.color, -kColour, kColour);
            key.alpha = k.number("alpha", 1.0, 0.0, 1.0);
            l.keys.push_back(key);
        }
    } else {
        n.failAt(n.at("type"),
                 "must be \"image\", \"constant\" or \"gradient\" (is \"" + l.type + "\")");
    }
    return l;
}

ShaderSettings readShader(const Node &n) {
    n.allowOnly({"server", "mode", "percentage", "layers", "data"});
    ShaderSettings s;
    // Kept for checks made after the Node is gone: parseSceneText reports an unknown image name at
    // this place, such as "surfaces[0].shaders[1]".
    s.where = n.where();
    s.server = n.requiredText("server");
    if (n.has("data")) {
        // Saved data stands for the whole setup of the shader, so settings beside it are refused
        // rather than one side quietly winning.
        if (n.has("mode") || n.has("percentage") || n.has("layers"))
            n.failAt(n.at("data"), "replaces mode, percentage and layers: give one or the other");
        s.data = n.requiredText("data");
    }
    if (n.has("mode"))
        s.mode = n.requiredText("mode");
    // Read only when present, so the fallback of 100 is not used and an absent key leaves
    // s.percentage at the struct's own default. The same holds for smoothingAngle in readSurface.
    if (n.has("percentage"))
        s.percentage = n.keyedNumber("percentage", 100.0, -1000.0, 1000.0, s.percentageKeys);
    for (const Node &l : n.list("layers"))
        s.layers.push_back(readLayer(l));
    return s;
}

SurfaceSettings readSurface(const Node &n) {
    n.allowOnly({"name", "object", "color", "diffuse", "specular", "glossiness", "smoothingAngle",
                 "shaders"});
    SurfaceSettings s;
    s.name = n.requiredText("name");
    // Only the presence of the name is checked here; parseSceneText, which knows the objects,
    // checks that one of them has it.
    s.object = n.requiredText("object");
    s.color = n.vec3("color", s.color, 0.0, kColour);
    s.diffuse = n.number("diffuse", s.diffuse, 0.0, 10.0);
    s.specular = n.number("specular", s.specular, 0.0, 10.0);
    s.glossiness = n.number("glossiness", s.glossiness, 0.0, 1.0);
    if (n.has("smoothingAngle"))
        s.smoothingAngle = n.number("smoothingAngle", 0.0, 0.0, 180.0);
    for (const Node &sh : n.list("shaders"))
        s.shaders.push_back(readShader(sh));
    return s;
}

} // namespace

SceneSettings parseSceneText(const std::string &text, const std::string &file,
                             const std::string &folder) {
    json doc;
    try {
        // A plain nlohmann parse would keep one of two equal keys and drop the other without a
        // word; this one throws, and the error is passed on with the file's name.
        doc = parseJsonWithUniqueKeys(text);
    } catch (const DuplicateJsonKey &e) {
        throw SceneFileError(file + ": " + e.what());
    } catch (const json::parse_error &e) {
        size_t line, column;
        lineColumn(text, e.byte > 0 ? e.byte - 1 : 0, line, column);
        std::string why = e.what();
        // nlohmann's text repeats the position; keep only its explanation.
        const auto colon = why.find(": ", why.find("parse error"));
        if (colon != std::string::npos)
            why = why.substr(colon + 2);
        throw SceneFileError(file + ":" + std::to_string(line) + ":" + std::to_string(column) +
                             ": bad JSON: " + shortenLastRead(why));
    } catch (const json::exception &e) {
        // A number too large for a double, and the like: no position is known.
        std::string why = e.what();
        // Drops nlohmann's bracketed exception name from the front of the message and keeps the
        // explanation after it.
        const auto bracket = why.find("] ");
        throw SceneFileError(
            file + ": bad JSON: " + (bracket == std::string::npos ? why : why.substr(bracket + 2)));
    }
    const Node root(doc, "", file);
    root.allowOnly({"camera", "ambient", "fps", "time", "frame", "normals", "fileNormals", "lights",
                    "images", "objects", "surfaces"});
    SceneSettings parsed;
    parsed.file = file;
    if (root.has("camera"))
        parsed.camera = readCamera(root.child("camera"));
    if (root.has("ambient")) {
        const Node a = root.child("ambient");
        a.allowOnly({"color", "intensity"});
        parsed.ambientColor = a.vec3("color", parsed.ambientColor, 0.0, kColour);
        parsed.ambientIntensity = a.number("intensity", parsed.ambientIntensity, 0.0, kColour);
    }
    parsed.fps = root.number("fps", parsed.fps, 0.01, 1000.0);
    parsed.frame = root.integer("frame", 0, -1000000, 1000000);
    // Needs fps and frame read first: without "time", frame 48 at 24 fps gives 2 seconds. A "time"
    // that is given wins, and the frame is then left as it was read.
    parsed.time = root.number("time", parsed.frame / parsed.fps, -kBig, kBig);
    if (root.has("normals")) {
        const std::string name = root.text("normals", "");
        const auto weighting = normalWeightingByName(name);
        if (!weighting)
            root.failAt("normals", "must be \"unweighted\" or \"angle\" (is \"" + name + "\")");
        parsed.normals.weighting = *weighting;
    }
    parsed.normals.fileNormals = root.boolean("fileNormals", parsed.normals.fileNormals);

    const std::vector<Node> lights = root.list("lights");
    for (size_t i = 0; i < lights.size(); ++i)
        parsed.lights.push_back(readLight(lights[i], i));

    std::set<std::string> imageNames;
    for (const Node &n : root.list("images")) {
        n.allowOnly({"name", "file"});
        ImageSettings img;
        img.name = n.requiredText("name");
        img.file = resolve(folder, n.requiredText("file"));
        // insert() reports false when the name is already in the set, so the second of two equal
        // names is the one reported. The set also serves the layer checks below.
        if (!imageNames.insert(img.name).second)
            n.failAt(n.at("name"), "another image has the name \"" + img.name + "\"");
        parsed.images.push_back(img);
    }

    std::set<std::string> objectNames;
    for (const Node &n : root.list("objects")) {
        parsed.objects.push_back(readObject(n, folder));
        if (!objectNames.insert(parsed.objects.back().name).second)
            n.failAt(n.at("name"),
                     "another object has the name \"" + parsed.objects.back().name + "\"");
    }

    std::set<std::pair<std::string, std::string>> surfaceNames;
    for (const Node &n : root.list("surfaces")) {
        SurfaceSettings s = readSurface(n);
        if (!objectNames.count(s.object))
            n.failAt(n.at("object"), "no object is named \"" + s.object + "\"");
        // Names need be unique only within one object: two objects may each have a surface "Skin",
        // but one object may not have two.
        if (!surfaceNames.insert({s.object, s.name}).second)
            n.failAt(n.at("name"), "the object has another surface named \"" + s.name + "\"");
        for (size_t i = 0; i < s.shaders.size(); ++i)
            for (const LayerSettings &l : s.shaders[i].layers)
                if (l.type == "image" && !imageNames.count(l.image))
                    n.failAt(s.shaders[i].where, "no image is named \"" + l.image + "\"");
        parsed.surfaces.push_back(std::move(s));
    }
    return parsed;
}

SceneSettings parseSceneFile(const std::string &path) {
    std::string text;
    if (const auto why = readRegularFile(path, text))
        throw SceneFileError(path + ": cannot open the scene file: it " + *why);
    // Paths inside the scene are taken from the scene file's own folder, not from the folder the
    // program runs in, so a scene can be moved together with its meshes and images.
    return parseSceneText(text, path, folderOf(path));
}

} // namespace hostsim
