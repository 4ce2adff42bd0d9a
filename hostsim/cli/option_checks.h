// Command-line values that CLI11's own checks take too loosely.
#ifndef HOSTSIM_CLI_OPTION_CHECKS_H
#define HOSTSIM_CLI_OPTION_CHECKS_H

#include <CLI/CLI.hpp>

namespace hostsim {

// A memory size (parseByteSize), turned into its number of bytes. CLI11's
// AsSizeValue reads "-1" as 2^64 - 1 and wraps sizes past 2^64; this
// refuses both, with the range it accepts.
CLI::Validator byteSizeOption();

} // namespace hostsim

#endif
