// The folder of a path, which scene files resolve their paths from and the
// command line checks its outputs' folders by; and the scene's paths from a
// file at the root, where that folder is the one ending in a slash.
#include <gtest/gtest.h>

#include <string>

#include "hostsim/base/file_paths.h"
#include "hostsim/io/json_scene.h"

using namespace hostsim;

TEST(FilePaths, FolderOfAPath) {
    const struct {
        const char *path, *folder;
    } cases[] = {
        {"scene.json", "."},    {"scenes/scene.json", "scenes"},
        {"/a/b/c.png", "/a/b"}, {"/scene.json", "/"},
        {"./out.png", "."},     {"../maps/m.png", "../maps"},
        {"a//b.png", "a/"}, // as written: the split is at the last slash
    };
    for (const auto &c : cases)
        EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
}

TEST(FilePaths, AScenesRelativePathsFromTheRootStayAtTheRoot) {
    const std::string file = "/scene.json";
    const SceneSettings s = parseSceneText(
        R"({ "objects": [ { "name": "Q", "mesh": "quad.obj" } ],
             "images": [ { "name": "m", "file": "maps/m.png" } ] })",
        file, folderOf(file));
    ASSERT_EQ(s.objects.size(), 1u);
    EXPECT_EQ(s.objects[0].mesh, "/quad.obj");
    EXPECT_EQ(s.images[0].file, "/maps/m.png");
}
