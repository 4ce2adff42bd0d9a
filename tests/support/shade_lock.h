// Whether the shade lock is held, asked from another thread: try_lock on a
// lock the asking thread holds would be undefined, and a test wants to know
// both while a host call runs under the lock and after the shader returned.
#ifndef ONDLE_TESTS_SUPPORT_SHADE_LOCK_H
#define ONDLE_TESTS_SUPPORT_SHADE_LOCK_H

#include <future>

#include "plugin/module_state.h"

inline bool shadeLockHeld() {
    return std::async(std::launch::async,
                      [] {
                          if (!ondle::ShadeLock.try_lock())
                              return true;
                          ondle::ShadeLock.unlock();
                          return false;
                      })
        .get();
}

inline bool shadeLockFree() {
    return !shadeLockHeld();
}

#endif
