// Small in-memory variant-parameter, envelope and texture services for unit
// tests of the parameter library. They record every call in one log so that
// a test can check what was called, with what, and in which order.
//
// The host calls plain C functions, so the tables reach the fake through a
// process-wide pointer: one FakeParamServices at a time.
#ifndef ONDLE_TESTS_SUPPORT_FAKE_PARAM_SERVICES_H
#define ONDLE_TESTS_SUPPORT_FAKE_PARAM_SERVICES_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/services.h"
#include "hostsim/services/host.h"
#include "tests/support/call_count.h"
#include "tests/support/fake_handle.h"

struct FakeParamServices {
    struct Setup {
        LWVParmID vparam;
        std::string channelName;
        LWChanGroupID group;
        LWTxtrContextID context;
        LWVP_EventFunc *eventFunc;
        std::string pluginName;
        void *userData;
    };
    struct Group {
        LWChanGroupID id;
        LWChanGroupID parent;
        std::string name;
    };
    struct AddedParam {
        LWTxtrContextID context;
        LWTxtrParamDesc desc;
        std::string name; // desc.name copied, in case the caller's text goes away
    };

    // Every call by name, in order ("vparm.create", "env.createGroup", ...).
    std::vector<std::string> calls;

    // Variant parameters.
    std::vector<std::pair<int, int>> created; // (paramType, textureType)
    std::vector<Setup> setups;
    std::vector<std::vector<double>> setVals;
    std::vector<LWVParmID> destroyed;
    LWTextureID texture = nullptr; // what getTex answers
    bool createFails = false;      // create answers null
    double initialTxVal = 0.625;   // what initMP writes into txVal

    // Channel groups.
    std::vector<Group> groups;

    // Textures and texture contexts.
    std::vector<LWTxtrParamFuncs> contextFuncs; // one per contextCreate
    std::vector<AddedParam> addedParams;
    std::vector<LWTxtrContextID> destroyedContexts;
    std::vector<std::pair<LWTextureID, std::pair<double, int>>> newTimes;
    std::vector<LWTextureID> cleanups;
    std::vector<std::pair<LWTextureID, LWChanGroupID>> envGroups;

    LWVParmFuncs vparm{};
    LWEnvelopeFuncs env{};
    LWTextureFuncs tex{};

    static FakeParamServices *&current() {
        static FakeParamServices *fake = nullptr;
        return fake;
    }

    FakeParamServices() {
        current() = this;
        vparm.create = [](int paramType, int textureType) {
            auto &f = self();
            f.calls.push_back("vparm.create");
            f.created.emplace_back(paramType, textureType);
            return f.createFails ? nullptr : fakeHandle<LWVParmID>(0x1000 + f.created.size());
        };
        vparm.destroy = [](LWVParmID v) {
            self().calls.push_back("vparm.destroy");
            self().destroyed.push_back(v);
        };
        vparm.setup = [](LWVParmID v, const char *name, LWChanGroupID group, LWTxtrContextID gc,
                         LWVP_EventFunc *ev, const char *plugin, void *userData) {
            self().calls.push_back("vparm.setup");
            self().setups.push_back(
                {v, name ? name : "", group, gc, ev, plugin ? plugin : "", userData});
            return 1;
        };
        vparm.setVal = [](LWVParmID, double *value) {
            self().calls.push_back("vparm.setVal");
            self().setVals.push_back({value[0], value[1], value[2]});
            return 1;
        };
        vparm.getTex = [](LWVParmID) { return self().texture; };
        vparm.initMP = [](LWMicropol *mp) {
            // Whatever a host might leave in a fresh record, plus its own txVal.
            std::memset(static_cast<void *>(mp), 0x5A, sizeof *mp);
            mp->txVal = self().initialTxVal;
        };

        env.createGroup = [](LWChanGroupID parent, const char *name) {
            auto &f = self();
            f.calls.push_back("env.createGroup");
            const auto id = fakeHandle<LWChanGroupID>(0x2000 + f.groups.size());
            f.groups.push_back({id, parent, name ? name : ""});
            return id;
        };

        tex.contextCreate = [](LWTxtrParamFuncs funcs) {
            auto &f = self();
            f.calls.push_back("tex.contextCreate");
            f.contextFuncs.push_back(funcs);
            return fakeHandle<LWTxtrContextID>(0x3000 + f.contextFuncs.size());
        };
        tex.contextDestroy = [](LWTxtrContextID c) {
            self().calls.push_back("tex.contextDestroy");
            self().destroyedContexts.push_back(c);
        };
        tex.contextAddParam = [](LWTxtrContextID c, LWTxtrParamDesc desc) {
            self().calls.push_back("tex.contextAddParam");
            self().addedParams.push_back({c, desc, desc.name ? desc.name : ""});
        };
        tex.newtime = [](LWTextureID t, LWTime time, LWFrame frame) {
            self().calls.push_back("tex.newtime");
            self().newTimes.push_back({t, {time, frame}});
        };
        tex.cleanup = [](LWTextureID t) {
            self().calls.push_back("tex.cleanup");
            self().cleanups.push_back(t);
        };
        tex.setEnvGroup = [](LWTextureID t, LWChanGroupID g) {
            self().calls.push_back("tex.setEnvGroup");
            self().envGroups.emplace_back(t, g);
        };
    }
    ~FakeParamServices() {
        if (current() == this)
            current() = nullptr;
    }
    FakeParamServices(const FakeParamServices &) = delete;
    FakeParamServices &operator=(const FakeParamServices &) = delete;

    // Offers the three tables under their service names.
    void offerTo(hostsim::Host &host) {
        host.offer(LWVPARMFUNCS_GLOBAL, &vparm);
        host.offer(LWENVELOPEFUNCS_GLOBAL, &env);
        host.offer(LWTEXTUREFUNCS_GLOBAL, &tex);
    }

    int count(const std::string &call) const { return callCount(calls, call); }

private:
    static FakeParamServices &self() { return *current(); }
};

#endif
