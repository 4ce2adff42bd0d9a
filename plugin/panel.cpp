// The interface activation and the options panel.
#include "plugin/panel.h"

#include <cstdint>
#include <cstring>

#include "host/handler.h"
#include "host/module.h"
#include "plugin/shader_callbacks.h"
#include "plugin/shader_instance.h"

namespace ondle {

const char *const kPanelTitle = "Ondle's Normal-Map Shader version 0.28 Options";

const char *kModeNames[3] = {"Create normal map", "Do normal mapping", nullptr};

// The mode is offered as a choice beside the parameter, so that a user can
// switch to map creation without editing the scene file.
LWXPanelControl panelControls[] = {
    {kModeControl, "Mode:", "iPopChoice"},
    {kNormalMapControl, "Normal Map:", "percent-env"},
    {0, nullptr, nullptr},
};

LWXPanelDataDesc panelDataDescriptions[] = {
    {kModeControl, "mode", "integer"},
    {kNormalMapControl, "normal_map", "percent-env"},
    {0, nullptr, nullptr},
};

LWXPanelHint panelHints[] = {
    XPTAG_LABEL,
    0,
    reinterpret_cast<LWXPanelHint>(kPanelTitle),
    XPTAG_END,
    XPTAG_STRLIST,
    static_cast<LWXPanelHint>(kModeControl),
    reinterpret_cast<LWXPanelHint>(kModeNames),
    XPTAG_END,
    XPTAG_END,
};

std::atomic<const LWXPanelFuncs *> panelFuncs{nullptr};

LWXPanelID createPanel(NormalMapShader *shader) {
    const LWXPanelFuncs *xp = panelFuncs.load(std::memory_order_relaxed);
    if (!xp || !xp->create)
        return nullptr; // a host without the panel service shows no options
    LWXPanelID panel = xp->create(LWXP_VIEW, panelControls);
    if (!panel)
        return nullptr;
    if (xp->hint)
        xp->hint(panel, 0, panelHints);
    if (xp->describe)
        xp->describe(panel, panelDataDescriptions, getValue, setValue);
    if (xp->viewInst)
        xp->viewInst(panel, shader);
    if (xp->setData)
        xp->setData(panel, 0, shader);
    return panel;
}

void *getValue(void *inst, unsigned long vid) noexcept {
    auto *shader = static_cast<NormalMapShader *>(inst);
    if (!shader)
        return nullptr;
    switch (vid) {
    case kModeControl:
        return &shader->mode;
    case kNormalMapControl:
        // The "percent-env" control edits the host parameter itself.
        return shader->normalMap ? shader->normalMap->vparam : nullptr;
    default:
        return nullptr;
    }
}

int setValue(void *inst, unsigned long vid, void *value) noexcept {
    auto *shader = static_cast<NormalMapShader *>(inst);
    if (!shader)
        return LWXPRC_NONE;
    switch (vid) {
    case kModeControl:
        if (!value)
            return LWXPRC_NONE; // nothing to store
        std::memcpy(&shader->mode, value, sizeof shader->mode);
        return LWXPRC_DFLT;
    case kNormalMapControl:
        return LWXPRC_DFLT; // the control has already changed the host parameter
    default:
        return LWXPRC_NONE;
    }
}

int interfaceActivate(int version, GlobalFunc *global, void *local, void *) noexcept {
    if (version != LWINTERFACE_VERSION)
        return AFUNC_BADVERSION; // the host's record stays untouched
    auto *ui = static_cast<LWInterface *>(local);
    if (!ui)
        return AFUNC_BADLOCAL;
    try {
        panelFuncs.store(global ? static_cast<const LWXPanelFuncs *>(
                                      global(LWXPANELFUNCS_GLOBAL, GFUSE_TRANSIENT))
                                : nullptr,
                         std::memory_order_relaxed);
        ui->panel = createPanel(static_cast<NormalMapShader *>(ui->inst));
    } catch (...) {
        ui->panel = nullptr;
    }
    ui->options = nullptr;
    ui->command = nullptr;
    return AFUNC_OK;
}

} // namespace ondle
