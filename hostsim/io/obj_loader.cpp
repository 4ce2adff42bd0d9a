/*
 * Turns OBJ text into a Mesh. The whole file is read into one string, which is checked line by
 * line, scanned for usemtl names and then handed to tinyobjloader. The parser's flat arrays are
 * next rebuilt as points and polygons, with each index checked against the array it points into
 * before it is used. A deformed pose takes the same path through a second file and gives up only
 * its point positions, once its topology has matched. Problems found on the way leave through
 * fail(), which puts the path in front of the message.
 */
#include "hostsim/io/obj_loader.h"

#include <cmath>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <tiny_obj_loader.h>

#include "host/meshinfo.h"
#include "hostsim/io/input_file.h"
#include "hostsim/io/obj_lines.h"
#include "hostsim/scene/mesh_builders.h"

namespace hostsim {

namespace {

[[noreturn]] void fail(const std::string &path, const std::string &what) {
    throw std::runtime_error("OBJ file '" + path + "': " + what);
}

// tinyobjloader keeps a face's usemtl name only when a material library
// defines it. Surface tags are just those names, so every name that the file
// uses is handed to the parser as a material of its own, through a library
// line added in front of the file; the file's own libraries are not read.
std::vector<std::string> usemtlNames(const std::string &text) {
    // Repeated names are kept here; NameOnlyMaterials drops them when it fills the parser's map.
    std::vector<std::string> names;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        // A last line without a newline ends at the text's end; lineStart then passes size() and
        // the loop stops.
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        const std::string_view line(text.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        const size_t start = line.find_first_not_of(" \t");
        // compare() looks at no more than six characters, so a shorter line is simply unequal and
        // a longer one matches by its prefix.
        if (start == std::string_view::npos || line.compare(start, 6, "usemtl") != 0)
            continue;
        const size_t nameStart = line.find_first_not_of(" \t", start + 6);
        if (nameStart == std::string_view::npos)
            continue;
        // For "  usemtl Red Shiny" start is 2, nameStart 9 and nameEnd 12, which gives "Red". When
        // the name runs to the end of the line nameEnd is npos, and substr() cuts the oversized
        // count to what is left.
        const size_t nameEnd = line.find_first_of(" \t\r\n", nameStart);
        names.emplace_back(line.substr(nameStart, nameEnd - nameStart));
    }
    return names;
}

// The parser calls this on an mtllib line. The library's name is ignored, so the added line and
// the file's own mtllib lines are answered alike, and a repeated call finds its names in the map
// and adds nothing.
class NameOnlyMaterials : public tinyobj::MaterialReader {
public:
    explicit NameOnlyMaterials(std::vector<std::string> names) : names_(std::move(names)) {}
    bool operator()(const std::string &, std::vector<tinyobj::material_t> *materials,
                    std::map<std::string, int> *matMap, std::string *, std::string *) override {
        // The map's value is the vector's size before the push, so it is the index the new
        // material gets: Red, Blue, Red gives Red 0, Blue 1 and no third entry.
        for (const std::string &name : names_)
            if (matMap->emplace(name, static_cast<int>(materials->size())).second) {
                tinyobj::material_t material{}; // value-initialised: the struct has no constructor
                material.name = name;
                materials->push_back(material);
            }
        // True tells the parser that the library was found.
        return true;
    }

private:
    std::vector<std::string> names_;
};

// The parser counts the added library line; give line numbers as in the file.
std::string fileLines(const std::string &message) {
    static const std::regex lineNumber("line ([0-9]+)");
    std::string result;
    auto last = message.cbegin();
    for (std::sregex_iterator it(message.begin(), message.end(), lineNumber), end; it != end;
         ++it) {
        result.append(last, (*it)[0].first);
        result += "line " + std::to_string(std::stoll((*it)[1].str()) - 1);
        last = (*it)[0].second;
    }
    result.append(last, message.cend());
    // The parser's closing full stop and newline go, as the message becomes the tail of fail()'s
    // own.
    while (!result.empty() &&
           (result.back() == '\n' || result.back() == '.' || result.back() == ' '))
        result.pop_back();
    return result;
}

struct ParsedObj {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    // Filled from the file's text before the parse; toMesh() needs it to explain a mesh without
    // polygons, since the parser drops short faces.
    ObjLineSummary lines;
};

ParsedObj parse(const std::string &path) {
    std::string text;
    if (const auto why = readRegularFile(path, text))
        fail(path, *why);
    ParsedObj obj;
    // This check gets the text without the added library line, so the line numbers in its summary
    // need no shift.
    if (const auto problem = checkObjLines(text, obj.lines))
        fail(path, *problem);

    // The library line has to come first because the parser looks a usemtl name up as soon as it
    // meets it, and a name not yet in the map would be lost.
    std::istringstream stream("mtllib ondle-surface-names\n" + text);
    NameOnlyMaterials reader(usemtlNames(text));
    std::string warn, err;
    if (!tinyobj::LoadObj(&obj.attrib, &obj.shapes, &obj.materials, &warn, &err, &stream, &reader,
                          /*triangulate=*/false))
        fail(path, err.empty() ? "cannot be parsed" : fileLines(err));
    return obj;
}

bool finite(const std::vector<tinyobj::real_t> &values) {
    for (tinyobj::real_t v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

Mesh toMesh(const ParsedObj &obj, const std::string &path, const std::string &defaultSurface) {
    const tinyobj::attrib_t &attrib = obj.attrib;
    // Covers values that no face uses too, since every point is copied to the mesh. An empty array
    // passes, so UVs and normals stay optional.
    if (!finite(attrib.vertices) || !finite(attrib.texcoords) || !finite(attrib.normals))
        fail(path, "has a coordinate that is not a finite number");
    const size_t pointCount = attrib.vertices.size() / 3;
    const size_t uvCount = attrib.texcoords.size() / 2;
    const size_t normalCount = attrib.normals.size() / 3;

    Mesh mesh;
    mesh.basePositions.reserve(pointCount);
    for (size_t i = 0; i < pointCount; ++i)
        mesh.basePositions.push_back({static_cast<float>(attrib.vertices[3 * i]),
                                      static_cast<float>(attrib.vertices[3 * i + 1]),
                                      static_cast<float>(attrib.vertices[3 * i + 2])});

    size_t faceCount = 0;
    for (const tinyobj::shape_t &shape : obj.shapes)
        faceCount += shape.mesh.num_face_vertices.size();
    mesh.polygons.reserve(faceCount);
    // Shapes come in file order and each holds its faces in file order.
    for (const tinyobj::shape_t &shape : obj.shapes) {
        const tinyobj::mesh_t &faces = shape.mesh;
        // Offset of the current face's first corner in the shape's flat index array. It starts
        // again at 0 for each shape; after a quad and a triangle it is 7.
        size_t next = 0;
        for (size_t f = 0; f < faces.num_face_vertices.size(); ++f) {
            const size_t n = faces.num_face_vertices[f];
            if (next + n > faces.indices.size())
                fail(path, "has a face with more vertices than indices");
            Polygon polygon;
            polygon.vertices.reserve(n);
            bool allUVs = true, allNormals = true;
            for (size_t k = 0; k < n; ++k) {
                const tinyobj::index_t &index = faces.indices[next + k];
                // The parser's indices count from 0 and OBJ's from 1, hence the + 1 in the
                // message. The face number is the count of polygons already stored plus one, so it
                // runs on across shapes.
                if (index.vertex_index < 0 || static_cast<size_t>(index.vertex_index) >= pointCount)
                    fail(path, "face " + std::to_string(mesh.polygons.size() + 1) +
                                   " refers to vertex " + std::to_string(index.vertex_index + 1) +
                                   ", but the file has " + std::to_string(pointCount));
                polygon.vertices.push_back(index.vertex_index);
                // A negative index means that the corner gives no such value; it must not reach
                // the casts below.
                const bool hasUV = index.texcoord_index >= 0;
                const bool hasNormal = index.normal_index >= 0;
                if ((hasUV && static_cast<size_t>(index.texcoord_index) >= uvCount) ||
                    (hasNormal && static_cast<size_t>(index.normal_index) >= normalCount))
                    fail(path, "face " + std::to_string(mesh.polygons.size() + 1) +
                                   " refers to a texture coordinate or normal that the file "
                                   "does not have");
                allUVs = allUVs && hasUV;
                allNormals = allNormals && hasNormal;
                if (hasUV) {
                    const size_t t = static_cast<size_t>(index.texcoord_index);
                    // Reserved only once a UV turns up, so a face without any allocates nothing;
                    // later calls with the same n change nothing.
                    polygon.uvs.reserve(n);
                    polygon.uvs.push_back({static_cast<float>(attrib.texcoords[2 * t]),
                                           static_cast<float>(attrib.texcoords[2 * t + 1])});
                }
                if (hasNormal) {
                    const size_t v = static_cast<size_t>(index.normal_index);
                    polygon.normals.reserve(n);
                    polygon.normals.push_back({static_cast<float>(attrib.normals[3 * v]),
                                               static_cast<float>(attrib.normals[3 * v + 1]),
                                               static_cast<float>(attrib.normals[3 * v + 2])});
                }
            }
            next += n;
            // Per-vertex data counts only when the face gives it for every vertex.
            if (!allUVs)
                polygon.uvs.clear();
            if (!allNormals)
                polygon.normals.clear();
            // -1 stands for a face before any usemtl, which takes the default surface.
            const int material = f < faces.material_ids.size() ? faces.material_ids[f] : -1;
            polygon.surface = material >= 0 && static_cast<size_t>(material) < obj.materials.size()
                                  ? obj.materials[static_cast<size_t>(material)].name
                                  : defaultSurface;
            mesh.polygons.push_back(std::move(polygon));
        }
    }
    // Tested before the plain message below, which would otherwise hide that the file has faces,
    // only too short ones.
    if (mesh.polygons.empty() && obj.lines.shortFaces > 0)
        fail(path, "has no faces of three or more vertices (" +
                       std::to_string(obj.lines.shortFaces) + " of one or two, the first on line " +
                       std::to_string(obj.lines.firstShortFaceLine) + ")");
    if (mesh.polygons.empty())
        fail(path, "has no faces");
    // Needs the finished polygon list, as the map is built from the polygons' own UVs.
    if (mesh.hasUVs())
        addUVMapFromPolygons(mesh, kObjUVMap);
    return mesh;
}

} // namespace

Mesh loadObjMesh(const std::string &path, const std::string &defaultSurface) {
    return toMesh(parse(path), path, defaultSurface);
}

// Every check comes before the single assignment at the end, so a throw leaves the mesh untouched.
// Surfaces, UVs and normals of the posed file are not compared.
void loadObjDeformedPose(Mesh &mesh, const std::string &posedPath) {
    const Mesh posed = loadObjMesh(posedPath);
    if (posed.basePositions.size() != mesh.basePositions.size())
        fail(posedPath, "has " + std::to_string(posed.basePositions.size()) +
                            " points, but the rest mesh has " +
                            std::to_string(mesh.basePositions.size()) +
                            "; a deformed pose needs the same topology");
    // The counts must agree before the loop below, which uses one index for both lists.
    if (posed.polygons.size() != mesh.polygons.size())
        fail(posedPath, "has " + std::to_string(posed.polygons.size()) +
                            " faces, but the rest mesh has " +
                            std::to_string(mesh.polygons.size()) +
                            "; a deformed pose needs the same topology");
    // Corner order counts as well: 1 2 3 against 2 3 1 is refused, though both name the same
    // triangle.
    for (size_t p = 0; p < mesh.polygons.size(); ++p)
        if (posed.polygons[p].vertices != mesh.polygons[p].vertices)
            fail(posedPath, "face " + std::to_string(p + 1) +
                                " uses other vertices than in the rest mesh; a deformed pose "
                                "needs the same topology");
    mesh.otherPositions = posed.basePositions;
}

} // namespace hostsim
