// Paths as the scene files and the command line name them: plain strings
// split at '/', before any file is looked at.
#ifndef HOSTSIM_BASE_FILE_PATHS_H
#define HOSTSIM_BASE_FILE_PATHS_H

#include <string>

namespace hostsim {

// The folder a file's path names it in, without a trailing slash: "." for a
// bare name, "/" for a file at the root.
std::string folderOf(const std::string &path);

} // namespace hostsim

#endif
