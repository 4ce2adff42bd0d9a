/*
 * Turns byte counts into text, reads the sizes a person types, finds how much memory the process
 * can have, and works out the size of pixel buffers. The functions share no state and do not call
 * each other. parseByteSize and pixelBytes guard their products, so neither returns a number that
 * wrapped.
 */
#include "hostsim/base/memory_size.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <limits>

namespace hostsim {

std::string formatBytes(std::uint64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    const char *units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // The stop at 5 keeps the index on the last unit. 3584 bytes becomes 3.5 after the first
    // division and prints as "3.5 KiB".
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::optional<std::uint64_t> parseByteSize(const std::string &text) {
    size_t i = 0;
    std::uint64_t value = 0;
    // Digits only: no sign, so "-1" is not read as 2^64 - 1 as strtoull would.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Checked at each digit: value is at most 2^60 before the step, so ten times it plus 9
        // still fits in 64 bits.
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (value > kMaxByteSize)
            return std::nullopt;
    }
    if (i == 0)
        return std::nullopt;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::string unit;
    for (; i < text.size(); ++i)
        unit += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    int shift = 0;
    if (!unit.empty() && unit != "b") {
        const std::string letters = "kmgtpe";
        const size_t at = letters.find(unit[0]);
        const std::string rest = unit.substr(1);
        if (at == std::string::npos || !(rest.empty() || rest == "b" || rest == "ib"))
            return std::nullopt;
        shift = 10 * static_cast<int>(at + 1);
    }
    // Tested before the shift, which would drop high bits. For "e" the cap shifts down to 1, so
    // "1E" passes and "2E" is refused.
    if (value > (kMaxByteSize >> shift))
        return std::nullopt;
    return value << shift;
}

std::uint64_t usableMemory() {
    // Stays at the maximum when neither the system nor a limit gives a number.
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        limit = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit r {};
        if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY &&
            static_cast<std::uint64_t>(r.rlim_cur) < limit)
            limit = static_cast<std::uint64_t>(r.rlim_cur);
    }
    return limit;
}

std::uint64_t pixelBytes(long long width, long long height, std::uint64_t perPixel) {
    if (width <= 0 || height <= 0)
        return 0;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    // w * h is formed only once the first test has shown that it fits, and it is at least 1 here,
    // so the division is defined.
    if (w > max / h || perPixel > max / (w * h))
        return max;
    return w * h * perPixel;
}

} // namespace hostsim
