// The function tables of the stand-in host's services. Each family's file
// defines its accessor; standardServiceTables lists them all.
#ifndef HOSTSIM_SERVICES_SERVICE_TABLES_H
#define HOSTSIM_SERVICES_SERVICE_TABLES_H

#include <vector>

namespace hostsim {

struct NamedService {
    const char *name;
    void *table;
};

std::vector<NamedService> standardServiceTables();

} // namespace hostsim

#endif
