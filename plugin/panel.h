// The shader's options panel: a host-drawn panel described by three constant
// tables and bound to one instance, whose values it reads and writes through
// getValue and setValue.
#ifndef ONDLE_PLUGIN_PANEL_H
#define ONDLE_PLUGIN_PANEL_H

#include <atomic>

#include "host/xpanel.h"

namespace ondle {

struct NormalMapShader;

constexpr unsigned long kModeControl = 0x8001;      // the instance's mode
constexpr unsigned long kNormalMapControl = 0x8002; // the "Normal Map:" parameter

extern const char *const kPanelTitle; // "Ondle's Normal-Map Shader version 0.28 Options"
extern const char *kModeNames[3];     // the two mode names by mode value, null-ended
extern LWXPanelControl panelControls[];
extern LWXPanelDataDesc panelDataDescriptions[];
extern LWXPanelHint panelHints[];

// The panel service of the latest interface activation; may be null.
extern std::atomic<const LWXPanelFuncs *> panelFuncs;

// A view panel bound to the instance, or null when the host cannot make one.
LWXPanelID createPanel(NormalMapShader *shader);

// The panel's value callbacks: the address of the value for an identifier
// (null for one the panel does not know), and the host's refresh code after
// a change (LWXPRC_DFLT, or LWXPRC_NONE for an unknown identifier).
void *getValue(void *inst, unsigned long vid) noexcept;
int setValue(void *inst, unsigned long vid, void *value) noexcept;

} // namespace ondle

#endif
