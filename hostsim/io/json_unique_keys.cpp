/*
 * Parses JSON text with a parser callback that keeps a stack of the open containers, so that a
 * repeated key stops the parse with an exception giving its full path. Objects remember the keys
 * they have had, arrays count their entries.
 */
#include "hostsim/io/json_unique_keys.h"

#include <set>
#include <vector>

namespace hostsim {

namespace {

using json = nlohmann::json;

// The containers open at the parser's position, outermost first.
struct Open {
    bool array = false;
    std::size_t index = 0;      // arrays: the entry being read
    std::string key;            // objects: the key being read
    std::set<std::string> keys; // objects: the keys read so far
};

std::string place(const std::vector<Open> &open, const std::string &key) {
    std::string where;
    // The innermost container is left out, as `key` is its part of the path. With `objects` open,
    // then array entry 1, a second `name` gives "objects[1].name".
    for (std::size_t i = 0; i + 1 < open.size(); ++i)
        where += open[i].array ? "[" + std::to_string(open[i].index) + "]"
                               : (where.empty() ? "" : ".") + open[i].key;
    return where + (where.empty() ? "" : ".") + key;
}

} // namespace

json parseJsonWithUniqueKeys(const std::string &text) {
    std::vector<Open> open;
    const auto entryDone = [&open] {
        // The stack is empty once the outermost value ends.
        if (!open.empty() && open.back().array)
            ++open.back().index;
    };
    const json::parser_callback_t check = [&](int, json::parse_event_t event, json &parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
            open.push_back(Open{});
            break;
        case json::parse_event_t::array_start:
            open.push_back(Open{true, 0, {}, {}});
            break;
        case json::parse_event_t::key: {
            const std::string key = parsed.get<std::string>();
            if (!open.back().keys.insert(key).second)
                throw DuplicateJsonKey(place(open, key));
            open.back().key = key;
            break;
        }
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            // Pop first, so that the count goes up in the array holding the finished container.
            open.pop_back();
            entryDone();
            break;
        case json::parse_event_t::value:
            entryDone();
            break;
        }
        // False would drop the value from the result.
        return true;
    };
    return json::parse(text, check);
}

} // namespace hostsim
