// Placeholder for the scene objects by index: not offered yet.
#include "hostsim/services/service_tables.h"

namespace hostsim {

void *sceneObjectsTable() { return nullptr; }

} // namespace hostsim
