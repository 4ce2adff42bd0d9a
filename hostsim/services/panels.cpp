/*
 * Keeps the panels that plug-ins describe, and reads and changes their controls through the
 * plug-in's own callbacks. A panel is created in the registry with its controls, and applyHints
 * then fills in its labels and choice names. Reading goes through the get callback, whose untyped
 * result is interpreted by the data type or control class; writing goes through setControlValue,
 * which records each refresh code. The registry's mutex guards only its map, not the contents of a
 * panel.
 */
#include "hostsim/services/panels.h"

#include <cstdint>
#include <cstdio>
#include <sstream>

#include "host/services.h"
#include "hostsim/services/service_tables.h"

namespace hostsim {

// Identifier 0 in the labels is the panel itself; without such a hint the title is empty.
std::string Panel::title() const {
    auto it = labels.find(0);
    return it == labels.end() ? std::string() : it->second;
}

const PanelDatum *Panel::datum(unsigned long vid) const {
    for (const PanelDatum &d : data)
        if (d.id == vid)
            return &d;
    return nullptr;
}

// The control list ends at the first entry with a null cid, and a null list gives a panel without
// controls. The record is filled before the lock is taken, so the mutex is held only for the
// insertion.
Panel *PanelRegistry::create(int type, const LWXPanelControl *controls) {
    auto panel = std::make_unique<Panel>();
    panel->type = type;
    for (const LWXPanelControl *c = controls; c && c->cid; ++c)
        panel->controls.push_back(
            {c->cid, c->label ? c->label : "", c->ctrlclass ? c->ctrlclass : ""});
    std::lock_guard<std::mutex> lock(mutex_);
    // The address is taken before the move, since it serves as the map key and as the handle while
    // the map owns the record.
    Panel *raw = panel.get();
    panels_[raw] = std::move(panel);
    return raw;
}

void PanelRegistry::destroy(LWXPanelID panel) {
    // Declared before the lock so that it is destroyed after it: the panel's memory is released
    // once the mutex is free again.
    std::unique_ptr<Panel> gone;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = panels_.find(panel);
    if (it != panels_.end()) {
        gone = std::move(it->second);
        panels_.erase(it);
    }
}

// The handle is compared as a key and not dereferenced, so an unknown one just gives null. The
// lock covers the lookup alone; the returned record lives until destroy or clear removes it.
Panel *PanelRegistry::find(LWXPanelID panel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = panels_.find(panel);
    return it == panels_.end() ? nullptr : it->second.get();
}

std::size_t PanelRegistry::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return panels_.size();
}

void PanelRegistry::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    panels_.clear();
}

PanelRegistry &panelRegistry() {
    static PanelRegistry registry;
    return registry;
}

// Walks the words group by group. For XPTAG_LABEL, 0, a text, 0, 0 the first 0 is taken as the
// identifier, so the text becomes the title; the next 0 closes the group and the last ends the
// list. A later hint for the same identifier replaces the earlier one.
void applyHints(Panel &panel, unsigned long, const LWXPanelHint *hints) {
    if (!hints)
        return;
    const LWXPanelHint *w = hints;
    while (*w != XPTAG_END) {
        const LWXPanelHint tag = *w++;
        if (tag == XPTAG_LABEL || tag == XPTAG_STRLIST) {
            // Identifier and argument are consumed before the search for the closing 0, because
            // either may be 0 itself.
            const auto vid = static_cast<unsigned long>(*w++);
            const LWXPanelHint arg = *w++;
            if (tag == XPTAG_LABEL) {
                const char *text = reinterpret_cast<const char *>(arg);
                panel.labels[vid] = text ? text : "";
            } else {
                std::vector<std::string> names;
                // Copies the names, so the plug-in's array need not outlive the call. A null array
                // leaves an empty choice list.
                for (const char *const *s = reinterpret_cast<const char *const *>(arg); s && *s;
                     ++s)
                    names.emplace_back(*s);
                panel.choices[vid] = std::move(names);
            }
        } else {
            ++w; // the identifier, which may be 0
        }
        // Up to and past the group's closing 0 (for an unknown tag, all its words).
        while (*w != XPTAG_END)
            ++w;
        ++w;
    }
}

namespace {

const LWVParmFuncs *vparmFuncs() {
    return static_cast<const LWVParmFuncs *>(vparmFuncsTable());
}

std::string formatNumber(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Fallback for controls without a data description; an empty result matches no known type and ends
// as "?".
std::string controlClassOf(const Panel &panel, unsigned long vid) {
    for (const PanelControl &c : panel.controls)
        if (c.id == vid)
            return c.controlClass;
    return {};
}

} // namespace

// The get callback returns an untyped pointer, and the type name alone decides how it is read: a
// parameter handle for the "-env" types, an int, a double or a text. A type name missing from
// these branches must give "?", as the pointer cannot be read without knowing its type.
std::string controlValueText(const Panel &panel, unsigned long vid) {
    if (!panel.get)
        return "?";
    void *value = panel.get(panel.instance, vid);
    if (!value)
        return "?";
    const PanelDatum *d = panel.datum(vid);
    const std::string type = d ? d->dataType : controlClassOf(panel, vid);
    if (type == "percent-env" || type == "float-env" || type == "distance-env") {
        const LWVParmFuncs *vp = vparmFuncs();
        if (!vp)
            return "?";
        auto *param = static_cast<LWVParmID>(value);
        // Room for three components, as a parameter may be a vector; the text shows only the
        // first. A stored 0.5 reads "50 %" for "percent-env" and "0.5" for "float-env".
        double v[3] = {0, 0, 0};
        vp->getVal(param, 0.0, nullptr, v);
        std::string text =
            type == "percent-env" ? formatNumber(v[0] * 100.0) + " %" : formatNumber(v[0]);
        const int state = vp->getState(param);
        if (state & LWVPSF_ENV)
            text += " (envelope)";
        if (state & LWVPSF_TEX)
            text += " (texture)";
        return text;
    }
    if (type == "integer" || type == "choice") {
        const int i = *static_cast<const int *>(value);
        auto it = panel.choices.find(vid);
        // An index outside the list, or a control without one, is shown as a number. With the
        // choices "Off" and "On", 1 gives "On" and 2 gives "2".
        if (it != panel.choices.end() && i >= 0 && static_cast<size_t>(i) < it->second.size())
            return it->second[static_cast<size_t>(i)];
        return std::to_string(i);
    }
    if (type == "float" || type == "percent" || type == "distance")
        return formatNumber(*static_cast<const double *>(value));
    if (type == "string")
        return static_cast<const char *>(value);
    return "?";
}

std::string panelText(const Panel &panel) {
    std::ostringstream out;
    out << panel.title() << "\n";
    for (const PanelControl &c : panel.controls) {
        out << "  " << c.label << " [" << c.controlClass << "] " << controlValueText(panel, c.id)
            << "\n";
        auto it = panel.choices.find(c.id);
        if (it != panel.choices.end())
            for (size_t i = 0; i < it->second.size(); ++i)
                out << "    " << i << ": " << it->second[i] << "\n";
    }
    return out.str();
}

// The shared path of all setters. Without a set callback nothing is recorded and -1 is returned.
int setControlValue(Panel &panel, unsigned long vid, void *value) {
    if (!panel.set)
        return -1;
    const int code = panel.set(panel.instance, vid, value);
    panel.refreshCodes.push_back(code);
    return code;
}

// The callback gets the address of a local, valid only during the call. The index is passed on
// without comparing it to the choices.
int setChoice(Panel &panel, unsigned long vid, int index) {
    int value = index;
    return setControlValue(panel, vid, &value);
}

int setChoice(Panel &panel, unsigned long vid, const std::string &name) {
    auto it = panel.choices.find(vid);
    if (it == panel.choices.end())
        return -1;
    // With duplicate names the first one wins. The cast to int selects the overload that takes an
    // index.
    for (size_t i = 0; i < it->second.size(); ++i)
        if (it->second[i] == name)
            return setChoice(panel, vid, static_cast<int>(i));
    return -1;
}

int setPercent(Panel &panel, unsigned long vid, double percent) {
    const LWVParmFuncs *vp = vparmFuncs();
    if (!panel.get || !vp)
        return -1;
    auto *param = static_cast<LWVParmID>(panel.get(panel.instance, vid));
    if (!param)
        return -1;
    // 50 percent becomes 0.5 in all three components. The parameter is written before the set
    // callback runs, so the plug-in already finds the new value when it is told.
    double v[3] = {percent / 100.0, percent / 100.0, percent / 100.0};
    vp->setVal(param, v);
    return setControlValue(panel, vid, param);
}

} // namespace hostsim
