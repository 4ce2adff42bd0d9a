// The names of the temporaries that outputs are written through: hidden,
// beside the target, ".tmp-" + the target's name with a unique part of six
// letters and digits before its extension ("a.png" is written through
// ".tmp-a.Xy12Ab.png"). A writer holds a lock on its temporary until it is
// renamed or removed, so that one left behind by a process that was killed
// can be told from one being written, and removed.
#ifndef HOSTSIM_IO_STAGED_NAMES_H
#define HOSTSIM_IO_STAGED_NAMES_H

#include <optional>
#include <string>

namespace hostsim {

// The mkstemps template for `target`'s temporary, and the length of its
// suffix (the extension). Empty template when `target` names no file.
struct TemporaryTemplate {
    std::string name;
    int suffixLength = 0;
};
TemporaryTemplate temporaryTemplate(const std::string &target);

// The target's file name that a file name of this naming stands for.
std::optional<std::string> targetOfTemporary(const std::string &name);

// Removes the temporaries of `target` that no writer holds and that are
// older than a moment (a writer locks its temporary right after making
// it). The folder is listed once per process, however many targets are
// written in it.
void removeStaleTemporaries(const std::string &target);

} // namespace hostsim

#endif
