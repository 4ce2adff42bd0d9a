// The panel service: keeps what a plug-in describes (hostsim/services/panels.h)
// and never draws anything; post and open answer as if the user pressed OK.
#include "host/xpanel.h"
#include "hostsim/services/panels.h"
#include "hostsim/services/service_tables.h"

namespace hostsim {

namespace {

Panel *lookup(LWXPanelID panel) {
    return panelRegistry().find(panel);
}

void xpDestroy(LWXPanelID panel) {
    panelRegistry().destroy(panel);
}

LWXPanelID xpCreate(int type, LWXPanelControl *controls) {
    return panelRegistry().create(type, controls)->id();
}

void xpDescribe(LWXPanelID panel, LWXPanelDataDesc *data, LWXPanelGetFunc *get,
                LWXPanelSetFunc *set) {
    Panel *p = lookup(panel);
    if (!p)
        return;
    // Cleared first, so describing a panel again replaces its earlier list instead of extending
    // it.
    p->data.clear();
    // The list ends at the first entry whose vid is 0. A null data pointer gives an empty list,
    // and null names or types become empty strings.
    for (const LWXPanelDataDesc *d = data; d && d->vid; ++d)
        p->data.push_back({d->vid, d->name ? d->name : "", d->datatype ? d->datatype : ""});
    p->get = get;
    p->set = set;
}

void xpHint(LWXPanelID panel, unsigned long id, LWXPanelHint *hints) {
    if (Panel *p = lookup(panel))
        applyHints(*p, id, hints);
}

void *xpGetData(LWXPanelID panel, unsigned long id) {
    Panel *p = lookup(panel);
    if (!p)
        return nullptr;
    // Uses find rather than indexing, so asking for an unset id adds no entry. A null answer can
    // also mean that null was stored.
    auto it = p->userData.find(id);
    return it == p->userData.end() ? nullptr : it->second;
}

void xpSetData(LWXPanelID panel, unsigned long id, void *data) {
    if (Panel *p = lookup(panel))
        p->userData[id] = data;
}

void xpViewInst(LWXPanelID panel, void *inst) {
    if (Panel *p = lookup(panel))
        p->instance = inst;
}

void xpViewRefresh(LWXPanelID panel) {
    // Nothing is redrawn; the request is only counted.
    if (Panel *p = lookup(panel))
        ++p->refreshes;
}

int xpPost(LWXPanelID panel) {
    // A known panel answers 1 at once, without waiting or calling back; an unknown one answers 0.
    return lookup(panel) ? 1 : 0;
}

int xpOpen(LWXPanelID panel) {
    return lookup(panel) ? 1 : 0;
}

// The leading 1 fills a plain number member ahead of the functions; the rest must follow the order
// of LWXPanelFuncs.
const LWXPanelFuncs table = {
    1,         xpDestroy,  xpCreate,      xpDescribe, xpHint, xpGetData,
    xpSetData, xpViewInst, xpViewRefresh, xpPost,     xpOpen,
};

} // namespace

void *xpanelTable() {
    return const_cast<LWXPanelFuncs *>(&table);
}

} // namespace hostsim
