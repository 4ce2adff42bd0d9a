// The common base of every record that the stand-in host hands out as a
// handle through its parameter services (groups, channels, envelopes,
// variant parameters, textures, layers, contexts, images). A shared base
// lets the registry tell a live handle of the right kind from a stale or
// foreign pointer before anything is dereferenced.
#ifndef HOSTSIM_SCENE_PARAM_RECORD_H
#define HOSTSIM_SCENE_PARAM_RECORD_H

namespace hostsim {

struct ParamRecord {
    ParamRecord() = default;
    ParamRecord(const ParamRecord &) = delete;
    ParamRecord &operator=(const ParamRecord &) = delete;
    virtual ~ParamRecord() = default;
};

} // namespace hostsim

#endif
