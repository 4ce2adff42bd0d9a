// Placeholder for the surface functions: not offered yet.
#include "hostsim/services/service_tables.h"

namespace hostsim {

void *surfaceFuncsTable() { return nullptr; }

} // namespace hostsim
