#pragma once

// Counts what the calling thread asks of the heap and of pthread mutexes while a probe is
// armed. Linking realtime_probe.cpp into a program replaces the C allocator's entry points,
// the C++ allocation operators and pthread_mutex_lock/trylock with counting forwarders, so
// calls made inside a dynamically loaded plug-in are counted too.

namespace glimmerfold::reliability {

struct RealtimeCounts {
    long allocations = 0;  // malloc, calloc, realloc, memalign and friends, operator new
    long releases = 0;     // free, operator delete
    long mutexLocks = 0;   // pthread_mutex_lock, pthread_mutex_trylock
};

// Armed from construction to destruction, on the constructing thread only.
class RealtimeProbe {
public:
    RealtimeProbe();
    ~RealtimeProbe();
    RealtimeProbe(const RealtimeProbe&) = delete;
    RealtimeProbe& operator=(const RealtimeProbe&) = delete;

    RealtimeCounts counts() const;
};

}  // namespace glimmerfold::reliability
