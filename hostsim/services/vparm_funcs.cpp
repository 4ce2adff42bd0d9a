// Placeholder for the variant parameters: not offered yet.
#include "hostsim/services/service_tables.h"

namespace hostsim {

void *vparmFuncsTable() { return nullptr; }

} // namespace hostsim
