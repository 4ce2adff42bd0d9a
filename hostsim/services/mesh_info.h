// The stand-in host's read-only mesh view over one hostsim::Mesh, as the
// object info hands it out: one allocation per request, freed by destroy.
#ifndef HOSTSIM_SERVICES_MESH_INFO_H
#define HOSTSIM_SERVICES_MESH_INFO_H

#include "host/meshinfo.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

// A new mesh info over the mesh, which must outlive it. With frozen set,
// pntOtherPos gives the deformed pose; without, it gives the rest pose as
// well. Release it with its destroy entry.
LWMeshInfoID createMeshInfo(const Mesh &mesh, bool frozen);

} // namespace hostsim

#endif
