/*
 * Parses an OBJ file with tinyobjloader and flattens its shapes into one mesh. Positions are
 * copied first, because each face's vertex indices are checked against that list and then kept
 * unchanged. Every face becomes one polygon with a surface name and, when all its corners have
 * them, UVs. The mesh's UV map is made last, from the finished polygons.
 */
#include "hostsim/io/scene_mesh_files.h"

#include <tiny_obj_loader.h>

#include <stdexcept>

#include "hostsim/scene/mesh_builders.h"

namespace hostsim {

Mesh loadSceneMesh(const std::string &path) {
    tinyobj::ObjReaderConfig config;
    config.triangulate = false; // the host renders polygons as they are
    config.vertex_color = false;
    config.mtl_search_path = "";
    tinyobj::ObjReader reader;
    if (!reader.ParseFromFile(path, config)) {
        std::string why = reader.Error();
        // Trailing line ends would otherwise split the message before its closing parenthesis.
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r'))
            why.pop_back();
        throw std::runtime_error(path + ": cannot read the mesh" + (why.empty() ? "" : " (" + why + ")"));
    }
    const tinyobj::attrib_t &attrib = reader.GetAttrib();
    const auto &materials = reader.GetMaterials();
    Mesh mesh;
    for (size_t i = 0; i + 2 < attrib.vertices.size(); i += 3)
        mesh.basePositions.push_back({attrib.vertices[i], attrib.vertices[i + 1],
                                      attrib.vertices[i + 2]});
    bool anyUV = false;
    for (const tinyobj::shape_t &shape : reader.GetShapes()) {
        // The corners of a shape's faces lie end to end in one index list, and offset is where
        // face f starts. A quad followed by a triangle start at 0 and 4.
        size_t offset = 0;
        for (size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f) {
            const size_t k = shape.mesh.num_face_vertices[f];
            Polygon poly;
            // -1, or an index past the material list, falls back to kBuilderSurface.
            const int material = f < shape.mesh.material_ids.size() ? shape.mesh.material_ids[f] : -1;
            poly.surface = material >= 0 && static_cast<size_t>(material) < materials.size()
                               ? materials[static_cast<size_t>(material)].name
                               : kBuilderSurface;
            // One corner without a usable texture coordinate drops the whole face's UVs, so uvs is
            // either empty or matches vertices entry for entry.
            bool hasUV = true;
            for (size_t c = 0; c < k; ++c) {
                const tinyobj::index_t idx = shape.mesh.indices[offset + c];
                if (idx.vertex_index < 0 ||
                    static_cast<size_t>(idx.vertex_index) >= mesh.basePositions.size())
                    throw std::runtime_error(path + ": a face refers to a missing vertex");
                poly.vertices.push_back(idx.vertex_index);
                // Both floats of the pair must exist: with 6 floats, index 2 reads 4 and 5, while
                // index 3 would need 7 and is refused.
                if (idx.texcoord_index < 0 ||
                    2 * static_cast<size_t>(idx.texcoord_index) + 1 >= attrib.texcoords.size())
                    hasUV = false;
                else
                    poly.uvs.push_back({attrib.texcoords[2 * static_cast<size_t>(idx.texcoord_index)],
                                        attrib.texcoords[2 * static_cast<size_t>(idx.texcoord_index) + 1]});
            }
            if (!hasUV)
                poly.uvs.clear();
            anyUV = anyUV || hasUV;
            offset += k;
            mesh.polygons.push_back(std::move(poly));
        }
    }
    if (mesh.polygons.empty())
        throw std::runtime_error(path + ": the mesh has no faces");
    if (anyUV)
        addUVMapFromPolygons(mesh);
    return mesh;
}

} // namespace hostsim
