// What writing a file at a path replaces. Outputs are written to a
// temporary and renamed into place, which by itself would replace a
// symbolic link with a file, replace a file the user may not write (a
// rename asks only the folder), and give the new file the permissions of a
// new one. Instead, as cp does:
//
// - a symbolic link is written through: the file it names is replaced, and
//   the link stays (a link to nothing is refused, as cp refuses it);
// - an existing file must be one the user may write, asked by opening it
//   for writing, so that the system's own rules (permissions, read-only
//   mounts, immutable files, its protection of links in shared folders)
//   decide; a folder, a device or a pipe is refused;
// - the new file keeps the old one's permissions.
#ifndef HOSTSIM_IO_REPLACE_TARGET_H
#define HOSTSIM_IO_REPLACE_TARGET_H

#include <sys/types.h>

#include <optional>
#include <string>

namespace hostsim {

struct ReplaceTarget {
    std::string path;            // the file the rename replaces: `path` itself, or a link's end
    std::optional<mode_t> mode;  // the old file's permissions, when there is one
};

// Throws FileWriteError (hostsim/io/atomic_file.h) naming `path` and saying
// why it may not be replaced.
ReplaceTarget replaceTarget(const std::string &path);

} // namespace hostsim

#endif
