// OBJ meshes: the file's order and n-gons kept, surface tags from usemtl,
// UVs and normals per face vertex, deformed poses, and clear refusals.
#include "hostsim/io/obj_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "host/meshinfo.h"

using namespace hostsim;
namespace fs = std::filesystem;

namespace {

// Files of one test in a folder of its own: tests run side by side.
class ObjFiles : public ::testing::Test {
protected:
    // Runs before each test, on a fixture object made for that test. The folder's name joins the
    // test's name, which keeps tests of this fixture apart, and the process id, which keeps
    // processes running at the same time apart.
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("ondle-obj-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    // GoogleTest calls this even after a fatal check has ended the test body early, so the folder
    // goes away in that case too.
    void TearDown() override { fs::remove_all(dir); }

    // Returns the full path, which the tests pass to the loader and then look for in its messages.
    // Writing the same name twice replaces the first file.
    std::string write(const std::string &name, const std::string &text) {
        const fs::path path = dir / name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before its path is handed out. Binary mode keeps the line ends as
        // written.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path dir;
};

// A quad, a triangle (negative, relative indices) and a pentagon. The first
// two faces come before any usemtl; the pentagon lacks a UV at one vertex.
const char *kMixed = R"(# mixed faces
mtllib missing-library.mtl
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 2 0 0
v 3 1 0
v 2 2 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 1
o plate
f 1/1/1 2/2/1 3/3/1 4/4/1
f -5/1 -3/2 -2/3
usemtl Brass   trailing words
f 2/2/1 5/1/1 6//1 7/3/1 3/3/1
g other
f 1 2 4
)";

} // namespace

// The faces of kMixed have 4, 3, 5 and 3 vertices, so splitting n-gons into triangles or
// reordering faces would show in the counts and lists below.
TEST_F(ObjFiles, KeepsOrderNgonsSurfacesAndPerVertexData) {
    const Mesh mesh = loadObjMesh(write("mixed.obj", kMixed), "Fallback");
    ASSERT_EQ(mesh.basePositions.size(), 7u);
    EXPECT_EQ(mesh.basePositions[5], (Vec3f{3, 1, 0}));
    ASSERT_EQ(mesh.polygons.size(), 4u);

    // Indices here start at 0, those in the file at 1. Negative ones count back from the vertices
    // read so far: with seven before it, the face -5, -3, -2 becomes 7-5, 7-3 and 7-2, that is 2,
    // 4, 5.
    const std::vector<std::vector<int>> vertices = {
        {0, 1, 2, 3}, {2, 4, 5}, {1, 4, 5, 6, 2}, {0, 1, 3}};
    // Faces before the first usemtl take the fallback name passed to the loader. Only the first
    // word after usemtl counts, and the "g" line does not end the surface, so the last face is
    // still "Brass".
    const std::vector<std::string> surfaces = {"Fallback", "Fallback", "Brass", "Brass"};
    for (size_t p = 0; p < vertices.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(mesh.polygons[p].vertices, vertices[p]);
        EXPECT_EQ(mesh.polygons[p].surface, surfaces[p]);
    }
    using UV = std::array<float, 2>;
    EXPECT_EQ(mesh.polygons[0].uvs, (std::vector<UV>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(mesh.polygons[0].normals, (std::vector<std::array<float, 3>>(4, {0, 0, 1})));
    EXPECT_EQ(mesh.polygons[1].uvs.size(), 3u);
    // UVs and normals are kept or dropped independently of each other: the triangle has UVs but no
    // normals, while the pentagon keeps all five normals although its UVs are dropped.
    EXPECT_TRUE(mesh.polygons[1].normals.empty());
    EXPECT_TRUE(mesh.polygons[2].uvs.empty()) << "one vertex without a UV: the face has none";
    EXPECT_EQ(mesh.polygons[2].normals.size(), 5u);
    EXPECT_TRUE(mesh.polygons[3].uvs.empty());

    ASSERT_EQ(mesh.vertexMaps.size(), 1u);
    EXPECT_EQ(mesh.vertexMaps[0].type, LWVMAP_TXUV);
    EXPECT_EQ(mesh.vertexMaps[0].name, kObjUVMap);
    // The map holds one value for a vertex, but vertex 2 is given (1, 1) by the quad and (0, 0) by
    // the triangle. The quad's value must be the one kept; differing values at shared vertices are
    // what the per-face lists are for.
    EXPECT_EQ(mesh.vertexMaps[0].values.at(2), (std::vector<float>{1, 1}));
    // Loading a mesh sets no second pose; that is filled in by loadObjDeformedPose.
    EXPECT_TRUE(mesh.otherPositions.empty());
}

TEST_F(ObjFiles, RefusesBadFilesNamingThem) {
    // The name serves as the file's name and as the trace label. The text is an owned string
    // because the large cases are joined at run time.
    struct Case {
        const char *name;
        std::string text;
        const char *message;
    };
    // Large files are checked in pieces on several threads; what they tell
    // is what reading from the top finds first (a bad coordinate before any
    // bad face), with the line counted from the top.
    std::string many;
    for (int i = 0; i < 40000; ++i)
        many += "v 0.125 0.25 0.5\n";
    // Each finding names the line and the value as written.
    const std::vector<Case> cases = {
        {"late_index.obj", many + "f 1 2 3\nf -1 -2 -40001\n",
         "line 40002: face refers to vertex -40001, but only 40000 come before it"},
        {"two_late_indices.obj", many + "f 1 2 3\nf 1 2 80001\n" + many + "f 1 2 -80001\n",
         "line 40002: face refers to vertex 80001, but the file has 80000"},
        {"coordinate_before_faces.obj",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 0\n" + many + "v 1 2 zz\n",
         "line 40005: vertex value \"zz\" is not a finite number"},
        {"late_short_faces.obj", many + "f 1 2\nf 3\n",
         "(2 of one or two, the first on line 40001)"},
        {"out_of_range.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n",
         "line 4: face refers to vertex 9, but the file has 3"},
        {"behind_start.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -99\n",
         "line 4: face refers to vertex -99, but only 3 come before it"},
        {"zero_index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 0\n",
         "line 4: face refers to vertex 0, but indices start at 1"},
        {"word_index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 x\n",
         "line 4: face index \"x\" is not a whole number"},
        {"uv_out_of_range.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/2 3/1\n",
         "line 5: face refers to texture coordinate 2, but the file has 1"},
        {"normal_out_of_range.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//-2\n",
         "line 5: face refers to normal -2, but only 1 come before it"},
        {"infinite.obj", "v 1e999 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "line 1: vertex value \"1e999\" is not a finite number"},
        {"beyond_float.obj", "v 1e39 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "line 1: vertex value \"1e39\" is not a finite number"},
        {"word_coordinate.obj", "# a comment\nv abc 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "line 2: vertex value \"abc\" is not a finite number"},
        {"nan_coordinate.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "line 1: vertex value \"nan\" is not a finite number"},
        {"nan_uv.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt inf 1\nf 1/1 2/2 3/1\n",
         "line 5: texture coordinate value \"inf\" is not a finite number"},
        {"bad_normal.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1x\nf 1//1 2//1 3//1\n",
         "line 4: normal value \"1x\" is not a finite number"},
        {"hex_coordinate.obj", "v 0x10 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "line 1: vertex value \"0x10\" is not a finite number"},
        {"two_coordinates.obj", "v 0 0 0\nv 1 0\nv 0 1 0\nf 1 2 3\n",
         "line 2: vertex has 2 coordinates, not 3 (x y z)"},
        {"two_coordinate_normal.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 1\nf 1//1 2//1 3//1\n",
         "line 4: normal has 2 coordinates, not 3 (x y z)"},
        {"no_faces.obj", "v 0 0 0\nv 1 0 0\n", "has no faces"},
        {"only_short_faces.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\nf 3\n",
         "has no faces of three or more vertices (2 of one or two, the first on line 4)"},
        {"binary.obj",
         std::string("\x7f"
                     "ELF\x01\x02\x00\xff\xfe",
                     9)
             .c_str(),
         "has no faces"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.text);
        try {
            loadObjMesh(path);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error &e) {
            // The full path must be in the message as well as the reason, so that a user with many
            // meshes can tell which one was refused.
            EXPECT_THAT(e.what(), ::testing::HasSubstr(path));
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
        }
    }
    // Kept out of the table because every row there writes its file first.
    const std::string missing = (dir / "absent.obj").string();
    try {
        loadObjMesh(missing);
        ADD_FAILURE() << "loaded a missing file";
    } catch (const std::runtime_error &e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(missing));
        EXPECT_THAT(e.what(), ::testing::HasSubstr("does not exist"));
    }
}

// Only regular files are read: a pipe would block the read forever and a
// device such as /dev/zero would be read until memory runs out.
TEST_F(ObjFiles, ReadsOnlyRegularFiles) {
    const std::string fifo = (dir / "pipe.obj").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The folder has a mesh's extension, so the refusal must come from what the entry is, not from
    // how it is named.
    const std::string folder = (dir / "folder.obj").string();
    fs::create_directories(folder);
    const std::pair<std::string, const char *> cases[] = {
        {folder, "is a folder, not a file"},
        {fifo, "is a named pipe, not a regular file"},
        {"/dev/zero", "is a device, not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        try {
            loadObjMesh(c.first);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error &e) {
            // The path stands in quotes with the reason directly after it, so this one search
            // checks the order of the two as well as their presence.
            EXPECT_THAT(e.what(), ::testing::HasSubstr("'" + c.first + "': " + c.second));
        }
    }
}

// A pose is a second OBJ file from which only the positions are taken, matched by index, so its
// points and faces must correspond one to one with those of the loaded mesh.
TEST_F(ObjFiles, DeformedPoseNeedsTheSameTopology) {
    const std::string rest = write("rest.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    Mesh mesh = loadObjMesh(rest);
    loadObjDeformedPose(mesh,
                        write("posed.obj", "v 0 0 1\nv 1 0 2\nv 1 1 3\nv 0 1 4\nf 1 2 3 4\n"));
    ASSERT_EQ(mesh.otherPositions.size(), 4u);
    // The posed file raises the four points to heights 1 to 4, all different, so a mix-up in their
    // order would show. The base position beside it must keep its height of 0.
    EXPECT_EQ(mesh.otherPositions[2], (Vec3f{1, 1, 3}));
    EXPECT_EQ(mesh.basePositions[2], (Vec3f{1, 1, 0}));

    struct Case {
        const char *name, *text, *message;
    };
    // The last row holds the same quad with the same winding, only started at another corner. It
    // is still refused, since faces are compared vertex by vertex in order, and the message counts
    // faces from 1.
    const std::vector<Case> cases = {
        {"fewer_points.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", "3 points"},
        {"more_faces.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nf 1 2 3\n", "2 faces"},
        {"other_order.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 2 3 4 1\n", "face 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.text);
        try {
            loadObjDeformedPose(mesh, path);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error &e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(path));
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
            EXPECT_THAT(e.what(), ::testing::HasSubstr("same topology"));
        }
        // The same mesh goes through all rows, still holding the good pose. The refused files all
        // have height 0 at this point, so a pose copied before the checks were finished would turn
        // the 3 into 0.
        EXPECT_EQ(mesh.otherPositions[2], (Vec3f{1, 1, 3})) << "the mesh is left as it was";
    }
}
