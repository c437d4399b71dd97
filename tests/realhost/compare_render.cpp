// Compares what a real host rendered through the plug-in with the engine's own output for
// the same input and settings. The host adds a fixed offset, found here by search, and its
// earlier rand() draws decide the dither words, so samples agree to within the dither's
// size rather than to the bit.
// Usage: compare_render RENDERED.wav SAMPLE_RATE SELECT_SCALE SELECT RESO DEPTH
//        compare_render RENDERED.wav SAMPLE_RATE input
// SELECT_SCALE says how the format takes Select: "normalised" (0..1, VST 2) or "room-number"
// (0..16, the formats with plain ranges). "input" holds the host's control session, which
// has no plug-in, to the test signal itself, bit for bit: the host's own path, unmixed.

#include "test_signal.h"

#include "engine/engine_state.h"
#include "engine/process_block.h"
#include "plugin/parameters.h"
#include "plugin/room_index.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace glimmerfold;

struct Stereo {
    std::vector<float> left, right;
};

bool readStereo(const char* path, Stereo& audio, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    if (info.channels != 2) {
        std::fprintf(stderr, "%s has %d channels, expected 2\n", path, info.channels);
        sf_close(file);
        return false;
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * 2);
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    audio.left.resize(static_cast<std::size_t>(got));
    audio.right.resize(static_cast<std::size_t>(got));
    for (std::size_t i = 0; i < audio.left.size(); ++i) {
        audio.left[i] = interleaved[2 * i];
        audio.right[i] = interleaved[2 * i + 1];
    }
    rate = info.samplerate;
    return true;
}

Stereo testSignal(std::size_t frames) {
    Stereo in{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t i = 0; i < frames; ++i) {
        in.left[i] = realhost::testSignalLeft(static_cast<std::int64_t>(i));
        in.right[i] = realhost::testSignalRight(static_cast<std::int64_t>(i));
    }
    return in;
}

// The engine alone, in the host's 1024-frame cycles, from a fresh instance.
Stereo expectedRender(std::size_t frames, double rate, std::int32_t roomIndex, float reso, float depth) {
    auto state = std::make_unique<EngineState>();
    reset(*state);
    const Stereo in = testSignal(frames);
    Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t start = 0; start < frames; start += 1024) {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(1024, frames - start));
        processBlock(*state, in.left.data() + start, in.right.data() + start, out.left.data() + start,
                     out.right.data() + start, n, {rate, roomIndex, reso, depth}, FloatOutputStage::finishFrameFloat);
    }
    return out;
}

// The largest difference between rendered[i + offset] and expected[i] over the frames both have.
double largestDifference(const Stereo& rendered, const Stereo& expected, std::size_t offset, std::size_t frames) {
    double largest = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        largest = std::max(largest, std::fabs(double(rendered.left[i + offset]) - expected.left[i]));
        largest = std::max(largest, std::fabs(double(rendered.right[i + offset]) - expected.right[i]));
    }
    return largest;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scale = argc == 7 || argc == 4 ? argv[3] : "";
    const bool control = scale == "input" && argc == 4;
    if (!control && ((scale != "normalised" && scale != "room-number") || argc != 7)) {
        std::fprintf(stderr, "usage: %s RENDERED.wav SAMPLE_RATE normalised|room-number SELECT RESO DEPTH\n", argv[0]);
        std::fprintf(stderr, "       %s RENDERED.wav SAMPLE_RATE input\n", argv[0]);
        return 2;
    }
    const double rate = std::atof(argv[2]);

    Stereo rendered;
    int fileRate = 0;
    if (!readStereo(argv[1], rendered, fileRate)) return 1;
    if (fileRate != static_cast<int>(rate)) {
        std::fprintf(stderr, "rendered at %d Hz, expected %.0f Hz\n", fileRate, rate);
        return 1;
    }
    constexpr std::size_t maxOffset = 4096;
    if (rendered.left.size() < 2 * maxOffset + 8192) {
        std::fprintf(stderr, "only %zu frames rendered\n", rendered.left.size());
        return 1;
    }
    const std::size_t compared = rendered.left.size() - maxOffset;
    Stereo expected;
    if (control) {
        expected = testSignal(compared);
    } else {
        const auto select = static_cast<float>(std::atof(argv[4]));
        const auto reso = static_cast<float>(std::atof(argv[5]));
        const auto depth = static_cast<float>(std::atof(argv[6]));
        const std::int32_t roomIndex =
            scale == "normalised" ? plugin::roomIndexFromSelect(select) : plugin::roomIndexFromRoomNumber(select);
        expected = expectedRender(compared, rate, roomIndex, reso, depth);
    }

    std::size_t bestOffset = 0;
    double best = INFINITY;
    for (std::size_t offset = 0; offset <= maxOffset; ++offset) {
        const double difference = largestDifference(rendered, expected, offset, compared);
        if (difference < best) {
            best = difference;
            bestOffset = offset;
        }
    }
    double peak = 0.0;
    for (std::size_t i = 0; i < compared; ++i)
        peak = std::max({peak, std::fabs(double(expected.left[i])), std::fabs(double(expected.right[i]))});

    // The host's earlier rand() draws change the guard's replacement values (below 5.1e-8)
    // and the dither; measured differences stay near 1.5e-7, while Reso off by 0.001 already
    // differs by 3.6e-4. Without the plug-in nothing draws or dithers: only exact will do.
    const double tolerance = control ? 0.0 : 2e-6;
    std::printf("offset %zu frames, largest difference %.3g over %zu frames (peak %.3g)\n", bestOffset, best, compared,
                peak);
    if (peak < 0.05) {
        std::fprintf(stderr, "the expected output is nearly silent: the comparison would prove nothing\n");
        return 1;
    }
    return best <= tolerance ? 0 : 1;
}
