// Long runs through each shell: every room, random automation of all three parameters
// within their ranges, random block sizes, noise at random levels with silences between,
// and a new sample rate for every run. The output must stay finite and bounded, and the
// memory the process holds must not grow once the first run has touched everything.
// GLIMMERFOLD_SOAK_SECONDS sets the seconds of audio per shell.

#include "hosted_clap.h"
#include "shell_hosts.h"
#include "hosted_vst3.h"
#if defined(GLIMMERFOLD_WITH_LV2)
#include "hosted_lv2.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#if defined(GLIMMERFOLD_TESTS_EMULATED)
#include <malloc.h>
#include <unistd.h>
#endif
#include <random>
#include <string>

namespace glimmerfold::reliability {
namespace {

#if defined(GLIMMERFOLD_TESTS_EMULATED)
constexpr double defaultSeconds = 180.0;  // emulated some twenty times slower; three runs, so two after the first
#elif defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr double defaultSeconds = 120.0;  // instrumented builds run many times slower
#else
constexpr double defaultSeconds = 3600.0;
#endif
constexpr double secondsPerRun = 60.0;
constexpr int largestBlock = 4096;
constexpr std::array<double, 6> sampleRates{44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
// Full-scale input; the network's loop gain of at most 0.64 keeps the wet signal within a
// few times that. Anything near this bound means the network has run away.
constexpr float outputBound = 16.0f;

double soakSeconds() {
    const char* text = std::getenv("GLIMMERFOLD_SOAK_SECONDS");
    return text ? std::strtod(text, nullptr) : defaultSeconds;
}

#if defined(GLIMMERFOLD_TESTS_EMULATED)
// Under qemu-user the process's resident size is the emulator's too, whose translated code
// grows whenever a new path first runs; what the program itself holds is what malloc lent.
long heldPages() {
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<long>((heap.uordblks + heap.hblkhd) / static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
}
#else
long heldPages() {
    long size = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident;
}
#endif

struct VstSoak {
    VstShell shell;
    void startRun(double rate) { shell.setSampleRate(static_cast<float>(rate)); }
    void setParameter(int index, float normalised) { shell.effect()->setParameter(shell.effect(), index, normalised); }
    bool process(StereoBuffers<float>& audio, int frames) {
        shell.process(audio, 0, frames);
        return true;
    }
};

struct AuSoak {
    AuShell shell{44100.0, largestBlock};
    void startRun(double rate) { shell.changeSampleRate(rate); }
    void setParameter(int index, float normalised) {
        // "Select" counts rooms 0 to 16 here; the other two are 0..1 as in the VST 2 shell.
        const float value = index == 0 ? std::floor(normalised * 16.999f) : normalised;
        ASSERT_EQ(shell.unit().setParameter(static_cast<AudioUnitParameterID>(index), value), noErr);
    }
    bool process(StereoBuffers<float>& audio, int frames) { return shell.render(audio, 0, frames) == 0; }
};

// The VST 3 plug-in takes every value normalized to 0..1, Select in 17 steps.
struct Vst3Soak {
    HostedVst3 shell{44100.0};
    void startRun(double rate) { shell.changeSampleRate(rate); }
    void setParameter(int index, float normalised) { shell.setNormalized(static_cast<vst3::ParamID>(index), normalised); }
    bool process(StereoBuffers<float>& audio, int frames) { return processAt(shell, audio, 0, frames); }
};

// The CLAP and LV2 plug-ins take Select as the room number, as the Audio Unit does.
template <class Shell>
struct RoomNumberSoak {
    Shell shell{44100.0};
    void startRun(double rate) { shell.changeSampleRate(rate); }
    void setParameter(int index, float normalised) {
        shell.setValue(index, index == 0 ? std::floor(normalised * 16.999f) : normalised);
    }
    bool process(StereoBuffers<float>& audio, int frames) { return processAt(shell, audio, 0, frames); }
};

// Memory is measured from the end of the first run; for a shell that makes a new
// instance for each run (LV2, whose rate is an instance's for its life), from the middle of
// the soak: the allocator takes a few instances to settle where it puts them (a single step
// of up to 90 pages, after other tests' allocations), while a leak grows with every run.
template <class Soak>
void soak(Soak& plugin, bool newInstanceEachRun = false) {
    const double seconds = soakSeconds();
    ::testing::Test::RecordProperty("audio_seconds", std::to_string(seconds));
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    StereoBuffers<float> audio(largestBlock);
    std::uint32_t noise = 0x9E3779B9u;
    long settledPages = 0;
    float loudest = 0.0f;

    const int runs = std::max(1, static_cast<int>(std::ceil(seconds / secondsPerRun)));
    const int settledAfter = newInstanceEachRun ? std::min(runs - 1, std::max(1, (runs - 1) / 2)) : 0;
    for (int run = 0; run < runs; ++run) {
        const double rate = sampleRates[static_cast<std::size_t>(run) % sampleRates.size()];
        plugin.startRun(rate);
        const auto runFrames = static_cast<long long>(std::min(secondsPerRun, seconds - run * secondsPerRun) * rate);
        float level = 1.0f;
        for (long long done = 0; done < runFrames;) {
            const int frames = static_cast<int>(std::min<long long>(runFrames - done, 1 + random() % largestBlock));
            if (random() % 4 == 0) plugin.setParameter(static_cast<int>(random() % 3), unit(random));
            if (random() % 16 == 0) level = random() % 3 == 0 ? 0.0f : unit(random);
            for (int i = 0; i < frames; ++i) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const float sample = level * (static_cast<float>(noise) / 2147483648.0f - 1.0f);
                audio.inL[static_cast<std::size_t>(i)] = sample;
                audio.inR[static_cast<std::size_t>(i)] = -sample;
            }
            ASSERT_TRUE(plugin.process(audio, frames)) << "run " << run;
            for (int i = 0; i < frames; ++i) {
                const float left = std::abs(audio.outL[static_cast<std::size_t>(i)]);
                const float right = std::abs(audio.outR[static_cast<std::size_t>(i)]);
                // Written so that NaN fails too.
                if (!(left <= outputBound && right <= outputBound)) {
                    FAIL() << "run " << run << " at " << rate << " Hz, frame " << done + i << ": " << left << ", " << right;
                }
                loudest = std::max({loudest, left, right});
            }
            done += frames;
        }
        if (run == settledAfter) settledPages = heldPages();
    }
    ::testing::Test::RecordProperty("loudest_output", std::to_string(loudest));
    const long grown = heldPages() - settledPages;
    EXPECT_LE(grown, 64) << "resident memory grew by " << grown << " pages during the soak";
}

TEST(Soak, VstPluginStaysFiniteBoundedAndSteadyInMemory) {
    VstSoak plugin;
    soak(plugin);
}

TEST(Soak, AudioUnitStaysFiniteBoundedAndSteadyInMemory) {
    AuSoak plugin;
    soak(plugin);
}

TEST(Soak, Vst3PluginStaysFiniteBoundedAndSteadyInMemory) {
    Vst3Soak plugin;
    soak(plugin);
}

TEST(Soak, ClapPluginStaysFiniteBoundedAndSteadyInMemory) {
    RoomNumberSoak<HostedClap> plugin;
    soak(plugin);
}

#if defined(GLIMMERFOLD_WITH_LV2)
TEST(Soak, Lv2PluginStaysFiniteBoundedAndSteadyInMemory) {
    RoomNumberSoak<HostedLv2> plugin;
    soak(plugin, true);
}
#endif

}  // namespace
}  // namespace glimmerfold::reliability
