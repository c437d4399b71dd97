// Runs a given number of frames through the engine (or the model) and nothing else, so
// that an instruction counter sees the cost per frame: bench/instruction-counts.sh runs
// it twice under callgrind and divides the difference by the difference in frames.
//
// Usage: frame_cost IMPLEMENTATION FORM RATE BLOCK SIGNAL FRAMES
//        frame_cost IMPLEMENTATION roomChange CHANGES
//   IMPLEMENTATION engine | model    FORM float | double | extended
//   SIGNAL noise | silence | tail    (the count comes last, so a script can vary it alone)
//   GLIMMERFOLD_VECTOR_PATH=baseline|avx2 in the environment picks the engine's path.

#include "bench_stream.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

namespace {

namespace gb = glimmerfold::bench;

int usage() {
    std::fprintf(stderr,
                 "usage: frame_cost engine|model float|double|extended RATE BLOCK noise|silence|tail FRAMES\n"
                 "       frame_cost engine|model roomChange CHANGES\n");
    return 2;
}

bool positive(const char* text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    if (!gb::chooseVectorPathFromEnvironment()) return 2;
    gb::StreamSettings settings;
    if (!gb::implementationFromName(argv[1], settings.implementation)) return usage();
    try {
        if (std::string_view(argv[2]) == "roomChange") {
            long long changes = 0;
            if (argc != 4 || !positive(argv[3], changes)) return usage();
            gb::BlockStream stream(settings);
            for (long long i = 0; i < changes; ++i) stream.changeRoom(i % 2 == 0 ? 3 : 12);
            return 0;
        }
        long long rate = 0, block = 0, frames = 0;
        if (argc != 7 || !gb::formFromName(argv[2], settings.form) || !positive(argv[3], rate) ||
            !positive(argv[4], block) || !gb::signalFromName(argv[5], settings.signal) || !positive(argv[6], frames))
            return usage();
        if (block > static_cast<long long>(gb::signalFrames)) {
            std::fprintf(stderr, "frame_cost: a block holds at most %zu frames\n", gb::signalFrames);
            return 2;
        }
        settings.sampleRate = static_cast<double>(rate);
        settings.blockSize = static_cast<std::int32_t>(block);
        gb::BlockStream stream(settings);
        stream.run(static_cast<std::size_t>(frames));
        // Printed so the work cannot be optimised away.
        std::printf("%g\n", stream.lastOutput());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame_cost: %s\n", error.what());
        return 1;
    }
    return 0;
}
