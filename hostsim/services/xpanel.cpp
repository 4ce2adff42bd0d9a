// Placeholder for the panel service: not offered yet.
#include "hostsim/services/service_tables.h"

namespace hostsim {

void *xpanelTable() { return nullptr; }

} // namespace hostsim
