#include "hostsim/cli/option_checks.h"

#include "hostsim/base/memory_size.h"

namespace hostsim {

CLI::Validator byteSizeOption() {
    return CLI::Validator(
        [](std::string &text) -> std::string {
            const auto bytes = parseByteSize(text);
            if (!bytes)
                return "\"" + text +
                       "\" is no memory size: give a whole number of bytes from 0 to 1E, "
                       "with k, M, G, T, P or E for powers of 1024 (e.g. 512M, 8G)";
            text = std::to_string(*bytes);
            return std::string();
        },
        "SIZE");
}

} // namespace hostsim
