// Checks of a command's output files, made before any work is done: every
// output's folder takes new files, no output is one of the command's inputs
// (by device and inode, so another name, a hard link or a symbolic link for
// the same file is caught too), and no two outputs are the same file.
// Outputs are written last, each through a temporary renamed into place
// (hostsim/io/atomic_file.h), so that a failure leaves no output changed.
#ifndef HOSTSIM_CLI_OUTPUT_CHECKS_H
#define HOSTSIM_CLI_OUTPUT_CHECKS_H

#include <string>
#include <vector>

#include "hostsim/base/failure.h"
#include "hostsim/io/frame_sequence.h"
#include "hostsim/io/json_scene.h"

namespace hostsim {

struct Scene;

// The files of a frame range: the pattern's name for each frame.
struct FrameFiles {
    std::string pattern;
    FrameRange range;
};

class OutputCheckError : public Failure {
public:
    explicit OutputCheckError(const std::string &message) : Failure(FailureKind::Output, message) {}
};

// `path` names a file (not a folder) whose folder exists and takes new
// files. Throws OutputCheckError naming the path.
void checkOutputFolder(const std::string &path);

// Throws OutputCheckError when an output is the same file as an input or as
// another output. Inputs that do not exist are skipped.
void refuseOutputsOverInputs(const std::vector<std::string> &outputs,
                             const std::vector<std::string> &inputs);

// The same for a frame range's files as well, in time that grows with the
// inputs, the other outputs and the files already in the frames' folder,
// never with the range: a frame's name is matched against the pattern, and
// only the frame files that exist are looked at one by one. Also refuses a
// frame file that is a folder.
void refuseOutputsOverInputs(const std::vector<std::string> &outputs, const FrameFiles &frames,
                             const std::vector<std::string> &inputs);

// The files a scene file reads: itself, its meshes, deformed poses and images.
std::vector<std::string> sceneInputs(const SceneSettings &parsed);
// The image files the built scene holds (the scene's own and any that a
// shader's saved data loaded).
std::vector<std::string> loadedImageFiles(const Scene &scene);

} // namespace hostsim

#endif
