#include "hostsim/io/obj_lines.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace hostsim {

namespace {

struct Line {
    std::size_t number;
    std::string keyword;
    std::vector<std::string> words;
};

// Calls `visit` with each of the file's statements, split into words;
// comments and blank lines are skipped. One line is held at a time, so that
// a large mesh costs no copy of its text.
template <typename Visit>
std::optional<std::string> forEachStatement(const std::string &text, Visit &&visit) {
    Line line{0, "", {}};
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++line.number;
        // A comment runs to the end of its line (looked for within the line
        // only: a search of the whole rest would make the check quadratic).
        const void *hash = std::memchr(text.data() + start, '#', end - start);
        const std::size_t stop =
            hash ? static_cast<std::size_t>(static_cast<const char *>(hash) - text.data()) : end;
        line.keyword.clear();
        line.words.clear();
        std::size_t i = start;
        while (i < stop) {
            while (i < stop && std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            const std::size_t wordStart = i;
            while (i < stop && !std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            if (i == wordStart)
                break;
            if (line.keyword.empty())
                line.keyword.assign(text, wordStart, i - wordStart);
            else
                line.words.emplace_back(text, wordStart, i - wordStart);
        }
        if (!line.keyword.empty())
            if (auto problem = visit(line))
                return problem;
        start = end + 1;
    }
    return std::optional<std::string>();
}

// A number the mesh can hold: its values are single-precision floats (a
// value too small for one is read as 0, as before).
bool finiteNumber(const std::string &word) {
    char *end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    return end && *end == '\0' && end != word.c_str() && std::isfinite(v) &&
           std::fabs(v) <= std::numeric_limits<float>::max();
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
    const auto kindOf = [](const std::string &keyword) {
        return keyword == "v" ? 0 : keyword == "vt" ? 1 : keyword == "vn" ? 2 : -1;
    };
    std::size_t total[3] = {0, 0, 0}; // v, vt, vn
    auto problem = forEachStatement(text, [&](const Line &line) -> std::optional<std::string> {
        const int kind = kindOf(line.keyword);
        if (kind < 0)
            return std::nullopt;
        ++total[kind];
        for (const std::string &w : line.words)
            if (!finiteNumber(w))
                return "line " + std::to_string(line.number) + ": " + nameOf(line.keyword) +
                       " value \"" + w + "\" is not a finite number (or too large)";
        return std::nullopt;
    });
    if (problem)
        return problem;
    const char *keywords[3] = {"v", "vt", "vn"};
    std::size_t seen[3] = {0, 0, 0};
    return forEachStatement(text, [&](const Line &line) -> std::optional<std::string> {
        const int kind = kindOf(line.keyword);
        if (kind >= 0) {
            ++seen[kind];
            return std::nullopt;
        }
        if (line.keyword != "f")
            return std::nullopt;
        for (const std::string &corner : line.words) {
            // v, v/t, v//n or v/t/n
            std::size_t start = 0;
            for (int part = 0; part < 3 && start <= corner.size(); ++part) {
                const auto slash = corner.find('/', start);
                const std::string word = corner.substr(
                    start, slash == std::string::npos ? std::string::npos : slash - start);
                if (!(part > 0 && word.empty()))
                    if (auto bad = checkIndex(line, word, keywords[part], seen[part], total[part]))
                        return bad;
                if (slash == std::string::npos)
                    break;
                start = slash + 1;
            }
        }
        if (line.words.size() >= 3) {
            ++summary.faces;
        } else if (summary.shortFaces++ == 0) {
            summary.firstShortFaceLine = line.number;
        }
        return std::nullopt;
    });
}

} // namespace hostsim
