// The instrumented module's second symbol: the benchmarks read ShadeLock's
// counters through it. Only that module is built from this file.
#include "plugin/shade_lock_stats.h"

extern "C" {
__attribute__((visibility("default"))) ondle::ShadeLockStats *ondleShadeLockStats() {
    return &ondle::shadeLockStats;
}
}
