// Whether this is the thread sanitizer's build: HOSTSIM_TSAN is then defined.
// GCC says so with a macro of its own, Clang through __has_feature.
#ifndef HOSTSIM_BASE_TSAN_BUILD_H
#define HOSTSIM_BASE_TSAN_BUILD_H

#if defined(__SANITIZE_THREAD__)
#define HOSTSIM_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HOSTSIM_TSAN 1
#endif
#endif

#endif
