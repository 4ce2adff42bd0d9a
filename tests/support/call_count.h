// How often a fake service saw one call, in a log of call names.
#ifndef ONDLE_TESTS_SUPPORT_CALL_COUNT_H
#define ONDLE_TESTS_SUPPORT_CALL_COUNT_H

#include <algorithm>
#include <string>
#include <vector>

inline int callCount(const std::vector<std::string> &calls, const std::string &call) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

#endif
