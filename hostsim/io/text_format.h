// The pieces of the text mode that the block writer and reader share: the
// token a block goes by, and the quoting of strings.
#ifndef HOSTSIM_IO_TEXT_FORMAT_H
#define HOSTSIM_IO_TEXT_FORMAT_H

#include <cstddef>
#include <string>

#include "host/io.h"

namespace hostsim {

// The identifier's token when it is a usable bare word; otherwise (no token,
// spaces, braces or quotes in it) the code in hexadecimal, so that every
// block can be written and found again.
std::string blockToken(const LWBlockIdent &ident);

// A quoted string: printable ASCII as is, quote and backslash escaped, every
// other byte as \xHH.
std::string quoteText(const char *bytes, std::size_t length);

// Parses a quoted string at text[pos]; on success stores its bytes, moves pos
// past the closing quote and returns true. Leaves pos alone otherwise.
bool unquoteText(const std::string &text, std::size_t &pos, std::string &bytes);

inline bool isTextSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// Characters that end a bare word.
inline bool isTextDelimiter(char c) {
    return isTextSpace(c) || c == '{' || c == '}' || c == '"';
}

} // namespace hostsim

#endif
