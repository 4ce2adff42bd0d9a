// Ownership of a mesh info that the host handed out.
//
// Every LWMeshInfo the object info or the scene objects return belongs to the
// caller until it calls the record's own destroy. The hold calls it exactly
// once, on every way out of the scope (early returns and exceptions included),
// and never when the host gave no mesh or no destroy.
#ifndef ONDLE_MESH_MESH_INFO_HOLD_H
#define ONDLE_MESH_MESH_INFO_HOLD_H

#include "host/meshinfo.h"

namespace ondle {

class MeshInfoHold {
public:
    explicit MeshInfoHold(LWMeshInfoID mesh) noexcept : mesh_(mesh) {}
    ~MeshInfoHold() { release(); }
    MeshInfoHold(const MeshInfoHold &) = delete;
    MeshInfoHold &operator=(const MeshInfoHold &) = delete;

    LWMeshInfoID get() const noexcept { return mesh_; }
    explicit operator bool() const noexcept { return mesh_ != nullptr; }

    // Releases the mesh info now, where the host must see the release before
    // what follows; the destructor then does nothing.
    void release() noexcept {
        if (mesh_ && mesh_->destroy)
            mesh_->destroy(mesh_);
        mesh_ = nullptr;
    }

private:
    LWMeshInfoID mesh_;
};

} // namespace ondle

#endif
