// Variant parameters of the stand-in host: a value of up to three
// components that envelopes can animate and a texture can replace.
#ifndef HOSTSIM_SCENE_VPARAM_H
#define HOSTSIM_SCENE_VPARAM_H

#include <array>
#include <string>

#include "host/services.h"
#include "hostsim/scene/param_record.h"

namespace hostsim {

struct ChannelGroup;
struct Envelope;
struct Texture;
struct TextureContext;

// What initMP puts in the micropolygon field that the host keeps for itself
// (txVal), so that a test can tell that nobody overwrote it.
constexpr double kInitialTxVal = -1234.5;

struct VParam : ParamRecord {
    int paramType = LWVP_FLOAT;
    int textureType = LWVPDT_NOTXTR;
    std::array<double, 3> value{0, 0, 0};
    std::array<Envelope *, 3> envelopes{};
    std::array<bool, 3> ownsEnvelope{}; // made by the host for this parameter
    Texture *texture = nullptr;
    int state = 0; // LWVPSF_ENV | LWVPSF_TEX as last set
    std::string channelName;
    std::string pluginName;
    ChannelGroup *group = nullptr;
    TextureContext *context = nullptr;
    LWVP_EventFunc *eventFunc = nullptr;
    void *userData = nullptr;

    // Colour and vector types (low bit of the type code set) have three
    // components, the others one.
    int dimension() const { return (paramType & 0x0F) ? 3 : 1; }
    // The state bits that hold: a bit is only reported when there is
    // something behind it.
    int effectiveState() const;
};

} // namespace hostsim

#endif
