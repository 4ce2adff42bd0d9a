// The stand-in host's panel service: what it keeps of a described panel,
// how it reads hints, and that it ignores handles it never gave out.
#include <gtest/gtest.h>

#include "host/xpanel.h"
#include "hostsim/services/panels.h"
#include "hostsim/services/service_tables.h"

namespace {

// The instance behind the panel. The count of sets shows whether a change reached the callback at
// all, apart from whether it altered a value.
struct Values {
    int choice = 1;
    double number = 2.5;
    int sets = 0;
};

// Hands out the address of the field itself, so the host must read it as the type described for
// that identifier: an integer for 1, a double for 2.
void *getValue(void *inst, unsigned long vid) {
    auto *v = static_cast<Values *>(inst);
    return vid == 1 ? static_cast<void *>(&v->choice) : vid == 2 ? &v->number : nullptr;
}

// Counts the call before looking at the identifier, so refused changes count too. Only the choice
// can be altered, and only that asks for a redraw.
int setValue(void *inst, unsigned long vid, void *value) {
    auto *v = static_cast<Values *>(inst);
    ++v->sets;
    if (vid != 1)
        return LWXPRC_NONE;
    v->choice = *static_cast<int *>(value);
    return LWXPRC_DRAW;
}

} // namespace

TEST(Panels, KeepsTheDescriptionAndChangesValuesThroughTheCallbacks) {
    // The registry is shared by the whole process, so panels left by an earlier test are dropped
    // first.
    hostsim::panelRegistry().clear();
    const auto *xp = static_cast<const LWXPanelFuncs *>(hostsim::xpanelTable());
    ASSERT_TRUE(xp);
    // An all-zero row ends each table. The identifiers 1 and 2 tie a control to its data
    // description, its hints and the callbacks.
    LWXPanelControl controls[] = {{1, "Pick:", "iPopChoice"}, {2, "Size:", "float"}, {0, 0, 0}};
    LWXPanelDataDesc data[] = {{1, "pick", "integer"}, {2, "size", "float"}, {0, 0, 0}};
    const char *names[] = {"Small", "Large", nullptr};
    // A flat list of tags, each followed by its arguments. The choice names come after the unknown
    // tag, so they show up in the text below only if the host steps over that tag correctly.
    LWXPanelHint hints[] = {XPTAG_LABEL,
                            0,
                            reinterpret_cast<LWXPanelHint>("Title"),
                            0,
                            0x3D00FFFF,
                            0,
                            7,
                            8,
                            0, // a tag this host does not know, about identifier 0
                            XPTAG_STRLIST,
                            1,
                            reinterpret_cast<LWXPanelHint>(names),
                            0,
                            0};
    Values values;
    LWXPanelID id = xp->create(LWXP_VIEW, controls);
    xp->hint(id, 0, hints);
    xp->describe(id, data, getValue, setValue);
    xp->viewInst(id, &values);
    xp->setData(id, 0, &values);
    EXPECT_EQ(xp->getData(id, 0), &values);
    EXPECT_EQ(xp->getData(id, 5), nullptr);

    hostsim::Panel *panel = hostsim::panelRegistry().find(id);
    ASSERT_TRUE(panel);
    // The text shows live values: choice 1 selects "Large", the second name, and 2.5 is read
    // through the callback.
    EXPECT_EQ(hostsim::panelText(*panel), "Title\n"
                                          "  Pick: [iPopChoice] Large\n"
                                          "    0: Small\n"
                                          "    1: Large\n"
                                          "  Size: [float] 2.5\n");
    EXPECT_EQ(hostsim::setChoice(*panel, 1, "Small"), LWXPRC_DRAW);
    EXPECT_EQ(values.choice, 0);
    EXPECT_EQ(hostsim::setChoice(*panel, 1, "Medium"), -1); // not offered: not sent
    EXPECT_EQ(hostsim::setChoice(*panel, 2, "Small"), -1);  // no choices at all
    // Of the three attempts only the first was sent; the other two were turned down before the
    // callback.
    EXPECT_EQ(values.sets, 1);
    EXPECT_EQ(panel->refreshCodes, std::vector<int>{LWXPRC_DRAW});

    xp->destroy(id);
    // From here the identifier is stale. The calls below must neither bring the panel back nor
    // fail.
    EXPECT_EQ(hostsim::panelRegistry().find(id), nullptr);
    // A handle the host no longer knows is ignored by every entry.
    xp->hint(id, 0, hints);
    xp->describe(id, data, getValue, setValue);
    xp->setData(id, 0, &values);
    EXPECT_EQ(xp->getData(id, 0), nullptr);
    EXPECT_EQ(xp->post(id), 0);
    xp->destroy(id);
}
