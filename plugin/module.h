// The module's face to the host: the server list, startup and shutdown, and
// the handler activation.
#ifndef ONDLE_PLUGIN_MODULE_H
#define ONDLE_PLUGIN_MODULE_H

#include "host/module.h"

namespace ondle {

extern const char *const kServerName;    // "Ondle_NormalMap"
extern const char *const kDescription;   // the one-line description
extern ServerRecord serverDefs[3];

void *moduleStartup() noexcept;
void moduleShutdown(void *token) noexcept;
int handlerActivate(int version, GlobalFunc *global, void *local, void *serverData) noexcept;

} // namespace ondle

#endif
