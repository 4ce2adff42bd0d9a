/*
 * Writes block names and byte strings as printable ASCII and parses the quoted strings back.
 * unquoteText undoes quoteText for any bytes, zeros included, and also accepts unescaped bytes and
 * lower-case hex digits.
 */
#include "hostsim/io/text_format.h"

#include <cstdio>

namespace hostsim {

// A null or empty token starts out unusable, so the loop never reads through a null pointer. The
// casts to unsigned char make bytes from 0x80 up fail the upper limit even where char is signed.
std::string blockToken(const LWBlockIdent &ident) {
    bool usable = ident.token && *ident.token;
    for (const char *c = ident.token; usable && *c; ++c)
        usable = !isTextDelimiter(*c) && static_cast<unsigned char>(*c) > 0x20 &&
                 static_cast<unsigned char>(*c) < 0x7F;
    if (usable)
        return ident.token;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(ident.id));
    return hex;
}

std::string quoteText(const char *bytes, std::size_t length) {
    std::string out = "\"";
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // Always two digits, so a following character that looks like hex is not taken in:
            // byte 0x0A and then 'B' gives \x0AB, read back as the same two bytes.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    out += '"';
    return out;
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Works on a local position and buffer, so a failure leaves both pos and bytes untouched.
bool unquoteText(const std::string &text, std::size_t &pos, std::string &bytes) {
    std::size_t p = pos;
    if (p >= text.size() || text[p] != '"')
        return false;
    ++p;
    std::string out;
    while (p < text.size()) {
        const char c = text[p++];
        if (c == '"') {
            bytes = std::move(out);
            pos = p;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (p >= text.size())
            return false;
        const char e = text[p++];
        if (e == '"' || e == '\\') {
            // p + 1 must be inside the text before two digits are read; 4F then gives 4 * 16 + 15
            // = 79.
            out += e;
        } else if (e == 'x' && p + 1 < text.size() && hexDigit(text[p]) >= 0 &&
                   hexDigit(text[p + 1]) >= 0) {
            out += static_cast<char>(hexDigit(text[p]) * 16 + hexDigit(text[p + 1]));
            p += 2;
        } else {
            return false; // an escape this writer never makes
        }
    }
    return false; // no closing quote before the end
}

} // namespace hostsim
