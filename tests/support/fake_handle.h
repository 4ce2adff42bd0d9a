// Distinct opaque host handles for tests: any non-null number will do, since
// the plug-in only compares handles.
#ifndef ONDLE_TESTS_SUPPORT_FAKE_HANDLE_H
#define ONDLE_TESTS_SUPPORT_FAKE_HANDLE_H

#include <cstdint>

template <class H> inline H fakeHandle(std::uintptr_t n) {
    return reinterpret_cast<H>(n);
}

#endif
