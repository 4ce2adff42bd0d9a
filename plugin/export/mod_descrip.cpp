// The one symbol the module exports. Everything else is reached through it.
#include "host/module.h"
#include "plugin/module.h"

extern "C" {
__attribute__((visibility("default"))) ModuleDescriptor _mod_descrip = {
    MOD_SYSSYNC, MOD_SYSVER, MOD_MACHINE, ondle::moduleStartup, ondle::moduleShutdown,
    ondle::serverDefs,
};
}
