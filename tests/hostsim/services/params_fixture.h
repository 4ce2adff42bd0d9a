// A fresh stand-in host with its parameter, texture, envelope and image
// services, for the tests of those services.
#ifndef ONDLE_TESTS_HOSTSIM_SERVICES_PARAMS_FIXTURE_H
#define ONDLE_TESTS_HOSTSIM_SERVICES_PARAMS_FIXTURE_H

#include <gtest/gtest.h>

#include "host/services.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/scene/texture_building.h"
#include "hostsim/services/host.h"

// Members are initialised in the order they are declared, so the host must stay first: the scene
// reference and the service tables all depend on it. The reference is bound once, so a test that
// gives the host a new scene has to go through host.scene() afterwards.
class ParamsTest : public ::testing::Test {
protected:
    // Runs inside member initialisers and returns a value, where a fatal assertion is not
    // possible. A missing service is reported by name and leaves a null pointer.
    template <class T> const T *service(const char *name) {
        auto *t = static_cast<const T *>(hostsim::Host::global()(name, 0));
        EXPECT_NE(t, nullptr) << name;
        return t;
    }

    hostsim::Host host;
    hostsim::Scene &scene = host.scene();
    const LWVParmFuncs *vp = service<LWVParmFuncs>(LWVPARMFUNCS_GLOBAL);
    const LWEnvelopeFuncs *env = service<LWEnvelopeFuncs>(LWENVELOPEFUNCS_GLOBAL);
    const LWChannelInfo *chan = service<LWChannelInfo>(LWCHANNELINFO_GLOBAL);
    const LWTextureFuncs *tx = service<LWTextureFuncs>(LWTEXTUREFUNCS_GLOBAL);
    const LWImageList *images = service<LWImageList>(LWIMAGELIST_GLOBAL);
    const LWSurfaceFuncs *surf = service<LWSurfaceFuncs>(LWSURFACEFUNCS_GLOBAL);
    const LWSceneObjects *objects = service<LWSceneObjects>(LWSCENEOBJECTS_GLOBAL);

    // A micropolygon record at an object-space position.
    LWMicropol spotAt(double x, double y, double z) {
        LWMicropol mp;
        // Initialises the record first, since only the two positions are filled in afterwards.
        vp->initMP(&mp);
        // Object and world positions are set alike, as for an object that is not moved.
        mp.oPos[0] = mp.wPos[0] = x;
        mp.oPos[1] = mp.wPos[1] = y;
        mp.oPos[2] = mp.wPos[2] = z;
        return mp;
    }
    // A single-pixel image of one colour.
    hostsim::Image *solid(const char *name, float r, float g, float b, float a = 1.0f) {
        return hostsim::makeImage(scene, name, 1, 1, {r, g, b, a});
    }
};

#endif
