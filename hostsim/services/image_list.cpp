// Placeholder for the image list: not offered yet.
#include "hostsim/services/service_tables.h"

namespace hostsim {

void *imageListTable() { return nullptr; }

} // namespace hostsim
