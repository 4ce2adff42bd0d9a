#include "hostsim/io/obj_lines.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "hostsim/base/parallel.h"

namespace hostsim {

namespace {

// Words are views into the file's text: a large mesh costs no copy of its
// text and no allocation per word.
struct Line {
    std::size_t number;
    std::string_view keyword;
    std::vector<std::string_view> words;
};

// Calls `visit` with each statement of the text's lines from `begin` up to
// `end` (each at the start of a line or the text's end), split into words;
// comments and blank lines are skipped. The line at `begin` is number
// `firstLine`.
template <typename Visit>
std::optional<std::string> forEachStatement(const std::string &text, std::size_t begin,
                                            std::size_t stopAt, std::size_t firstLine,
                                            Visit &&visit) {
    Line line{firstLine - 1, {}, {}};
    std::size_t start = begin;
    while (start < stopAt) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++line.number;
        // A comment runs to the end of its line (looked for within the line
        // only: a search of the whole rest would make the check quadratic).
        const void *hash = std::memchr(text.data() + start, '#', end - start);
        const std::size_t stop =
            hash ? static_cast<std::size_t>(static_cast<const char *>(hash) - text.data()) : end;
        line.keyword = {};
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
            const std::string_view word(text.data() + wordStart, i - wordStart);
            if (line.keyword.empty())
                line.keyword = word;
            else
                line.words.push_back(word);
        }
        if (!line.keyword.empty())
            if (auto problem = visit(line))
                return problem;
        start = end + 1;
    }
    return std::optional<std::string>();
}

// A number the mesh can hold: its values are single-precision floats (a
// value too small for one is read as 0, as before). The word lies in the
// file's text, which ends in a null character, and is followed by a space,
// a '#' or the end, none of which a number can take in: the conversion
// stops at the word's end exactly when the whole word is a number.
bool finiteNumber(std::string_view word) {
    // Decimal only: strtod also takes hexadecimal ("0x10"), which OBJ has not.
    for (const char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.' &&
            c != 'e' && c != 'E')
            return false;
    char *end = nullptr;
    const double v = std::strtod(word.data(), &end);
    return end == word.data() + word.size() && !word.empty() && std::isfinite(v) &&
           std::fabs(v) <= std::numeric_limits<float>::max();
}

// The same for a whole number, which within a face corner may also be
// followed by a '/'.
bool wholeNumber(std::string_view word, long long &value) {
    if (word.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    value = std::strtoll(word.data(), &end, 10);
    return end == word.data() + word.size() && errno != ERANGE;
}

const char *nameOf(std::string_view keyword) {
    return keyword == "v" ? "vertex" : keyword == "vt" ? "texture coordinate" : "normal";
}

// One index of a face corner as written: 1 .. count, or -1 .. -seen (back
// from the last one read so far).
std::optional<std::string> checkIndex(const Line &line, std::string_view word,
                                      std::string_view keyword, std::size_t seen,
                                      std::size_t total) {
    long long index = 0;
    if (!wholeNumber(word, index))
        return "line " + std::to_string(line.number) + ": face index \"" + std::string(word) +
               "\" is not a whole number";
    const std::string what = "line " + std::to_string(line.number) + ": face refers to " +
                             nameOf(keyword) + " " + std::string(word);
    if (index == 0)
        return what + ", but indices start at 1 (or -1 for the last one)";
    if (index < 0 && static_cast<unsigned long long>(-index) > seen)
        return what + ", but only " + std::to_string(seen) + " come before it";
    if (index > 0 && static_cast<unsigned long long>(index) > total)
        return what + ", but the file has " + std::to_string(total);
    return std::nullopt;
}

// A piece of the text, whole lines, checked on a thread of its own: the
// counts of its coordinates, what its faces add to the summary, and its first
// problem.
struct Piece {
    std::size_t begin = 0, end = 0, firstLine = 1;
    std::size_t counts[3] = {0, 0, 0}; // v, vt, vn
    std::size_t seenBefore[3] = {0, 0, 0};
    ObjLineSummary summary;
    std::optional<std::string> problem;
};

constexpr std::size_t kPieceBytes = 256 * 1024;

std::vector<Piece> piecesOf(const std::string &text) {
    std::vector<Piece> pieces;
    std::size_t begin = 0, line = 1;
    while (begin < text.size()) {
        std::size_t end = std::min(text.size(), begin + kPieceBytes);
        if (end < text.size()) {
            const std::size_t newline = text.find('\n', end);
            end = newline == std::string::npos ? text.size() : newline + 1;
        }
        Piece piece;
        piece.begin = begin;
        piece.end = end;
        piece.firstLine = line;
        pieces.push_back(piece);
        line += static_cast<std::size_t>(
            std::count(text.begin() + static_cast<std::ptrdiff_t>(begin),
                       text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
        begin = end;
    }
    return pieces;
}

int kindOf(std::string_view keyword) {
    return keyword == "v" ? 0 : keyword == "vt" ? 1 : keyword == "vn" ? 2 : -1;
}

// Every coordinate a finite number; counts them.
void checkCoordinates(const std::string &text, Piece &piece) {
    piece.problem = forEachStatement(text, piece.begin, piece.end, piece.firstLine,
                                     [&](const Line &line) -> std::optional<std::string> {
                                         const int kind = kindOf(line.keyword);
                                         if (kind < 0)
                                             return std::nullopt;
                                         ++piece.counts[kind];
                                         // A point and a normal have three coordinates; the
                                         // parser would make up what is missing as 0.
                                         if (kind != 1 && line.words.size() < 3)
                                             return "line " + std::to_string(line.number) +
                                                    ": " + nameOf(line.keyword) + " has " +
                                                    std::to_string(line.words.size()) +
                                                    " coordinates, not 3 (x y z)";
                                         for (std::string_view w : line.words)
                                             if (!finiteNumber(w))
                                                 return "line " + std::to_string(line.number) +
                                                        ": " + nameOf(line.keyword) + " value \"" +
                                                        std::string(w) +
                                                        "\" is not a finite number (or too large)";
                                         return std::nullopt;
                                     });
}

// Every face index within what the file has (and, counted back, what comes
// before it); counts the faces.
void checkFaces(const std::string &text, const std::size_t total[3], Piece &piece) {
    const char *keywords[3] = {"v", "vt", "vn"};
    std::size_t seen[3] = {piece.seenBefore[0], piece.seenBefore[1], piece.seenBefore[2]};
    ObjLineSummary &summary = piece.summary;
    piece.problem =
        forEachStatement(text, piece.begin, piece.end, piece.firstLine,
                         [&](const Line &line) -> std::optional<std::string> {
                             const int kind = kindOf(line.keyword);
                             if (kind >= 0) {
                                 ++seen[kind];
                                 return std::nullopt;
                             }
                             if (line.keyword != "f")
                                 return std::nullopt;
                             for (std::string_view corner : line.words) {
                                 // v, v/t, v//n or v/t/n
                                 std::size_t start = 0;
                                 for (int part = 0; part < 3 && start <= corner.size(); ++part) {
                                     const auto slash = corner.find('/', start);
                                     const std::string_view word =
                                         corner.substr(start, slash == std::string_view::npos
                                                                  ? std::string_view::npos
                                                                  : slash - start);
                                     if (!(part > 0 && word.empty()))
                                         if (auto bad = checkIndex(line, word, keywords[part],
                                                                   seen[part], total[part]))
                                             return bad;
                                     if (slash == std::string_view::npos)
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

} // namespace

// Two passes, as the text is read: the coordinates first (which also counts
// them, for the faces' indices), then the faces. Each pass checks pieces of
// the text on all threads, and the first problem in the file's order is the
// one told, as reading it from the top would find it.
std::optional<std::string> checkObjLines(const std::string &text, ObjLineSummary &summary) {
    summary = ObjLineSummary{};
    std::vector<Piece> pieces = piecesOf(text);
    parallelChunks(pieces.size(), 1, 0, [&](std::size_t p0, std::size_t p1) {
        for (std::size_t p = p0; p != p1; ++p)
            checkCoordinates(text, pieces[p]);
    });
    std::size_t total[3] = {0, 0, 0};
    for (Piece &piece : pieces) {
        if (piece.problem)
            return piece.problem;
        for (int k = 0; k < 3; ++k) {
            piece.seenBefore[k] = total[k];
            total[k] += piece.counts[k];
        }
    }
    parallelChunks(pieces.size(), 1, 0, [&](std::size_t p0, std::size_t p1) {
        for (std::size_t p = p0; p != p1; ++p)
            checkFaces(text, total, pieces[p]);
    });
    // The summary as far as the lines were read.
    for (const Piece &piece : pieces) {
        if (piece.summary.shortFaces && !summary.shortFaces)
            summary.firstShortFaceLine = piece.summary.firstShortFaceLine;
        summary.faces += piece.summary.faces;
        summary.shortFaces += piece.summary.shortFaces;
        if (piece.problem)
            return piece.problem;
    }
    return std::nullopt;
}

} // namespace hostsim
