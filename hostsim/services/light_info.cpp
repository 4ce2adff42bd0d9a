// Placeholder for the light info: types, flags, colours, the ambient light: not offered yet.
#include "hostsim/services/service_tables.h"

namespace hostsim {

void *lightInfoTable() { return nullptr; }

} // namespace hostsim
