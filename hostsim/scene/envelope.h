// Channel groups, channels and envelopes of the stand-in host.
//
// Groups form a tree (a null parent is the top level); a group holds
// subgroups and channels; a channel may carry an envelope. Envelopes are
// keyed curves evaluated linearly between keys and held flat outside them.
// Handles given out are the addresses of these records.
#ifndef HOSTSIM_SCENE_ENVELOPE_H
#define HOSTSIM_SCENE_ENVELOPE_H

#include <memory>
#include <string>
#include <vector>

#include "hostsim/scene/param_record.h"

namespace hostsim {

struct Channel;
struct Envelope;

struct ChannelGroup : ParamRecord {
    std::string name;
    ChannelGroup *parent = nullptr;
    std::vector<ChannelGroup *> children; // in creation order
    std::vector<Channel *> channels;      // in creation order
};

struct Channel : ParamRecord {
    std::string name;
    ChannelGroup *group = nullptr;
    Envelope *envelope = nullptr; // null: the channel is a plain value
    double value = 0.0;           // what the channel gives without an envelope
    int type = 0;
};

struct EnvelopeKey {
    double time = 0.0;
    double value = 0.0;
};

struct Envelope : ParamRecord {
    std::string name;
    int type = 0;
    Channel *channel = nullptr; // the channel that shows this envelope, if any
    // Keys sorted by time. Each key is its own allocation so that its address
    // can serve as the key handle while others are added or removed.
    std::vector<std::unique_ptr<EnvelopeKey>> keys;

    double evaluate(double time) const;
    EnvelopeKey *addKey(double time, double value); // replaces a key at the same time
    void sortKeys();
    bool hasKey(const EnvelopeKey *key) const;
    void removeKey(const EnvelopeKey *key);
    void copyKeysFrom(const Envelope &other);
};

} // namespace hostsim

#endif
