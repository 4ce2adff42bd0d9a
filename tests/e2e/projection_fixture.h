// The fixture of the projection bake's in-process tests: example meshes made
// by the examples' own script in a scratch folder, and a scene of a low
// object ("Low", with "Create normal map") and a detailed one ("High") built
// on a host with the built module loaded.
#ifndef ONDLE_TESTS_E2E_PROJECTION_FIXTURE_H
#define ONDLE_TESTS_E2E_PROJECTION_FIXTURE_H

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "hostsim/cli/json_scene_build.h"
#include "hostsim/cli/module_loader.h"
#include "hostsim/io/json_scene.h"
#include "hostsim/render/projection_bake.h"
#include "hostsim/services/host.h"
#include "tests/e2e/cli_support.h"

namespace clitest {

// Writes example meshes into the folder, the detailed ones at `detail` times
// their resolution; false when the script fails.
inline bool makeMeshes(const TempDir &dir, double detail, const std::string &names) {
    const std::string cmd =
        "python3 " + quote(std::string(ONDLE_SOURCE_DIR) + "/examples/make_meshes.py") + " --out " +
        quote(dir.path().string()) + " --detail " + std::to_string(detail) + " " + names;
    return std::system(cmd.c_str()) == 0;
}

class ProjectionScene {
public:
    // Both objects placed by `placement` (JSON members after the mesh).
    ProjectionScene(const std::string &lowMesh, const std::string &highMesh, double detail,
                    const std::string &placement = "") {
        if (!makeMeshes(dir, detail, lowMesh + " " + highMesh))
            throw std::runtime_error("make_meshes.py failed");
        writeText(dir / "bake.json", R"({
  "objects": [ { "name": "Low", "mesh": ")" +
                                         lowMesh + "\"" + placement + R"( },
               { "name": "High", "mesh": ")" +
                                         highMesh + "\"" + placement + R"( } ],
  "surfaces": [ { "name": "Default", "object": "Low", "smoothingAngle": 89.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ] },
                { "name": "Default", "object": "High", "smoothingAngle": 89.5 } ]
})");
        built = hostsim::buildScene(hostsim::parseSceneFile(dir / "bake.json"), host, module);
        low = host.scene().objectByName("Low");
        high = host.scene().objectByName("High");
        settings.pass = hostsim::Pass::Surface;
        settings.shaders = hostsim::moduleShaderCalls();
    }
    ~ProjectionScene() {
        built.shaders.clear();
        hostsim::removeShaders(host.scene());
    }
    ProjectionScene(const ProjectionScene &) = delete;
    ProjectionScene &operator=(const ProjectionScene &) = delete;

    hostsim::Scene &scene() { return host.scene(); }

    TempDir dir;
    hostsim::Host host; // before the module: it must outlive every instance
    hostsim::LoadedModule module{ONDLE_MODULE_PATH};
    hostsim::BuiltScene built;
    hostsim::Object *low = nullptr, *high = nullptr;
    hostsim::RenderSettings settings;
};

} // namespace clitest

#endif
