// Mesh files of a scene: reads an OBJ file into the scene model's mesh.
#ifndef HOSTSIM_IO_SCENE_MESH_FILES_H
#define HOSTSIM_IO_SCENE_MESH_FILES_H

#include <string>

#include "hostsim/scene/scene.h"

namespace hostsim {

// Throws std::runtime_error naming the file when it cannot be read.
Mesh loadSceneMesh(const std::string &path);

} // namespace hostsim

#endif
