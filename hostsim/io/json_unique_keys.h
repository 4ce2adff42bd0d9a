// JSON parsing that refuses a key given twice in one object. A parser would
// keep one of the two silently, so the file would not say what it does.
#ifndef HOSTSIM_IO_JSON_UNIQUE_KEYS_H
#define HOSTSIM_IO_JSON_UNIQUE_KEYS_H

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace hostsim {

class DuplicateJsonKey : public std::runtime_error {
public:
    explicit DuplicateJsonKey(const std::string &where)
        : std::runtime_error(where + ": the key appears twice"), where(where) {}
    std::string where; // the key's place, as "objects[1].name"
};

// As nlohmann::json::parse, and throws DuplicateJsonKey for the first key
// that its object already has.
nlohmann::json parseJsonWithUniqueKeys(const std::string &text);

} // namespace hostsim

#endif
