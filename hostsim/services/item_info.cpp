// Placeholder for the item info: items, their types and motion parameters: not offered yet.
#include "hostsim/services/service_tables.h"

namespace hostsim {

void *itemInfoTable() { return nullptr; }

} // namespace hostsim
