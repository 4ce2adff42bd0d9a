// Everything behind the stand-in host's parameter handles: channel groups,
// channels, envelopes, variant parameters, textures and their layers,
// texture contexts and the image list, for one scene.
//
// Every record lives in one registry keyed by its address (the handle), so
// that a service can check a handle before it touches the record: a stale
// or foreign handle makes the service do nothing. Structural changes
// (create, destroy) take the registry's lock exclusively, look-ups take it
// shared, unless the looking thread has found the same handle since the last
// structural change anywhere (a per-thread memory of recent answers, dropped
// by a generation number that every change bumps); the records' own fields are changed on the
// host's thread and only read while rendering, as with any host. No plug-in callback is ever made
// with the lock held.
#ifndef HOSTSIM_SCENE_PARAM_WORLD_H
#define HOSTSIM_SCENE_PARAM_WORLD_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "hostsim/scene/envelope.h"
#include "hostsim/scene/image.h"
#include "hostsim/scene/texture.h"
#include "hostsim/scene/texture_filter.h"
#include "hostsim/scene/vparam.h"

namespace hostsim {

// What the images that a scene loads may take together, unless set.
constexpr std::uint64_t kDefaultImageBudget = std::uint64_t(4) << 30;

class ParamWorld {
public:
    ParamWorld();
    ~ParamWorld();
    ParamWorld(const ParamWorld &) = delete;
    ParamWorld &operator=(const ParamWorld &) = delete;

    // The live record of the right kind behind a handle, or null.
    template <class T> T *find(const void *handle) const {
        return dynamic_cast<T *>(findRecord(handle));
    }

    // ---- groups, channels, envelopes
    ChannelGroup *createGroup(ChannelGroup *parent, const std::string &name);
    void destroyGroup(ChannelGroup *group); // with its subgroups and channels
    const std::vector<ChannelGroup *> &topGroups() const { return topGroups_; }
    Channel *createChannel(ChannelGroup *group, const std::string &name);
    // An envelope with a channel of its name in group (none when group is null).
    Envelope *createEnvelope(ChannelGroup *group, const std::string &name, int type);
    void destroyEnvelope(Envelope *envelope);
    // Gives a channel an envelope of its own (keeps one it has).
    Envelope *envelopeChannel(Channel *channel);

    // ---- variant parameters
    VParam *createVParam(int paramType, int textureType);
    void destroyVParam(VParam *param);
    // The parameter's texture, made (owned by the parameter) when it has none.
    Texture *ensureTexture(VParam &param);
    // Envelope for one component, made in the parameter's group when missing;
    // a colour or vector gets all three at once, the others flat at their value.
    Envelope *ensureEnvelope(VParam &param, int component);
    // An envelope of the parameter's own in one slot, that slot alone (for
    // records and copies that say exactly which slots are animated).
    Envelope *createSlotEnvelope(VParam &param, int component);
    void copyVParam(VParam &to, const VParam &from);

    // ---- textures
    TextureContext *createContext(const LWTxtrParamFuncs &funcs);
    void destroyContext(TextureContext *context);
    Texture *createTexture(int returnType, const std::string &name, TextureContext *context,
                           void *userData);
    void destroyTexture(Texture *texture);
    void copyTexture(Texture &to, const Texture &from);
    // Appends a layer; notify sends the owner parameter's layer-added event.
    TextureLayer *addLayer(Texture &texture, int type, bool notify = true);
    void removeAllLayers(Texture &texture);
    void setTextureEnvGroup(Texture &texture, ChannelGroup *group);
    // `scene` (null for none) names the layers' items to their gradient inputs.
    void textureNewTime(Texture &texture, double time, int frame, Scene *scene);
    void textureCleanup(Texture &texture);
    // Asks the owner parameter's event function for the bounding box of what
    // the texture covers and fits the layer's position and size to it.
    bool autoSizeLayer(TextureLayer &layer);

    // ---- images
    // Files are held by imageFilePath's rule, whatever form they are given in.
    Image *addImage(const std::string &name, const std::string &filename);
    // An image whose samples were read from `filename` (moved out of
    // `read`), counted against the budget that loaded images share.
    Image *addReadImage(Image &read, const std::string &filename);
    // What the budget leaves for the next image's samples.
    std::uint64_t imageRoom() const {
        return imageBudget_ > imageBytes_ ? imageBudget_ - imageBytes_ : 0;
    }
    void setImageBudget(std::uint64_t bytes) { imageBudget_ = bytes; }
    std::uint64_t imageBudget() const { return imageBudget_; }
    std::uint64_t imageBytes() const { return imageBytes_; }
    // How textures read images. Set before images are loaded: a filter other
    // than bilinear makes each loaded image's mip levels, within the budget.
    void setTextureFilter(TextureFilter filter) { textureFilter_ = filter; }
    TextureFilter textureFilter() const { return textureFilter_; }
    // Where the scene file being loaded lives: saved image records with a
    // relative file name are read from there.
    void setSceneFolder(const std::string &folder) { sceneFolder_ = folder; }
    const std::string &sceneFolder() const { return sceneFolder_; }
    const std::vector<Image *> &images() const { return images_; }
    Image *imageByFilename(const std::string &filename) const;

    // The null-ended surface lists handed out by the surface functions,
    // kept here so that the pointers stay valid.
    LWSurfaceID *surfaceList(const std::string &key, std::vector<LWSurfaceID> surfaces);

private:
    template <class T> T *adopt(std::unique_ptr<T> record) {
        T *raw = record.get();
        std::unique_lock<std::shared_mutex> lock(mutex_);
        records_.emplace(static_cast<const void *>(raw), std::move(record));
        return raw;
    }
    // Any record behind a handle, or null, under the reader lock.
    ParamRecord *findRecord(const void *handle) const;
    void erase(const void *handle);
    std::vector<VParam *> vparams() const; // every live variant parameter
    void detachChannel(Channel *channel);
    void destroyChannel(Channel *channel);
    void destroyLayer(TextureLayer *layer);
    void makeLayerChannels(TextureLayer &layer);
    void copyLayer(TextureLayer &to, const TextureLayer &from);
    void cleanupLayer(TextureLayer &layer);

    mutable std::shared_mutex mutex_;
    std::unordered_map<const void *, std::unique_ptr<ParamRecord>> records_;
    std::vector<ChannelGroup *> topGroups_;
    std::vector<Image *> images_;
    std::uint64_t imageBudget_ = kDefaultImageBudget;
    std::uint64_t imageBytes_ = 0;
    TextureFilter textureFilter_ = kDefaultTextureFilter;
    std::string sceneFolder_;
    std::vector<Texture *> textures_;
    std::mutex listMutex_;
    std::map<std::string, std::vector<LWSurfaceID>> surfaceLists_;
};

std::shared_ptr<ParamWorld> makeParamWorld();

} // namespace hostsim

#endif
