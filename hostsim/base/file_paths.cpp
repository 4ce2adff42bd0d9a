/*
 * Cuts a path at its last slash: "a/b.png" gives "a", "/b.png" gives "/".
 */
#include "hostsim/base/file_paths.h"

namespace hostsim {

std::string folderOf(const std::string &path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace hostsim
