// One run of a shader instance's load path over arbitrary bytes, shared by
// the libFuzzer target and the regression test that replays its corpus.
//
// An input is a mode byte (bit 0: 1 text, 0 binary) followed by the data
// handed to the instance's load. Each run starts from a fresh stand-in host
// and freshly reset module state, as a newly loaded module would, creates an
// instance, loads the data, and then checks that the instance still works:
// it saves with balanced blocks and loads its own save back.
#ifndef ONDLE_FUZZ_INSTANCE_LOAD_ENTRY_H
#define ONDLE_FUZZ_INSTANCE_LOAD_ENTRY_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hostsim/io/block_io.h"
#include "hostsim/scene/texture_building.h"
#include "hostsim/services/host.h"
#include "plugin/shader_callbacks.h"
#include "plugin/shader_instance.h"
#include "tests/support/paramlib_state.h"

namespace ondlefuzz {

// Aborts (which both libFuzzer and gtest report) when a property fails.
inline void require(bool ok) {
    if (!ok)
        std::abort();
}

class InstanceHost {
public:
    InstanceHost() {
        resetParamLibState();
        instance_ = ondle::shaderCreate(nullptr, nullptr, nullptr);
    }
    ~InstanceHost() { ondle::shaderDestroy(instance_); }
    InstanceHost(const InstanceHost &) = delete;
    InstanceHost &operator=(const InstanceHost &) = delete;

    hostsim::Host &host() { return host_; }
    LWInstance instance() const { return instance_; }
    ondle::NormalMapShader &shader() { return *static_cast<ondle::NormalMapShader *>(instance_); }

    std::string save(int mode) {
        hostsim::BlockWriter w(mode);
        require(ondle::shaderSave(instance_, w.state()) == nullptr);
        require(w.openBlocks() == 0 && w.strayEnds() == 0);
        return w.bytes();
    }
    void load(int mode, std::string bytes) {
        hostsim::BlockReader r(mode, std::move(bytes));
        require(ondle::shaderLoad(instance_, r.state()) == nullptr);
        require(r.finds() == r.ends() && r.strayEnds() == 0 && r.openFrames() == 0);
        require(r.position() <= r.size());
    }

private:
    hostsim::Host host_; // first: the instance goes before the host's records
    LWInstance instance_ = nullptr;
};

inline int modeOfInput(const std::uint8_t *data, std::size_t size) {
    return size > 0 && (data[0] & 1) ? LWIO_SCENE : LWIO_OBJECT;
}

inline std::string withModeByte(int mode, const std::string &save) {
    return std::string(1, mode == LWIO_SCENE ? '\x01' : '\x00') + save;
}

// A real save of a fully set instance: "Create normal map", 40 %, an
// envelope, and a texture of three layers with an image and an enveloped
// channel in the second.
inline std::string knownSave(int mode) {
    InstanceHost h;
    require(h.instance() != nullptr);
    hostsim::Scene &scene = h.host().scene();
    const LWVParmID param = h.shader().normalMap->vparam;
    h.shader().mode = ondle::kModeCreateMap;
    hostsim::setParamValue(scene, param, {0.4, 0.4, 0.4});
    hostsim::setParamEnvelopeKeys(scene, param, 0, {{0.0, 0.2}, {1.0, 0.8}});
    hostsim::Image *image = hostsim::makeImage(scene, "Normals", 1, 1, {0.5f, 0.5f, 1.0f, 1.0f});
    hostsim::addConstantLayer(scene, param, {0.5, 0.5, 1.0});
    hostsim::TextureLayer *imageLayer =
        hostsim::addImageLayer(scene, param, image, hostsim::uvImageLayer());
    hostsim::addConstantLayer(scene, param, {1.0, 0.0, 0.0}, 0.25);
    require(imageLayer != nullptr);
    hostsim::setLayerChannelKeys(scene, *imageLayer, "Opacity", {{0.0, 1.0}, {2.0, 0.5}});
    return h.save(mode);
}

inline int loadInstanceInput(const std::uint8_t *data, std::size_t size) {
    const int mode = modeOfInput(data, size);
    const std::string bytes =
        size > 0 ? std::string(reinterpret_cast<const char *>(data) + 1, size - 1) : std::string();
    InstanceHost h;
    if (!h.instance())
        return 0;
    h.load(mode, bytes);
    // Still usable: what it saves now, it loads back to the same save.
    const std::string again = h.save(mode);
    h.load(mode, again);
    require(h.save(mode) == again);
    return 0;
}

} // namespace ondlefuzz

#endif
