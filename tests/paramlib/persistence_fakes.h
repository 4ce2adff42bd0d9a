// A small in-memory host for the persistence tests: variant parameters,
// envelopes, textures with layers, channel groups and an image list. Each
// host record it writes into a block is one I4 (or, for an image, its file
// name), so that tests can state exact bytes. Its loads rebuild nothing:
// a test sets up the parameter, texture and layers as the host's own load
// would have left them.
#ifndef ONDLE_TESTS_PARAMLIB_PERSISTENCE_FAKES_H
#define ONDLE_TESTS_PARAMLIB_PERSISTENCE_FAKES_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/services.h"
#include "hostsim/services/host.h"
#include "paramlib/textured_param.h"
#include "tests/support/call_count.h"
#include "tests/support/fake_handle.h"
#include "tests/support/paramlib_state.h"

// Serves the library's host calls from maps and vectors that a test fills beforehand and inspects
// afterwards. The function tables hold lambdas without captures, so each one that needs data
// reaches it through self(), the current fake. Construction makes the object current, fills the
// tables, offers them to the host and resets the library, and only then can parameters be made.
// Handles are invented numbers, with a different base for each kind, and saves, loads and image
// changes are logged in calls in the order they happen.
struct PersistenceHost {
    struct Vparam {
        int record = 0; // what the host's save writes and its load reads
        LWEnvelopeID env[3] = {nullptr, nullptr, nullptr};
        LWTextureID texture = nullptr;
        // Handed back unchanged by getState; it is not worked out from env or texture, so a test
        // sets it to match them.
        int state = 0;
    };
    struct Layer {
        bool showsImage = false; // an image layer answers tag 9
        LWImageID image = nullptr;
        LWChanGroupID group = nullptr;
    };
    struct Image {
        LWImageID id;
        // Keeps a null name apart from an empty one, which the string alone could not do.
        bool named;
        std::string name;
        std::string file;
    };

    hostsim::Host host;
    std::map<LWVParmID, Vparam> vparams;
    std::map<LWEnvelopeID, int> envelopes; // envelope -> its record
    std::map<LWTextureID, std::vector<LWTLayerID>> textures;
    std::map<LWTextureID, int> textureRecords;
    std::map<LWTLayerID, Layer> layers;
    std::map<LWChanGroupID, std::vector<LWChannelID>> groups;
    std::map<LWChannelID, LWEnvelopeID> channelEnvelopes;
    std::vector<Image> images;
    std::vector<std::string> calls; // "vparm.load", "image.sceneLoad", ...

    // The tables are shared by every fake: the library keeps the pointers it
    // acquired, and each call goes to the newest fake still alive.
    struct Tables {
        LWVParmFuncs vparm{};
        LWEnvelopeFuncs env{};
        LWTextureFuncs tex{};
        LWChannelInfo chan{};
        LWImageList imageList{};
    };
    // A function-local static outlives each fake, so pointers the library still holds stay valid
    // between tests.
    static Tables &tables() {
        static Tables t;
        return t;
    }
    // These references lead to the shared tables, so replacing a function through one affects all
    // fakes until a later constructor assigns it again.
    LWVParmFuncs &vparm = tables().vparm;
    LWEnvelopeFuncs &env = tables().env;
    LWTextureFuncs &tex = tables().tex;
    LWChannelInfo &chan = tables().chan;
    LWImageList &imageList = tables().imageList;

    // Returns a reference to the pointer itself so that the constructor and destructor can assign
    // to it.
    static PersistenceHost *&current() {
        static PersistenceHost *fake = nullptr;
        return fake;
    }
    // Dereferences without a check: a call through the tables needs a living fake.
    static PersistenceHost &self() { return *current(); }

    // previous takes the old pointer in the initializer list, before the body overwrites it.
    PersistenceHost() : previous(current()) {
        current() = this;
        vparm.create = [](int, int) {
            auto &f = self();
            const auto id = fakeHandle<LWVParmID>(0x1000 + f.vparams.size());
            // The number is taken before the entry is added, so the first parameter gets 0x1000
            // and the second 0x1001. The bare lookup on the next line creates the default entry.
            f.vparams[id];
            return id;
        };
        vparm.destroy = [](LWVParmID v) { self().vparams.erase(v); };
        // Setup and setVal report 1 and drop their arguments, so nothing passed to them appears in
        // Vparam.
        vparm.setup = [](LWVParmID, const char *, LWChanGroupID, LWTxtrContextID, LWVP_EventFunc *,
                         const char *, void *) { return 1; };
        vparm.setVal = [](LWVParmID, double *) { return 1; };
        vparm.save = [](LWVParmID v, const LWSaveState *s) -> LWError {
            self().calls.push_back("vparm.save");
            s->writeI4(s->writeData, &self().vparams[v].record, 1);
            return nullptr;
        };
        vparm.load = [](LWVParmID v, const LWLoadState *l) -> LWError {
            self().calls.push_back("vparm.load");
            l->readI4(l->readData, &self().vparams[v].record, 1);
            return nullptr;
        };
        vparm.getEnv = [](LWVParmID v, LWEnvelopeID out[3]) {
            // Fills all three slots, with null where the parameter has no envelope.
            for (int i = 0; i < 3; ++i)
                out[i] = self().vparams[v].env[i];
        };
        vparm.getState = [](LWVParmID v) { return self().vparams[v].state; };
        vparm.getTex = [](LWVParmID v) { return self().vparams[v].texture; };

        env.save = [](LWEnvelopeID e, const LWSaveState *s) -> LWError {
            self().calls.push_back("env.save");
            s->writeI4(s->writeData, &self().envelopes[e], 1);
            return nullptr;
        };
        env.load = [](LWEnvelopeID e, const LWLoadState *l) -> LWError {
            self().calls.push_back("env.load");
            l->readI4(l->readData, &self().envelopes[e], 1);
            return nullptr;
        };

        tex.save = [](LWTextureID t, const LWSaveState *s) {
            self().calls.push_back("tex.save");
            s->writeI4(s->writeData, &self().textureRecords[t], 1);
        };
        tex.load = [](LWTextureID t, const LWLoadState *l) {
            self().calls.push_back("tex.load");
            l->readI4(l->readData, &self().textureRecords[t], 1);
        };
        tex.firstLayer = [](LWTextureID t) -> LWTLayerID {
            // operator[] makes an empty list for a texture not seen before, which then reads as
            // having no layers.
            const auto &list = self().textures[t];
            return list.empty() ? nullptr : list.front();
        };
        tex.nextLayer = [](LWTextureID t, LWTLayerID layer) -> LWTLayerID {
            const auto &list = self().textures[t];
            // The last layer is left out of the search and so falls through to null: with layers A
            // and B, A gives B and B gives null. Writing i + 1 also keeps an empty list from
            // wrapping below zero.
            for (std::size_t i = 0; i + 1 < list.size(); ++i)
                if (list[i] == layer)
                    return list[i + 1];
            return nullptr;
        };
        tex.getParam = [](LWTLayerID layer, int tag, void *data) {
            const Layer &l = self().layers[layer];
            // A refusal returns 0 and leaves data untouched. An image layer without an image still
            // answers 1 and stores null, so callers can tell the two apart.
            if (tag != TXTAG_IMAGE || !l.showsImage)
                return 0;
            *static_cast<LWImageID *>(data) = l.image;
            return 1;
        };
        tex.setParam = [](LWTLayerID layer, int tag, void *data) {
            Layer &l = self().layers[layer];
            if (tag != TXTAG_IMAGE || !l.showsImage)
                return 0;
            // Logged after the tag check, so the count covers only changes that took effect.
            self().calls.push_back("tex.setImage");
            l.image = *static_cast<LWImageID *>(data);
            return 1;
        };
        tex.layerEnvGroup = [](LWTLayerID layer) { return self().layers[layer].group; };

        chan.nextChannel = [](LWChanGroupID g, LWChannelID c) -> LWChannelID {
            const auto &list = self().groups[g];
            // A null channel asks for the first one, which is how a walk through the group starts.
            if (!c)
                return list.empty() ? nullptr : list.front();
            for (std::size_t i = 0; i + 1 < list.size(); ++i)
                if (list[i] == c)
                    return list[i + 1];
            return nullptr;
        };
        chan.channelEnvelope = [](LWChannelID c) { return self().channelEnvelopes[c]; };

        imageList.first = []() -> LWImageID {
            return self().images.empty() ? nullptr : self().images.front().id;
        };
        imageList.next = [](LWImageID img) -> LWImageID {
            const auto &list = self().images;
            for (std::size_t i = 0; i + 1 < list.size(); ++i)
                if (list[i].id == img)
                    return list[i + 1].id;
            return nullptr;
        };
        imageList.name = [](LWImageID img) -> const char * {
            for (const Image &i : self().images)
                if (i.id == img)
                    return i.named ? i.name.c_str() : nullptr;
            return nullptr;
        };
        imageList.sceneSave = [](const LWSaveState *s, LWImageID img) {
            // Logged before the search, so a call with an unlisted image is counted although it
            // writes nothing.
            self().calls.push_back("image.sceneSave");
            for (const Image &i : self().images)
                if (i.id == img)
                    s->writeStr(s->writeData, i.file.c_str());
        };
        imageList.sceneLoad = [](const LWLoadState *l) -> LWImageID {
            self().calls.push_back("image.sceneLoad");
            char file[256] = "";
            // When readStr reports zero or less, no image is added and the caller gets null; the
            // call is already logged.
            if (l->readStr(l->readData, file, sizeof file) <= 0)
                return nullptr;
            // Adds a new entry at each load, so loading the same file twice gives two images with
            // different handles.
            return self().addImage(file, file); // a loaded image goes by its file name
        };

        host.offer(LWVPARMFUNCS_GLOBAL, &vparm);
        host.offer(LWENVELOPEFUNCS_GLOBAL, &env);
        host.offer(LWTEXTUREFUNCS_GLOBAL, &tex);
        host.offer(LWCHANNELINFO_GLOBAL, &chan);
        host.offer(LWIMAGELIST_GLOBAL, &imageList);
        // Comes after the offers, so that the library starts afresh with a host that already has
        // its tables.
        resetParamLibState();
    }
    ~PersistenceHost() {
        // Left to member destruction, the parameters would go after current() had moved on, and
        // their calls would reach the previous fake or a null pointer.
        owned.clear(); // their destructors still call this host
        if (current() == this)
            current() = previous;
    }
    // A copy would not be the object that current() points to, so table calls would bypass it.
    PersistenceHost(const PersistenceHost &) = delete;
    PersistenceHost &operator=(const PersistenceHost &) = delete;

    // A parameter set up without gradient inputs, so that nothing but the
    // fake's tables is involved.
    ondle::TexturedParam *newParam() {
        // The fake owns the parameter, and the returned pointer lasts as long as the fake. Growth
        // of the vector moves the unique_ptr, not the object.
        owned.push_back(std::make_unique<ondle::TexturedParam>("p", LWVP_PERCENT, LWVPDT_NOTXTR,
                                                               nullptr, "test", nullptr));
        return owned.back().get();
    }
    // The reference stays valid while other parameters are added, because map entries do not move.
    Vparam &of(ondle::TexturedParam *p) { return vparams[p->vparam]; }

    LWEnvelopeID addEnvelope(int record) {
        const auto id = fakeHandle<LWEnvelopeID>(0x2000 + envelopes.size());
        envelopes[id] = record;
        return id;
    }
    // A texture whose layers show the given images (null: no image); a layer
    // of kNoImageLayer answers no tag 9 at all.
    LWTextureID addTexture(const std::vector<LWImageID> &layerImages, int record = 0) {
        const auto id = fakeHandle<LWTextureID>(0x3000 + textures.size());
        auto &list = textures[id];
        for (LWImageID img : layerImages) {
            const auto layer = fakeHandle<LWTLayerID>(0x4000 + layers.size());
            // A real image gives {true, img}, null gives {true, null}, and kNoImageLayer() gives
            // {false, null}, so the marker itself is never stored as an image.
            layers[layer] = {img != kNoImageLayer(), img == kNoImageLayer() ? nullptr : img,
                             nullptr};
            list.push_back(layer);
        }
        textureRecords[id] = record;
        return id;
    }
    // All bits set, because null already stands for an image layer without an image and addImage
    // counts up from 0x7000.
    static LWImageID kNoImageLayer() { return fakeHandle<LWImageID>(~std::uintptr_t{0}); }
    // Gives a layer an envelope group whose channels have these envelopes
    // (null: a channel without one).
    void addLayerChannels(LWTLayerID layer, const std::vector<LWEnvelopeID> &channelEnvs) {
        const auto group = fakeHandle<LWChanGroupID>(0x5000 + groups.size());
        auto &list = groups[group];
        for (LWEnvelopeID e : channelEnvs) {
            const auto ch = fakeHandle<LWChannelID>(0x6000 + channelEnvelopes.size());
            // A null envelope is stored too, so the map grows with each channel and the next one
            // gets a new number: two channels in a new fake get 0x6000 and 0x6001.
            channelEnvelopes[ch] = e;
            list.push_back(ch);
        }
        // Replaces any group the layer had; a second call does not add to the first.
        layers[layer].group = group;
    }
    // A null name: an image that the image list names null.
    LWImageID addImage(const char *name, const std::string &file) {
        const auto id = fakeHandle<LWImageID>(0x7000 + images.size());
        images.push_back({id, name != nullptr, name ? name : "", file});
        return id;
    }
    // There is no range check: i must be below the number of layers the texture was given.
    LWImageID imageOfLayer(LWTextureID t, std::size_t i) { return layers[textures[t][i]].image; }
    int count(const std::string &call) const { return callCount(calls, call); }

private:
    // The fake that was current before this one, or null; putting it back lets an outer fake serve
    // again after an inner one ends.
    PersistenceHost *previous;
    std::vector<std::unique_ptr<ondle::TexturedParam>> owned;
};

#endif
