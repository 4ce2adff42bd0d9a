#include "hostsim/io/obj_lines.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <vector>

namespace hostsim {

namespace {

struct Line {
    std::size_t number;
    std::string keyword;
    std::vector<std::string> words;
};

// The file's statements, split into words; comments and blank lines dropped.
std::vector<Line> statements(const std::string &text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    std::size_t number = 0;
    while (std::getline(in, raw)) {
        ++number;
        const auto hash = raw.find('#');
        if (hash != std::string::npos)
            raw.erase(hash);
        std::istringstream words(raw);
        Line line{number, "", {}};
        if (!(words >> line.keyword))
            continue;
        for (std::string w; words >> w;)
            line.words.push_back(w);
        lines.push_back(std::move(line));
    }
    return lines;
}

// A number the mesh can hold: its values are single-precision floats.
bool finiteNumber(const std::string &word) {
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    return end && *end == '\0' && end != word.c_str() && std::isfinite(v) &&
           std::fabs(v) <= std::numeric_limits<float>::max() && errno != ERANGE;
}

bool wholeNumber(const std::string &word, long long &value) {
    if (word.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    value = std::strtoll(word.c_str(), &end, 10);
    return end && *end == '\0' && errno != ERANGE;
}

const char *nameOf(const std::string &keyword) {
    return keyword == "v" ? "vertex" : keyword == "vt" ? "texture coordinate" : "normal";
}

// One index of a face corner as written: 1 .. count, or -1 .. -seen (back
// from the last one read so far).
std::optional<std::string> checkIndex(const Line &line, const std::string &word,
                                      const std::string &keyword, std::size_t seen,
                                      std::size_t total) {
    long long index = 0;
    if (!wholeNumber(word, index))
        return "line " + std::to_string(line.number) + ": face index \"" + word +
               "\" is not a whole number";
    const std::string what =
        "line " + std::to_string(line.number) + ": face refers to " + nameOf(keyword) + " " + word;
    if (index == 0)
        return what + ", but indices start at 1 (or -1 for the last one)";
    if (index < 0 && static_cast<unsigned long long>(-index) > seen)
        return what + ", but only " + std::to_string(seen) + " come before it";
    if (index > 0 && static_cast<unsigned long long>(index) > total)
        return what + ", but the file has " + std::to_string(total);
    return std::nullopt;
}

} // namespace

std::optional<std::string> checkObjLines(const std::string &text, ObjLineSummary &summary) {
    summary = ObjLineSummary{};
    const std::vector<Line> lines = statements(text);
    std::size_t total[3] = {0, 0, 0}; // v, vt, vn
    for (const Line &line : lines) {
        const int kind = line.keyword == "v"    ? 0
                         : line.keyword == "vt" ? 1
                         : line.keyword == "vn" ? 2
                                                : -1;
        if (kind < 0)
            continue;
        ++total[kind];
        for (const std::string &w : line.words)
            if (!finiteNumber(w))
                return "line " + std::to_string(line.number) + ": " + nameOf(line.keyword) +
                       " value \"" + w + "\" is not a finite number (or too large)";
    }
    const char *keywords[3] = {"v", "vt", "vn"};
    std::size_t seen[3] = {0, 0, 0};
    for (const Line &line : lines) {
        const int kind = line.keyword == "v"    ? 0
                         : line.keyword == "vt" ? 1
                         : line.keyword == "vn" ? 2
                                                : -1;
        if (kind >= 0) {
            ++seen[kind];
            continue;
        }
        if (line.keyword != "f")
            continue;
        for (const std::string &corner : line.words) {
            // v, v/t, v//n or v/t/n
            std::size_t start = 0;
            for (int part = 0; part < 3 && start <= corner.size(); ++part) {
                const auto slash = corner.find('/', start);
                const std::string word = corner.substr(
                    start, slash == std::string::npos ? std::string::npos : slash - start);
                if (!(part > 0 && word.empty()))
                    if (auto problem =
                            checkIndex(line, word, keywords[part], seen[part], total[part]))
                        return problem;
                if (slash == std::string::npos)
                    break;
                start = slash + 1;
            }
        }
        if (line.words.size() >= 3) {
            ++summary.faces;
        } else {
            if (summary.shortFaces++ == 0)
                summary.firstShortFaceLine = line.number;
        }
    }
    return std::nullopt;
}

} // namespace hostsim
