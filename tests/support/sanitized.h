// ONDLE_SANITIZED is defined in the address and thread sanitizers' builds,
// by gcc's macros or clang's features: for the tests whose means (an
// address-space limit, the allocator's own figures) the sanitizers replace.
#ifndef ONDLE_TESTS_SUPPORT_SANITIZED_H
#define ONDLE_TESTS_SUPPORT_SANITIZED_H

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ONDLE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ONDLE_SANITIZED 1
#endif
#endif

#endif
