// Every service the stand-in host offers, by the names plug-ins ask for.
// Each service family lives in a file of its own in this folder.
#include "hostsim/services/host.h"
#include "hostsim/services/service_tables.h"

namespace hostsim {

void installStandardServices(Host &host) {
    for (const NamedService &s : standardServiceTables())
        if (s.table)
            host.offer(s.name, s.table);
}

} // namespace hostsim
