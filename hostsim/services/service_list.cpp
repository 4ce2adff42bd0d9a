// The list of service tables offered by a new Host. A family that is not
// written yet is simply absent, and the host answers null for it.
#include "hostsim/services/service_tables.h"

namespace hostsim {

std::vector<NamedService> standardServiceTables() {
    std::vector<NamedService> list;
    return list;
}

} // namespace hostsim
