// The panels that plug-ins describe through the host's panel service
// ("LWXPanel"), kept so that the stand-in host can show a panel as text and
// change a control through the plug-in's own get and set callbacks, as a
// user clicking in the real host's panel would.
//
// Hint lists are read as groups of pointer-sized words: a tag, the
// identifier it is about, one argument, and 0; a 0 where a tag would start
// ends the list. The host understands XPTAG_LABEL (argument: a label text;
// for identifier 0 the panel title) and XPTAG_STRLIST (argument: a null-ended
// list of choice names). Unknown tags are skipped up to their closing 0.
//
// Panels live in one process-wide registry (the panel service is a plain C
// table without a context); handles are the addresses of the records, and a
// handle the registry does not know is ignored by every service function.
#ifndef HOSTSIM_SERVICES_PANELS_H
#define HOSTSIM_SERVICES_PANELS_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/xpanel.h"

namespace hostsim {

struct PanelControl {
    unsigned long id = 0;
    std::string label;
    std::string controlClass; // "percent-env", "iPopChoice", ...
};

struct PanelDatum {
    unsigned long id = 0;
    std::string name;
    std::string dataType; // "percent-env", "integer", "float", "string", ...
};

struct Panel {
    int type = 0; // LWXP_VIEW or LWXP_FORM
    std::vector<PanelControl> controls;
    std::vector<PanelDatum> data;
    LWXPanelGetFunc *get = nullptr;
    LWXPanelSetFunc *set = nullptr;
    void *instance = nullptr;                                  // from viewInst
    std::map<unsigned long, void *> userData;                  // from setData
    std::map<unsigned long, std::string> labels;               // label hints; [0] is the title
    std::map<unsigned long, std::vector<std::string>> choices; // string-list hints
    std::vector<int> refreshCodes; // every set callback's result, in order
    int refreshes = 0;             // viewRefresh calls

    LWXPanelID id() { return reinterpret_cast<LWXPanelID>(this); }
    std::string title() const;
    const PanelDatum *datum(unsigned long id) const;
};

class PanelRegistry {
public:
    Panel *create(int type, const LWXPanelControl *controls);
    void destroy(LWXPanelID panel);
    Panel *find(LWXPanelID panel) const; // null for an unknown handle
    std::size_t size() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<const void *, std::unique_ptr<Panel>> panels_;
};

PanelRegistry &panelRegistry();

// Reads a hint list into the panel (see the format above).
void applyHints(Panel &panel, unsigned long id, const LWXPanelHint *hints);

// The value of a control as text, through the panel's get callback:
// choices by name ("Do normal mapping"), percentages as "100 %" with
// " (envelope)" / " (texture)" when the parameter has them, integers and
// floats as numbers; "?" when the plug-in gives no value.
std::string controlValueText(const Panel &panel, unsigned long id);

// The whole panel: its title, then one line per control with its label, its
// class and its value, and the choices of a choice control.
std::string panelText(const Panel &panel);

// Changing a control as the host does, through the plug-in's set callback;
// each returns the callback's refresh code (also kept in refreshCodes), or
// -1 when the panel has no set callback or the value cannot be given.
int setControlValue(Panel &panel, unsigned long id, void *value);
int setChoice(Panel &panel, unsigned long id, int index);
// By choice name; -1 for a name the control does not offer.
int setChoice(Panel &panel, unsigned long id, const std::string &name);
// A percentage control: the host first writes percent / 100 into the
// parameter (all three components) and then tells the plug-in.
int setPercent(Panel &panel, unsigned long id, double percent);

} // namespace hostsim

#endif
