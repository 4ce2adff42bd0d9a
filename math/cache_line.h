// A process-wide object that render threads write while shading, kept on a
// cache line (or lines) of its own.
//
// Two words on one 64-byte line are one unit to the caches: a thread that
// writes one takes the line from every core that reads the other, so a lock
// or a counter beside the service pointers that each evaluation reads makes
// every thread miss on those pointers too. The wrapper starts the object on a
// line and pads it to whole lines; it is the object itself in every other way.
#ifndef ONDLE_MATH_CACHE_LINE_H
#define ONDLE_MATH_CACHE_LINE_H

#include <cstddef>

namespace ondle {

constexpr std::size_t kCacheLineBytes = 64;

template <class T> struct alignas(kCacheLineBytes) OwnCacheLine : T { using T::T; };

} // namespace ondle

#endif
