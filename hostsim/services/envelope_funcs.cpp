// Placeholder for envelopes and channel groups: not offered yet.
#include "hostsim/services/service_tables.h"

namespace hostsim {

void *envelopeFuncsTable() { return nullptr; }

} // namespace hostsim
