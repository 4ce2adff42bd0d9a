// Reading the files that a command takes in (scenes, meshes, poses): only
// regular files, so that a pipe cannot block the command and a device such
// as /dev/zero cannot be read until memory runs out, and never more than the
// file held when it was opened.
#ifndef HOSTSIM_IO_INPUT_FILE_H
#define HOSTSIM_IO_INPUT_FILE_H

#include <optional>
#include <string>

namespace hostsim {

// Why `path` is no regular file, in words that follow its name ("is a
// folder", "is a named pipe", "does not exist"); none when it is one.
std::optional<std::string> notRegularFile(const std::string &path);

// Reads the whole file into `content`. On failure returns why, in words
// that follow the file's name, and leaves `content` empty.
std::optional<std::string> readRegularFile(const std::string &path, std::string &content);

} // namespace hostsim

#endif
