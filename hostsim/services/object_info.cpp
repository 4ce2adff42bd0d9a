// Placeholder for the object info: mesh infos and light exclusions: not offered yet.
#include "hostsim/services/service_tables.h"

namespace hostsim {

void *objectInfoTable() { return nullptr; }

} // namespace hostsim
