// The list of service tables offered by a new Host. A family whose table is
// null is simply absent, and the host answers null for it.
#include "hostsim/services/service_tables.h"

#include "host/services.h"

namespace hostsim {

std::vector<NamedService> standardServiceTables() {
    return {
        {LWITEMINFO_GLOBAL, itemInfoTable()},
        {LWOBJECTINFO_GLOBAL, objectInfoTable()},
        {LWOBJECTINFO_GLOBAL4, objectInfoTable()},
        {LWLIGHTINFO_GLOBAL, lightInfoTable()},
        {LWSURFACEFUNCS_GLOBAL, surfaceFuncsTable()},
        {LWXPANELFUNCS_GLOBAL, xpanelTable()},
        {LWVPARMFUNCS_GLOBAL, vparmFuncsTable()},
        {LWTEXTUREFUNCS_GLOBAL, textureFuncsTable()},
        {LWENVELOPEFUNCS_GLOBAL, envelopeFuncsTable()},
        {LWCHANNELINFO_GLOBAL, channelInfoTable()},
        {LWIMAGELIST_GLOBAL, imageListTable()},
        {LWSCENEOBJECTS_GLOBAL, sceneObjectsTable()},
    };
}

} // namespace hostsim
