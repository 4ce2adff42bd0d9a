// Placeholder for the channel information: not offered yet.
#include "hostsim/services/service_tables.h"

namespace hostsim {

void *channelInfoTable() { return nullptr; }

} // namespace hostsim
