// Wavefront OBJ meshes for the stand-in host. The file's point order and its
// polygons are kept as they are (n-gons are not split), so point and polygon
// handles follow the file. Faces of fewer than three vertices are dropped by
// the parser.
#ifndef HOSTSIM_IO_OBJ_LOADER_H
#define HOSTSIM_IO_OBJ_LOADER_H

#include <string>

#include "hostsim/scene/scene.h"

namespace hostsim {

// The mesh of an OBJ file: its points, its faces with their UVs and normals
// where the file gives them for every vertex of the face, and each face's
// surface tag from its usemtl name, or defaultSurface before any usemtl.
// Faces with UVs also fill a 'TXUV' vertex map named kObjUVMap. Throws
// std::runtime_error naming the file when it is missing, unreadable,
// malformed (indices out of range, values that are not finite) or has no
// faces.
Mesh loadObjMesh(const std::string &path, const std::string &defaultSurface = "Default");

// Reads a deformed pose of the mesh from a second OBJ file with the same
// points and faces and stores its point positions as mesh.otherPositions.
// Throws std::runtime_error naming the file when it cannot be read or its
// topology differs; the mesh is then left as it was.
void loadObjDeformedPose(Mesh &mesh, const std::string &posedPath);

inline constexpr const char *kObjUVMap = "UV";

} // namespace hostsim

#endif
