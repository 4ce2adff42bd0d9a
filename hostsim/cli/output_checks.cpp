#include "hostsim/cli/output_checks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "hostsim/base/file_paths.h"
#include "hostsim/io/atomic_file.h"
#include "hostsim/io/replace_target.h"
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
    // These describe the file itself when name is empty, otherwise the folder that will hold it.
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // empty for an existing file
    // Two new files in one folder share device and inode, so only the name tells them apart.
    bool operator==(const Identity &o) const {
        return device == o.device && inode == o.inode && name == o.name;
    }
};

// For a file yet to be created, "out/a.png" and "./out/a.png" still match, since both lead to the
// same folder inode and the name a.png. False means that neither the path nor its folder could be
// reached, and id is then unchanged.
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

// A file that is there already: one the user may write, written through a link.
void checkReplaceable(const std::string &path) {
    try {
        replaceTarget(path);
    } catch (const FileWriteError &e) {
        throw OutputCheckError(e.what());
    }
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
    checkReplaceable(path);
}

void refuseOutputsOverInputs(const std::vector<std::string> &outputs,
                             const std::vector<std::string> &inputs) {
    // The pointers refer to the caller's strings and serve only the messages.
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
        // Only earlier outputs are listed yet, so each pair is compared once and the later one is
        // reported.
        for (const auto &other : outputIds)
            if (other.first == id)
                throw OutputCheckError(out + ": is also the output " + *other.second +
                                       "; each output needs a file of its own");
        outputIds.push_back({id, &out});
    }
}

namespace {

std::string inFolder(const std::string &folder, const std::string &name) {
    return folder == "." ? name : (folder.back() == '/' ? folder : folder + "/") + name;
}

} // namespace

void refuseOutputsOverInputs(const std::vector<std::string> &outputs, const FrameFiles &frames,
                             const std::vector<std::string> &inputs) {
    refuseOutputsOverInputs(outputs, inputs);
    const std::string folder = folderOf(frames.pattern);
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0)
        return; // checkOutputFolder tells why
    const auto frameFile = [&](const std::string &name) -> std::optional<std::string> {
        const auto frame = frameOfFileName(frames.pattern, name);
        if (!frame || !frames.range.holds(*frame))
            return std::nullopt;
        return frameFileName(frames.pattern, *frame);
    };
    // Another output not written yet, named as one of the frames.
    for (const std::string &out : outputs) {
        Identity id;
        if (identify(out, id) && !id.name.empty() && id.device == folderStat.st_dev &&
            id.inode == folderStat.st_ino)
            if (const auto file = frameFile(id.name))
                throw OutputCheckError(out + ": is also the output " + *file +
                                       "; each output needs a file of its own");
    }
    std::vector<std::pair<Identity, std::string>> known; // inputs and other outputs that exist
    for (const std::string &in : inputs) {
        struct stat st {};
        if (!in.empty() && ::stat(in.c_str(), &st) == 0)
            known.push_back({Identity{st.st_dev, st.st_ino, ""}, "i" + in});
    }
    for (const std::string &out : outputs) {
        Identity id;
        if (identify(out, id) && id.name.empty())
            known.push_back({id, "o" + out});
    }
    // The frame files that exist: any of them may be another name of an
    // input (a hard or symbolic link), of another output or of another frame.
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir.get())) {
        const auto file = frameFile(entry->d_name);
        if (!file)
            continue;
        struct stat st {};
        if (::stat(inFolder(folder, entry->d_name).c_str(), &st) != 0)
            continue; // a dangling link: writing it makes its target
        checkReplaceable(*file);
        const Identity id{st.st_dev, st.st_ino, ""};
        for (const auto &k : known)
            if (k.first == id)
                throw OutputCheckError(
                    *file +
                    (k.second[0] == 'i'
                         ? ": is the input " + k.second.substr(1) +
                               "; writing it would replace the input, so choose another output "
                               "file"
                         : ": is also the output " + k.second.substr(1) +
                               "; each output needs a file of its own"));
        known.push_back({id, "o" + *file});
    }
}

// Image and mesh names go in even when empty; refuseOutputsOverInputs skips those.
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

// A scene without params gives an empty list, and images without a file name are left out.
std::vector<std::string> loadedImageFiles(const Scene &scene) {
    std::vector<std::string> files;
    if (scene.params)
        for (const Image *image : scene.params->images())
            if (!image->filename.empty())
                files.push_back(image->filename);
    return files;
}

} // namespace hostsim
