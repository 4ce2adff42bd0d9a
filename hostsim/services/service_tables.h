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

// Each returns the family's table, or null while the family is not written.
void *itemInfoTable(); // the item info: items, their types and motion parameters; services/item_info.cpp
void *objectInfoTable(); // the object info: mesh infos and light exclusions; services/object_info.cpp
void *lightInfoTable(); // the light info: types, flags, colours, the ambient light; services/light_info.cpp
void *surfaceFuncsTable(); // the surface functions; services/surface_funcs.cpp
void *xpanelTable(); // the panel service; services/xpanel.cpp
void *vparmFuncsTable(); // the variant parameters; services/vparm_funcs.cpp
void *textureFuncsTable(); // textures, layers and texture contexts; services/texture_funcs.cpp
void *envelopeFuncsTable(); // envelopes and channel groups; services/envelope_funcs.cpp
void *channelInfoTable(); // the channel information; services/channel_info.cpp
void *imageListTable(); // the image list; services/image_list.cpp
void *sceneObjectsTable(); // the scene objects by index; services/scene_objects.cpp

} // namespace hostsim

#endif
