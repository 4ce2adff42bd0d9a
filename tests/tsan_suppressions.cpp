// Linked into every test program; only the thread sanitizer reads it.
//
// Embree builds its hierarchy with the system's TBB, which is not built for
// the thread sanitizer: the sanitizer sees TBB's own allocations pass between
// its workers without the hand-off. Only calls made from inside that library
// are ignored; everything the renderer and the module do is still checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char *__tsan_default_suppressions() {
    return "called_from_lib:libtbb.so\n";
}
#endif
