// The instrumented module's counters and its second symbol: the benchmarks
// read ShadeLock's counters through it. Only that module is built from this
// file.
#include "plugin/shade_lock_stats.h"

namespace ondle {
ShadeLockStats shadeLockStats;
}

extern "C" {
__attribute__((visibility("default"))) ondle::ShadeLockStats *ondleShadeLockStats() {
    return &ondle::shadeLockStats;
}
}
