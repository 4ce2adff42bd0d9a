// Placeholder for textures, layers and texture contexts: not offered yet.
#include "hostsim/services/service_tables.h"

namespace hostsim {

void *textureFuncsTable() { return nullptr; }

} // namespace hostsim
