#include "hostsim/cli/scene_writer.h"

#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "hostsim/io/block_io.h"
#include "hostsim/io/input_file.h"
#include "hostsim/scene/image.h"

namespace hostsim {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

std::string absolutePath(const std::string &path) {
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec);
    return ec ? path : abs.lexically_normal().string();
}

// The array under `key`, which must have `count` entries as the description
// read from the same document does; null when it is absent and empty.
json *listOf(json &doc, const char *key, std::size_t count, const std::string &file) {
    const bool present = doc.is_object() && doc.contains(key);
    if (!present && count == 0)
        return nullptr;
    if (!present || !doc[key].is_array() || doc[key].size() != count)
        throw std::runtime_error(file + ": the scene file changed since it was read");
    return &doc[key];
}

} // namespace

std::string savedShaderData(const ShaderSlot &slot) {
    BlockWriter writer(LWIO_SCENE);
    if (const LWError error = slot.save(writer.state()))
        throw std::runtime_error(std::string("the shader's save failed: ") + error);
    return writer.bytes();
}

std::string sceneTextWithShaderData(const std::string &path, const SceneSettings &parsed,
                                    const BuiltScene &built) {
    // The document as it was read, so that everything this writer does not
    // know about stays as the user wrote it.
    std::string text;
    if (const auto why = readRegularFile(parsed.file, text))
        throw std::runtime_error(parsed.file + ": cannot read the scene file again: it " + *why);
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception &) {
        throw std::runtime_error(parsed.file + ": the scene file changed since it was read");
    }

    json *images = listOf(doc, "images", parsed.images.size(), parsed.file);
    for (std::size_t i = 0; i < parsed.images.size(); ++i)
        (*images)[i]["file"] = imageFilePath(parsed.images[i].file); // as the saved data holds it
    json *objects = listOf(doc, "objects", parsed.objects.size(), parsed.file);
    for (std::size_t i = 0; i < parsed.objects.size(); ++i) {
        (*objects)[i]["mesh"] = absolutePath(parsed.objects[i].mesh);
        const auto &deformed = parsed.objects[i].deformed;
        if (deformed && !deformed->mesh.empty())
            (*objects)[i]["deformed"]["mesh"] = absolutePath(deformed->mesh);
    }

    // buildScene adds the shaders surface by surface, each in its order.
    json *surfaces = listOf(doc, "surfaces", parsed.surfaces.size(), parsed.file);
    std::size_t next = 0;
    for (std::size_t i = 0; i < parsed.surfaces.size(); ++i) {
        const auto &shaderEntries = parsed.surfaces[i].shaders;
        json *shaders = listOf((*surfaces)[i], "shaders", shaderEntries.size(), parsed.file);
        for (std::size_t j = 0; j < shaderEntries.size(); ++j, ++next) {
            if (next >= built.shaders.size() || !built.shaders[next].slot)
                throw std::runtime_error(path + ": a shader of the scene was not built");
            (*shaders)[j] = json{{"server", shaderEntries[j].server},
                                 {"data", savedShaderData(*built.shaders[next].slot)}};
        }
    }

    return doc.dump(2) + "\n";
}

} // namespace hostsim
