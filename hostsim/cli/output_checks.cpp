#include "hostsim/cli/output_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hostsim/base/file_paths.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

namespace {

std::string baseOf(const std::string &path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a path will write to: the file it names when it exists, else the
// name within its folder.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // empty for an existing file
    bool operator==(const Identity &o) const {
        return device == o.device && inode == o.inode && name == o.name;
    }
};

bool identify(const std::string &path, Identity &id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        id = {st.st_dev, st.st_ino, ""};
        return true;
    }
    if (::stat(folderOf(path).c_str(), &st) == 0) {
        id = {st.st_dev, st.st_ino, baseOf(path)};
        return true;
    }
    return false;
}

} // namespace

void checkOutputFolder(const std::string &path) {
    if (path.empty())
        throw OutputCheckError("an output needs a file name");
    const std::string folder = folderOf(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw OutputCheckError(path + ": is a folder; the output needs a file name");
    if (path.back() == '/')
        throw OutputCheckError(path + ": names a folder; the output needs a file name");
    if (::stat(folder.c_str(), &st) != 0) {
        const int error = errno;
        throw OutputCheckError(
            path + ": the folder " + folder +
            (error == ENOENT ? std::string(" does not exist")
                             : " cannot be reached (" + std::string(std::strerror(error)) + ")"));
    }
    if (!S_ISDIR(st.st_mode))
        throw OutputCheckError(path + ": " + folder + " is not a folder");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw OutputCheckError(path + ": the folder " + folder + " takes no new files (" +
                               std::strerror(errno) + ")");
}

void refuseOutputsOverInputs(const std::vector<std::string> &outputs,
                             const std::vector<std::string> &inputs) {
    std::vector<std::pair<Identity, const std::string *>> inputIds, outputIds;
    for (const std::string &in : inputs) {
        struct stat st {};
        if (!in.empty() && ::stat(in.c_str(), &st) == 0)
            inputIds.push_back({Identity{st.st_dev, st.st_ino, ""}, &in});
    }
    for (const std::string &out : outputs) {
        Identity id;
        if (!identify(out, id))
            continue; // its folder is checked by checkOutputFolder
        for (const auto &in : inputIds)
            if (in.first == id)
                throw OutputCheckError(out + ": is the input " + *in.second +
                                       "; writing it would replace the input, so choose "
                                       "another output file");
        for (const auto &other : outputIds)
            if (other.first == id)
                throw OutputCheckError(out + ": is also the output " + *other.second +
                                       "; each output needs a file of its own");
        outputIds.push_back({id, &out});
    }
}

std::vector<std::string> sceneInputs(const SceneSettings &parsed) {
    std::vector<std::string> files = {parsed.file};
    for (const ImageSettings &image : parsed.images)
        files.push_back(image.file);
    for (const ObjectSettings &object : parsed.objects) {
        files.push_back(object.mesh);
        if (object.deformed && !object.deformed->mesh.empty())
            files.push_back(object.deformed->mesh);
    }
    return files;
}

std::vector<std::string> loadedImageFiles(const Scene &scene) {
    std::vector<std::string> files;
    if (scene.params)
        for (const Image *image : scene.params->images())
            if (!image->filename.empty())
                files.push_back(image->filename);
    return files;
}

} // namespace hostsim
