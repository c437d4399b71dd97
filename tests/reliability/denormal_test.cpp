// A reverb tail fading into silence must never reach the subnormal range, where processors
// slow down by orders of magnitude: the input guard feeds the network tiny values that keep
// it far above it, so the cost per frame does not depend on the signal. That property is
// checked here bit for bit, the same on any machine at any load (the cost itself is measured
// by bench/denormal_benchmark.cpp). Each run feeds noise, then noise fading through the
// subnormal range of the sample type to zero, then silence for longer than the network
// would need to decay below the smallest normal double without the guard; after every block,
// no double of the engine's state and no output sample may be subnormal. Every output form
// of the engine, and every shell's binary of the build as a host drives it, in each precision
// it takes.

#include "subnormal_scan.h"

#include "au/platform/flush_denormals.h"
#include "engine/engine_state.h"
#include "engine/process_block.h"
#include "engine/vector_path.h"

#if defined(GLIMMERFOLD_VST_PLUGIN_PATH)
#include "plugin_loader.h"
#endif
#if defined(GLIMMERFOLD_WITH_AUDIO_UNIT)
#include "shell_hosts.h"
#endif
#if defined(GLIMMERFOLD_WITH_VST3)
#include "hosted_vst3.h"
#endif
#if defined(GLIMMERFOLD_WITH_CLAP)
#include "hosted_clap.h"
#endif
#if defined(GLIMMERFOLD_WITH_LV2)
#include "hosted_lv2.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace glimmerfold::reliability {
namespace {

using au::ScopedFlushDenormals;

constexpr int blockFrames = 512;

// Without the guard the network would be below the smallest normal double after this many
// ticks: it loses at least 1 - 0.64 of its level per pass through both banks, one pass is at
// most four stages of 414 ticks, and from full scale to there is a factor of e^-709.
const long ticksToSubnormal = static_cast<long>(709.0 / -std::log(0.64) * 4 * 414) + 1;

// The network ticks once every cycleCount + 1 frames, cycleCount at most rate / 44.1 kHz.
long silenceFramesAt(double sampleRate) {
    return static_cast<long>(std::ceil(static_cast<double>(ticksToSubnormal) * (sampleRate / 44100.0 + 1.0)));
}

// What a run is fed: full-scale noise, then the same noise fading exponentially by e^-760
// (past the smallest subnormal double, e^-744.4) down to zero, then silence.
struct TailPlan {
    long noiseFrames;
    long decayFrames;
    long silenceFrames;
    long totalFrames() const { return noiseFrames + decayFrames + silenceFrames; }
};

TailPlan fullTail(double sampleRate) { return {44100, 88200, silenceFramesAt(sampleRate)}; }

template <class Sample>
class TailInput {
public:
    explicit TailInput(const TailPlan& tailPlan) : plan(tailPlan) {}

    // The next block of input, at most blockFrames long; 0 frames once the plan is done.
    int next(std::vector<Sample>& left, std::vector<Sample>& right) {
        const int frames = static_cast<int>(std::min<long>(blockFrames, plan.totalFrames() - done));
        for (int i = 0; i < frames; ++i, ++done) {
            const double level = levelAt(done);
            left[static_cast<std::size_t>(i)] = level == 0.0 ? Sample{} : static_cast<Sample>(level * nextNoise());
            right[static_cast<std::size_t>(i)] = level == 0.0 ? Sample{} : static_cast<Sample>(level * nextNoise());
        }
        return frames;
    }

private:
    double levelAt(long frame) const {
        if (frame < plan.noiseFrames) return 1.0;
        const long intoDecay = frame - plan.noiseFrames;
        if (intoDecay >= plan.decayFrames) return 0.0;
        return std::exp(-760.0 * static_cast<double>(intoDecay) / static_cast<double>(plan.decayFrames));
    }
    double nextNoise() {
        word ^= word << 13;
        word ^= word >> 17;
        word ^= word << 5;
        return static_cast<double>(word) / 2147483648.0 - 1.0;
    }

    TailPlan plan;
    long done = 0;
    std::uint32_t word = 0x2545F491u;
};

template <class Sample>
using BlockProcess = std::function<void(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int frames)>;

// The first block after which a subnormal was found, and where.
struct Finding {
    long block;
    std::string where;
};

std::string describe(const std::optional<Finding>& finding) {
    if (!finding) return "no subnormal";
    return "a subnormal in " + finding->where + " after block " + std::to_string(finding->block);
}

// Runs the plan through `process` in host-sized blocks. After every block both output
// channels are scanned, and the engine state the process works on, where there is one.
template <class Sample>
std::optional<Finding> firstSubnormalOfRun(const TailPlan& plan, const BlockProcess<Sample>& process,
                                           const EngineState* state = nullptr) {
    TailInput<Sample> input(plan);
    std::vector<Sample> inL(blockFrames), inR(blockFrames), outL(blockFrames), outR(blockFrames);
    for (long block = 0;; ++block) {
        const int frames = input.next(inL, inR);
        if (frames == 0) return std::nullopt;
        process(inL.data(), inR.data(), outL.data(), outR.data(), frames);
        const auto size = static_cast<std::size_t>(frames);
        if (const auto at = firstSubnormalIn(std::span<const Sample>(outL.data(), size)))
            return Finding{block, "outL[" + std::to_string(*at) + "]"};
        if (const auto at = firstSubnormalIn(std::span<const Sample>(outR.data(), size)))
            return Finding{block, "outR[" + std::to_string(*at) + "]"};
        if (state) {
            if (auto where = firstSubnormalIn(*state)) return Finding{block, "state " + *where};
        }
    }
}

// --- The checks can fail -------------------------------------------------------------------

TEST(SubnormalScan, CoversEveryDoubleOfTheEngineState) {
    const auto state = std::make_unique<EngineState>();
    std::size_t scanned = 0;
    for (const auto& field : namedDoublesOf(*state)) scanned += field.values.size() * sizeof(double);
    const std::size_t integers = sizeof state->windowIndex + sizeof state->ringOriginL + sizeof state->ringOriginR +
                                 sizeof state->length + sizeof state->selectedRoom + sizeof state->dither +
                                 sizeof state->lengthRow + sizeof state->rhythm.rateBits +
                                 sizeof state->rhythm.period + sizeof state->rhythm.newest;
    // A field added to the state without its place in the scan leaves more than padding over:
    // at most the alignment of the whole and of a double after an odd number of integers.
    EXPECT_LT(sizeof(EngineState) - scanned - integers, alignof(EngineState) + sizeof(std::int32_t));
}

TEST(SubnormalScan, FindsASubnormalPlantedInAnyDoubleOfTheState) {
    const double subnormals[] = {std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                                 DBL_MIN - std::numeric_limits<double>::denorm_min(), -DBL_MIN / 2};
    auto state = std::make_unique<EngineState>();
    reset(*state);
    ASSERT_EQ(firstSubnormalIn(*state), std::nullopt);
    // Every field's first and last double and every 61st between them (every one would take
    // the square of the state's size).
    std::size_t planted = 0;
    for (const auto& field : namedDoublesOf(*state)) {
        std::vector<std::size_t> cells;
        for (std::size_t i = 0; i < field.values.size(); i += 61) cells.push_back(i);
        cells.push_back(field.values.size() - 1);
        for (const std::size_t i : cells) {
            ++planted;
            const double kept = field.values[i];
            field.values[i] = subnormals[planted % std::size(subnormals)];
            const std::string expected = std::string(field.name) + "[" + std::to_string(i) + "]";
            ASSERT_EQ(firstSubnormalIn(*state), expected);
            field.values[i] = kept;
        }
    }
    // Values at the edges of the subnormal range that are not in it.
    for (const double edge : {DBL_MIN, -DBL_MIN, 0.0, -0.0, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), DBL_MAX}) {
        state->histR2 = edge;
        EXPECT_EQ(firstSubnormalIn(*state), std::nullopt) << edge;
    }
}

TEST(SubnormalScan, FindsSubnormalSamplesOfTheirOwnType) {
    const float floats[] = {0.5f, -0.0f, FLT_MIN, -FLT_MIN, 1.0e-40f, FLT_MAX};
    EXPECT_EQ(firstSubnormalIn(std::span<const float>(floats)), std::size_t{4});
    EXPECT_EQ(firstSubnormalIn(std::span<const float>(floats, 4)), std::nullopt);
    EXPECT_EQ(firstSubnormalIn(std::span<const float>(floats + 5, 1)), std::nullopt);
    // 1e-40 is subnormal as a float but normal as a double.
    const double doubles[] = {1.0e-40, DBL_MIN, 0.0, -std::numeric_limits<double>::denorm_min()};
    EXPECT_EQ(firstSubnormalIn(std::span<const double>(doubles)), std::size_t{3});
    EXPECT_EQ(firstSubnormalIn(std::span<const double>(doubles, 3)), std::nullopt);
}

// The plan's decay takes the input through the subnormal range of either sample type, so a
// process that does not guard against it is caught.
template <class Sample>
void expectPassThroughIsCaught() {
    const BlockProcess<Sample> passThrough = [](const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                                int frames) {
        std::memcpy(outL, inL, sizeof(Sample) * static_cast<std::size_t>(frames));
        std::memcpy(outR, inR, sizeof(Sample) * static_cast<std::size_t>(frames));
    };
    const TailPlan plan = fullTail(44100.0);
    const auto finding = firstSubnormalOfRun<Sample>(plan, passThrough);
    ASSERT_TRUE(finding.has_value());
    // Caught in the decay, at the latest just after the level falls below the smallest normal
    // value (e^-87.3 for floats, e^-708.4 for doubles); noise near zero may get there sooner.
    const double normalFloor = -std::log(static_cast<double>(std::numeric_limits<Sample>::min()));
    const long belowNormalBlock =
        (plan.noiseFrames + static_cast<long>(static_cast<double>(plan.decayFrames) * normalFloor / 760.0)) / blockFrames;
    EXPECT_GE(finding->block, plan.noiseFrames / blockFrames) << describe(finding);
    EXPECT_LE(finding->block, belowNormalBlock + 1) << describe(finding);
}

TEST(TailRun, CatchesAProcessThatPassesSubnormalInputsOn) {
    {
        SCOPED_TRACE("float");
        expectPassThroughIsCaught<float>();
    }
    {
        SCOPED_TRACE("double");
        expectPassThroughIsCaught<double>();
    }
}

TEST(TailRun, CatchesASubnormalInTheEngineStateAfterTheBlockThatLeftIt) {
    auto state = std::make_unique<EngineState>();
    reset(*state);
    long block = 0;
    const BlockProcess<float> process = [&](const float* inL, const float* inR, float* outL, float* outR, int frames) {
        processBlock(*state, inL, inR, outL, outR, frames, {44100.0, 5, 1.0f, 0.5f},
                     FloatOutputStage::finishFrameFloat);
        if (block++ == 300) state->windowR[4321] = -DBL_MIN / 4;  // in the silence
    };
    const auto finding = firstSubnormalOfRun(fullTail(44100.0), process, state.get());
    ASSERT_TRUE(finding.has_value());
    EXPECT_EQ(finding->block, 300);
    EXPECT_EQ(finding->where, "state windowR[4321]");
}

// The flushing scope makes subnormal results and inputs zero while it lasts, and gives back
// the modes it found: nested, the inner one leaves flushing on.
TEST(FlushDenormalsScope, FlushesWhileItLastsAndRestoresTheModesItFound) {
    volatile double smallestNormal = DBL_MIN;
    volatile double subnormal = std::numeric_limits<double>::denorm_min() * 1024;
    volatile float smallestNormalFloat = FLT_MIN;
    auto halved = [&] { return smallestNormal * 0.5; };
    auto doubled = [&] { return subnormal * 2.0; };
    auto halvedFloat = [&] { return smallestNormalFloat * 0.5f; };
    EXPECT_EQ(halved(), DBL_MIN / 2);
    EXPECT_EQ(doubled(), std::numeric_limits<double>::denorm_min() * 2048);
    {
        const ScopedFlushDenormals outer;
        EXPECT_EQ(halved(), 0.0);
        EXPECT_EQ(doubled(), 0.0);
        EXPECT_EQ(halvedFloat(), 0.0f);
        {
            const ScopedFlushDenormals inner;
            EXPECT_EQ(halved(), 0.0);
        }
        EXPECT_EQ(halved(), 0.0);
    }
    EXPECT_EQ(halved(), DBL_MIN / 2);
    EXPECT_EQ(doubled(), std::numeric_limits<double>::denorm_min() * 2048);
    EXPECT_EQ(halvedFloat(), FLT_MIN / 2);
}

// --- The engine, every output form ---------------------------------------------------------

struct EngineCase {
    const char* name;
    double sampleRate;
    std::int32_t room;
    float reso;
    float depth;
};

const EngineCase engineCases[] = {
    {"room 5, Reso 1, Depth 0.5 at 44.1 kHz", 44100.0, 5, 1.0f, 0.5f},
    {"room 16, Reso 1, fully wet at 96 kHz", 96000.0, 16, 1.0f, 1.0f},
    {"room 0, Reso 0, fully dry at 48 kHz", 48000.0, 0, 0.0f, 0.0f},
};

// The sanitizers slow the engine down tenfold, emulation twentyfold; their builds run the
// first case only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(GLIMMERFOLD_TESTS_EMULATED)
constexpr std::size_t engineCasesRun = 1;
#else
constexpr std::size_t engineCasesRun = std::size(engineCases);
#endif

// Every path gives the same bits (model_equality_test); the arithmetic on the way differs,
// so the first case also runs on each path other than the one processBlock takes by itself.
std::vector<VectorPath> otherVectorPaths() {
    std::vector<VectorPath> paths;
    if (engineCasesRun < std::size(engineCases)) return paths;
    for (const VectorPath path : {VectorPath::baseline, VectorPath::avx2})
        if (path != activeVectorPath() && vectorPathAvailable(path)) paths.push_back(path);
    return paths;
}

enum class Form { floatForm, floatExtended, doubleForm };

template <class Sample>
void runEngine(EngineState& state, const EngineCase& c, Form form, const Sample* inL, const Sample* inR, Sample* outL,
               Sample* outR, int frames) {
    if constexpr (std::is_same_v<Sample, double>) {
        static_cast<void>(form);
        processBlock(state, inL, inR, outL, outR, frames, {c.sampleRate, c.room, c.reso, c.depth});
    } else {
        processBlock(state, inL, inR, outL, outR, frames, {c.sampleRate, c.room, c.reso, c.depth},
                     form == Form::floatExtended ? FloatOutputStage::finishFrameFloatExtended
                                                 : FloatOutputStage::finishFrameFloat);
    }
}

// Beside the scanned engine runs a twin under flush-to-zero and denormals-are-zero, fed the
// same blocks: flushing changes a result only where an operand or a result is subnormal, so
// equal bits block for block mean no arithmetic on the way met one that mattered.
template <class Sample>
void expectEngineTailStaysNormal(const EngineCase& c, Form form) {
    auto state = std::make_unique<EngineState>();
    auto flushed = std::make_unique<EngineState>();
    reset(*state);
    std::memcpy(flushed.get(), state.get(), sizeof(EngineState));
    std::vector<Sample> flushedL(blockFrames), flushedR(blockFrames);
    long block = 0;
    std::optional<long> firstDifference;
    const BlockProcess<Sample> process = [&](const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                             int frames) {
        runEngine(*state, c, form, inL, inR, outL, outR, frames);
        {
            const ScopedFlushDenormals flush;
            runEngine(*flushed, c, form, inL, inR, flushedL.data(), flushedR.data(), frames);
        }
        // The outputs every block; the states, hundreds of times their size, every 64th block and at the end.
        const std::size_t bytes = sizeof(Sample) * static_cast<std::size_t>(frames);
        const bool stateCompared = block % 64 == 0;
        const bool same = std::memcmp(outL, flushedL.data(), bytes) == 0 &&
                          std::memcmp(outR, flushedR.data(), bytes) == 0 &&
                          (!stateCompared || std::memcmp(state.get(), flushed.get(), sizeof(EngineState)) == 0);
        if (!same && !firstDifference) firstDifference = block;
        ++block;
    };
    const auto finding = firstSubnormalOfRun(fullTail(c.sampleRate), process, state.get());
    if (!firstDifference && std::memcmp(state.get(), flushed.get(), sizeof(EngineState)) != 0) firstDifference = block;
    EXPECT_FALSE(finding.has_value()) << describe(finding);
    EXPECT_FALSE(firstDifference.has_value()) << "flushing subnormals changed block " << *firstDifference;
}

void expectEveryFormStaysNormal(const EngineCase& c) {
    {
        SCOPED_TRACE("finishFrameFloat");
        expectEngineTailStaysNormal<float>(c, Form::floatForm);
    }
    {
        SCOPED_TRACE("finishFrameFloatExtended");
        expectEngineTailStaysNormal<float>(c, Form::floatExtended);
    }
    {
        SCOPED_TRACE("finishFrameDouble");
        expectEngineTailStaysNormal<double>(c, Form::doubleForm);
    }
}

TEST(DenormalTail, EngineStateAndOutputStayNormalInEveryForm) {
    for (const EngineCase& c : std::span(engineCases).first(engineCasesRun)) {
        SCOPED_TRACE(c.name);
        expectEveryFormStaysNormal(c);
    }
    const VectorPath usual = activeVectorPath();
    for (const VectorPath path : otherVectorPaths()) {
        SCOPED_TRACE(path == VectorPath::avx2 ? "AVX2 path" : "baseline path");
        SCOPED_TRACE(engineCases[0].name);
        chooseVectorPath(path);
        expectEveryFormStaysNormal(engineCases[0]);
    }
    chooseVectorPath(usual);
}

// --- The shells' binaries ------------------------------------------------------------------

#if defined(GLIMMERFOLD_VST_PLUGIN_PATH)
// The plug-in binary of this build, driven through its AEffect; a fresh instance per callback.
TEST(DenormalTail, VstPluginOutputStaysNormalThroughBothCallbacks) {
    const host::PluginLibrary library(GLIMMERFOLD_VST_PLUGIN_PATH);
    auto configured = [&library] {
        auto instance = std::make_unique<host::PluginInstance>(library);
        instance->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        instance->setParameter(0, 0.3f);  // room 5
        instance->setParameter(1, 1.0f);
        instance->setParameter(2, 0.5f);
        return instance;
    };
    {
        SCOPED_TRACE("processReplacing");
        const auto instance = configured();
        const BlockProcess<float> process = [&](const float* inL, const float* inR, float* outL, float* outR,
                                                int frames) {
            float* inputs[] = {const_cast<float*>(inL), const_cast<float*>(inR)};
            float* outputs[] = {outL, outR};
            instance->processReplacing(inputs, outputs, frames);
        };
        const auto finding = firstSubnormalOfRun(fullTail(44100.0), process);
        EXPECT_FALSE(finding.has_value()) << describe(finding);
    }
    {
        SCOPED_TRACE("processDoubleReplacing");
        const auto instance = configured();
        const BlockProcess<double> process = [&](const double* inL, const double* inR, double* outL, double* outR,
                                                 int frames) {
            double* inputs[] = {const_cast<double*>(inL), const_cast<double*>(inR)};
            double* outputs[] = {outL, outR};
            instance->processDoubleReplacing(inputs, outputs, frames);
        };
        const auto finding = firstSubnormalOfRun(fullTail(44100.0), process);
        EXPECT_FALSE(finding.has_value()) << describe(finding);
    }
}
#endif

#if defined(GLIMMERFOLD_WITH_AUDIO_UNIT)
// The unit's binary, rendering through its platform layer as a host calls it.
TEST(DenormalTail, AudioUnitOutputStaysNormal) {
    AuShell unit(44100.0, blockFrames);
    unit.setParameters(5.0f, 1.0f, 0.5f);
    const BlockProcess<float> process = [&unit](const float* inL, const float* inR, float* outL, float* outR,
                                                int frames) {
        ASSERT_EQ(unit.render(inL, inR, outL, outR, frames), 0);
    };
    const auto finding = firstSubnormalOfRun(fullTail(44100.0), process);
    EXPECT_FALSE(finding.has_value()) << describe(finding);
}
#endif

// The tail through a shell taking Select as the room number: room 5, Reso 1, Depth 0.5 at
// 44.1 kHz, a fresh instance for each precision.
template <class Shell, class Sample, class... Options>
void expectShellTailStaysNormal(Options... options) {
    Shell shell(44100.0, 1, options...);
    shell.setParameters(5.0f, 1.0f, 0.5f);
    const BlockProcess<Sample> process = [&shell](const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                                  int frames) {
        ASSERT_TRUE(shell.process(inL, inR, outL, outR, frames));
    };
    const auto finding = firstSubnormalOfRun(fullTail(44100.0), process);
    EXPECT_FALSE(finding.has_value()) << describe(finding);
}

#if defined(GLIMMERFOLD_WITH_VST3)
TEST(DenormalTail, Vst3PluginOutputStaysNormalInBothSampleSizes) {
    {
        SCOPED_TRACE("kSample32");
        expectShellTailStaysNormal<HostedVst3, float>(vst3::kSample32);
    }
    {
        SCOPED_TRACE("kSample64");
        expectShellTailStaysNormal<HostedVst3, double>(vst3::kSample64);
    }
}
#endif

#if defined(GLIMMERFOLD_WITH_CLAP)
TEST(DenormalTail, ClapPluginOutputStaysNormalInBothPrecisions) {
    {
        SCOPED_TRACE("data32");
        expectShellTailStaysNormal<HostedClap, float>();
    }
    {
        SCOPED_TRACE("data64");
        expectShellTailStaysNormal<HostedClap, double>();
    }
}
#endif

#if defined(GLIMMERFOLD_WITH_LV2)
TEST(DenormalTail, Lv2PluginOutputStaysNormal) { expectShellTailStaysNormal<HostedLv2, float>(); }
#endif

}  // namespace
}  // namespace glimmerfold::reliability
