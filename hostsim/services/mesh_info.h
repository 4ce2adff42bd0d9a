// The stand-in host's read-only mesh view over one hostsim::Mesh, as the
// object info hands it out: one record per request, given back by destroy
// (the giving thread keeps a few for its next requests). A frozen mesh info
// answers the per-spot reads (polSize, polVertex, pntBasePos, pntOtherPos)
// from the frozen mesh through a table of its own.
#ifndef HOSTSIM_SERVICES_MESH_INFO_H
#define HOSTSIM_SERVICES_MESH_INFO_H

#include <memory>

#include "host/meshinfo.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

// A new mesh info over the mesh, which must outlive it. With frozen set,
// pntOtherPos gives the deformed pose, placed in the world by `placement` at
// `time` when one is given (a frozen mesh is the mesh as rendered, in world
// coordinates); without, it gives the rest pose as well. pntBasePos is always
// the rest pose in object coordinates. Release it with its destroy entry.
LWMeshInfoID createMeshInfo(const Mesh &mesh, bool frozen, const Motion *placement = nullptr,
                            double time = 0.0);

struct FrozenMesh;

// A frozen mesh info that reads the polygons' vertices and the placed
// deformed pose from `view`, which must describe the mesh (FrozenMesh::describes).
// It answers every call as createMeshInfo(mesh, true, placement, time) would.
LWMeshInfoID createFrozenMeshInfo(const Mesh &mesh, const std::shared_ptr<const FrozenMesh> &view);

} // namespace hostsim

#endif
