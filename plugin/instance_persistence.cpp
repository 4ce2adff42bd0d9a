// Loading and saving an instance with the scene: a version word, then the
// typed value table of its mode and its "Normal Map:" parameter.
#include "paramlib/block_ids.h"
#include "paramlib/plugin_data.h"
#include "plugin/shader_callbacks.h"
#include "plugin/shader_instance.h"

namespace ondle {

namespace {

// The names of the entries in saved scenes. They are part of the file
// format, so they stay spelled out here whatever the channel is called.
constexpr const char *kModeEntry = "mode";
constexpr const char *kNormalMapEntry = "normal_map";

// What an instance stores, built afresh for every call over the instance's
// own storage. An instance without a parameter stores its mode alone.
struct InstanceTable {
    PluginDataParam rows[3];

    explicit InstanceTable(NormalMapShader &shader)
        : rows{{kModeEntry, PINT, &shader.mode, 1, nullptr, nullptr},
               {kNormalMapEntry, PVPR, shader.normalMap.get(), 1, nullptr, nullptr},
               {nullptr, 0, nullptr, 0, nullptr, nullptr}} {}
};

static_assert(sizeof(NormalMapShader::mode) == sizeof(int), "mode is stored as an I4");

} // namespace

LWError shaderLoad(LWInstance inst, const LWLoadState *load) noexcept {
    auto *shader = static_cast<NormalMapShader *>(inst);
    if (!shader || !load)
        return nullptr;
    try {
        // Data of another version, or none at all, leaves the instance as it is.
        int version = 0;
        load->readI4(load->readData, &version, 1);
        if (version != kBlockVersion)
            return nullptr;
        InstanceTable table(*shader);
        loadPluginData(load, table.rows);
    } catch (...) {
        // Failures are silent: whatever was read so far stays.
    }
    return nullptr;
}

LWError shaderSave(LWInstance inst, const LWSaveState *save) noexcept {
    auto *shader = static_cast<NormalMapShader *>(inst);
    if (!shader || !save)
        return nullptr;
    try {
        save->writeI4(save->writeData, &kBlockVersion, 1);
        InstanceTable table(*shader);
        savePluginData(save, table.rows);
    } catch (...) {
    }
    return nullptr;
}

} // namespace ondle
