// The channel information ("Channel Info 2"): walks the channel-group tree.
#include "host/services.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/services/current_scene.h"
#include "hostsim/services/handle_list.h"
#include "hostsim/services/service_tables.h"

namespace hostsim {

namespace {

// Steps through the children of parent, or through the top-level groups when parent is null. With
// top-level groups A and B, a null group gives A, A gives B and B gives null.
LWChanGroupID ciNextGroup(LWChanGroupID parent, LWChanGroupID group) noexcept {
    ParamWorld *w = currentParamWorld();
    if (!w)
        return nullptr;
    if (!parent)
        return reinterpret_cast<LWChanGroupID>(nextIn(w->topGroups(), group));
    // A parent that is not a live group ends the walk with null instead of falling back to the top
    // level.
    ChannelGroup *p = w->find<ChannelGroup>(parent);
    return p ? reinterpret_cast<LWChanGroupID>(nextIn(p->children, group)) : nullptr;
}

// Channels have no top-level list, so a parent that is not a live group gives null.
LWChannelID ciNextChannel(LWChanGroupID parent, LWChannelID channel) noexcept {
    ChannelGroup *p = currentRecord<ChannelGroup>(parent);
    return p ? reinterpret_cast<LWChannelID>(nextIn(p->channels, channel)) : nullptr;
}

// The text is the group's own string, so the pointer holds only until the name changes or the
// group goes.
const char *ciGroupName(LWChanGroupID group) noexcept {
    ChannelGroup *g = currentRecord<ChannelGroup>(group);
    return g ? g->name.c_str() : nullptr;
}

const char *ciChannelName(LWChannelID channel) noexcept {
    Channel *c = currentRecord<Channel>(channel);
    return c ? c->name.c_str() : nullptr;
}

LWChanGroupID ciGroupParent(LWChanGroupID group) noexcept {
    ChannelGroup *g = currentRecord<ChannelGroup>(group);
    return g ? reinterpret_cast<LWChanGroupID>(g->parent) : nullptr;
}

LWChanGroupID ciChannelParent(LWChannelID channel) noexcept {
    Channel *c = currentRecord<Channel>(channel);
    return c ? reinterpret_cast<LWChanGroupID>(c->group) : nullptr;
}

int ciChannelType(LWChannelID channel) noexcept {
    Channel *c = currentRecord<Channel>(channel);
    return c ? c->type : 0;
}

double ciChannelEvaluate(LWChannelID channel, LWTime time) noexcept {
    Channel *c = currentRecord<Channel>(channel);
    if (!c)
        return 0.0;
    // An envelope takes over from the channel's fixed value, which is then ignored at every time.
    return c->envelope ? c->envelope->evaluate(time) : c->value;
}

LWEnvelopeID ciChannelEnvelope(LWChannelID channel) noexcept {
    Channel *c = currentRecord<Channel>(channel);
    return c ? reinterpret_cast<LWEnvelopeID>(c->envelope) : nullptr;
}

// The entries are matched to the fields of LWChannelInfo by position, so their order must follow
// that struct.
const LWChannelInfo table = {
    ciNextGroup,     ciNextChannel, ciGroupName,       ciChannelName,     ciGroupParent,
    ciChannelParent, ciChannelType, ciChannelEvaluate, ciChannelEnvelope,
};

} // namespace

void *channelInfoTable() {
    return const_cast<LWChannelInfo *>(&table);
}

} // namespace hostsim
