#pragma once

// What the fuzz targets of the plug-in binaries share: a session of host calls that steps
// until the fuzzer's bytes run out, and the way a failed check of their own ends the run.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Reported as "TARGET: WHAT"; libFuzzer keeps the input that led here.
[[noreturn]] inline void failCheck(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// One input: a Session made on the fuzzer's bytes takes steps until they are used up.
template <class Session>
int runSession(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    Session session(data);
    while (data.remaining_bytes() > 0) session.step();
    return 0;
}

}  // namespace fuzz
