// A stand-in host with the built module loaded and its shader activated, plus
// small meshes made in code, for the shader's end-to-end tests.
#ifndef ONDLE_TESTS_E2E_SHADER_FIXTURE_H
#define ONDLE_TESTS_E2E_SHADER_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/handler.h"
#include "host/services.h"
#include "hostsim/cli/module_loader.h"
#include "hostsim/cli/shaders.h"
#include "hostsim/render/spot_builder.h"
#include "hostsim/scene/texture_building.h"
#include "hostsim/services/host.h"
#include "hostsim/services/panels.h"

namespace shadertest {

using hostsim::Vec3;

constexpr unsigned long kModeId = 0x8001;
constexpr unsigned long kNormalMapId = 0x8002;

inline Vec3 unit(const Vec3 &v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}
inline Vec3 vec(const double v[3]) {
    return {v[0], v[1], v[2]};
}
inline double angleBetween(const Vec3 &a, const Vec3 &b) {
    const Vec3 u = unit(a), w = unit(b);
    const double d = u[0] * w[0] + u[1] * w[1] + u[2] * w[2];
    return std::acos(std::fmax(-1.0, std::fmin(1.0, d)));
}
// The colour that encodes a unit object-space normal.
inline Vec3 encode(const Vec3 &n) {
    const Vec3 u = unit(n);
    return {(u[0] + 1) / 2, (u[1] + 1) / 2, (u[2] + 1) / 2};
}

// A strip of `quads` quads along x, one unit wide in y, in the plane z = 0
// (normal +z), with UVs u = x / quads, v = y. Point 2i is (i, 0, 0) and
// 2i + 1 is (i, 1, 0); quad i is (2i, 2i + 2, 2i + 3, 2i + 1).
inline void makeStrip(hostsim::Mesh &mesh, int quads, const std::string &surface) {
    mesh.basePositions.clear();
    mesh.polygons.clear();
    for (int i = 0; i <= quads; ++i) {
        mesh.basePositions.push_back({float(i), 0.0f, 0.0f});
        mesh.basePositions.push_back({float(i), 1.0f, 0.0f});
    }
    for (int i = 0; i < quads; ++i) {
        hostsim::Polygon p;
        // Built, then moved in: g++ 12 at -O3 misreads a list assigned into an empty vector.
        p.vertices = std::vector<int>{2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1};
        const float u0 = float(i) / float(quads), u1 = float(i + 1) / float(quads);
        p.uvs = {{u0, 0.0f}, {u1, 0.0f}, {u1, 1.0f}, {u0, 1.0f}};
        p.surface = surface;
        mesh.polygons.push_back(p);
    }
}

class ShaderHost : public ::testing::Test {
protected:
    hostsim::Host host;
    std::unique_ptr<hostsim::LoadedModule> module;
    std::shared_ptr<const hostsim::ShaderHandlerRecord> handler;

    void SetUp() override {
        hostsim::panelRegistry().clear(); // panels of an earlier test in this process
        module = std::make_unique<hostsim::LoadedModule>(ONDLE_MODULE_PATH);
        handler = hostsim::activateShaderHandler(*module);
    }
    void TearDown() override {
        // Instances go while the module and the host's parameters still exist.
        hostsim::removeShaders(scene());
        handler.reset();
        module.reset();
        hostsim::panelRegistry().clear();
    }

    hostsim::Scene &scene() { return host.scene(); }
    static const LWVParmFuncs &vparm() {
        return *static_cast<const LWVParmFuncs *>(
            hostsim::Host::globalService(LWVPARMFUNCS_GLOBAL, GFUSE_TRANSIENT));
    }
    // The parameter's first value at a time.
    static double valueAt(LWVParmID param, double time) {
        double v[3] = {0, 0, 0};
        vparm().getVal(param, time, nullptr, v);
        return v[0];
    }

    // An object "strip" of `quads` quads with a surface "Strip" that carries the shader.
    hostsim::Object &addStrip(int quads, const std::string &name = "strip") {
        hostsim::Object &o = scene().addObject(name);
        makeStrip(o.mesh(), quads, "Strip");
        return o;
    }
    hostsim::Surface &addSurface(const std::string &objectName = "strip",
                                 const std::string &name = "Strip") {
        return scene().addSurface(name, objectName);
    }
    std::shared_ptr<hostsim::ShaderSlot> addShaderTo(hostsim::Surface &surface) {
        auto slot = hostsim::addShader(surface, handler);
        EXPECT_TRUE(slot);
        return slot;
    }

    // The instance's options panel as the host keeps it.
    hostsim::Panel &panelOf(const hostsim::ShaderSlot &slot) {
        LWInterface ui{};
        ui.inst = slot.instance;
        EXPECT_EQ(module->activate(LWSHADER_ICLASS, "Ondle_NormalMap", LWINTERFACE_VERSION,
                                   hostsim::Host::global(), &ui),
                  0);
        hostsim::Panel *panel = hostsim::panelRegistry().find(ui.panel);
        if (!panel)
            throw std::runtime_error("no panel");
        return *panel;
    }
    LWVParmID paramOf(const hostsim::ShaderSlot &slot) {
        hostsim::Panel &p = panelOf(slot);
        return static_cast<LWVParmID>(p.get(p.instance, kNormalMapId));
    }
    int modeOf(const hostsim::ShaderSlot &slot) {
        hostsim::Panel &p = panelOf(slot);
        return *static_cast<const int *>(p.get(p.instance, kModeId));
    }
    void setMode(const hostsim::ShaderSlot &slot, int mode) {
        hostsim::Panel &p = panelOf(slot);
        hostsim::setChoice(p, kModeId, mode);
    }
    void setPercent(const hostsim::ShaderSlot &slot, double percent) {
        hostsim::Panel &p = panelOf(slot);
        hostsim::setPercent(p, kNormalMapId, percent);
    }
    // Gives the instance's "Normal Map:" parameter a constant map colour.
    void attachConstantMap(const hostsim::ShaderSlot &slot, const Vec3 &colour) {
        ASSERT_TRUE(hostsim::addConstantLayer(scene(), paramOf(slot), colour));
    }
};

} // namespace shadertest

#endif
