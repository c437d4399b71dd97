// A reverb tail fading into silence must cost no more per frame than noise (within 10%):
// the input guard keeps the network's values far above the subnormal range, where x86
// arithmetic slows down by orders of magnitude. Streams run side by side in one program:
// one fed noise throughout, two fed noise and then silence for longer than the tail needs
// to decay below the smallest normal double, one of those two with the processor flushing
// subnormal inputs and results to zero. On the way down the unflushed tail may cost no more
// than the flushed one (within 10%); once down, it is held against noise.

#include "engine/engine_state.h"
#include "engine/process_block.h"

#if defined(GLIMMERFOLD_VST_PLUGIN_PATH)
#include "plugin_loader.h"
#endif
#if defined(GLIMMERFOLD_WITH_AUDIO_UNIT)
#include "shell_hosts.h"
#endif

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace glimmerfold::reliability {
namespace {

constexpr int blockFrames = 512;
constexpr double sampleRate = 44100.0;
// The network loses at least 1 - 0.64 of its level per pass through both banks, and one
// pass is at most four stages of 414 ticks, two samples each at 44.1 kHz: from full scale
// to below the smallest normal double (a factor e^-709) takes at most 709 / -ln 0.64 passes.
const int silenceBeforeTiming = static_cast<int>(709.0 / -std::log(0.64) * 4 * 414 * 2) + 1;
constexpr int tripleFrames = 16 * blockFrames;
constexpr int timedTriples = 151;
constexpr int stretchTriples = 27;
constexpr int timedFrames = tripleFrames;  // the noise repeats after this
constexpr int tries = 7;
constexpr double allowedDifference = 0.10;

template <class Sample>
using BlockProcess = std::function<void(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int frames)>;

template <class Sample>
class Stream {
public:
    explicit Stream(BlockProcess<Sample> process, bool flushSubnormals = false)
        : run(std::move(process)), flush(flushSubnormals) {
        std::uint32_t word = 0x2545F491u;
        auto nextNoise = [&word] {
            word ^= word << 13;
            word ^= word >> 17;
            word ^= word << 5;
            return static_cast<Sample>(static_cast<double>(word) / 2147483648.0 - 1.0);
        };
        for (std::size_t i = 0; i < noiseL.size(); ++i) {
            noiseL[i] = nextNoise();
            noiseR[i] = nextNoise();
        }
    }

    // Processes `frames` frames of noise (or silence) in host-sized blocks; returns the
    // seconds taken. The input is made beforehand, so only the processing is timed.
    double feed(int frames, bool noise) {
        const std::vector<Sample>& left = noise ? noiseL : silence;
        const std::vector<Sample>& right = noise ? noiseR : silence;
        const unsigned hostModes = _mm_getcsr();
        if (flush) _mm_setcsr(hostModes | flushToZero | denormalsAreZero);
        const auto start = std::chrono::steady_clock::now();
        for (int done = 0; done < frames; done += blockFrames) {
            const std::size_t at = static_cast<std::size_t>(done % timedFrames);
            run(left.data() + at, right.data() + at, outL.data(), outR.data(), std::min(blockFrames, frames - done));
        }
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
        _mm_setcsr(hostModes);
        return taken.count();
    }

private:
    static constexpr unsigned flushToZero = 0x8000;
    static constexpr unsigned denormalsAreZero = 0x0040;

    BlockProcess<Sample> run;
    bool flush;
    std::vector<Sample> noiseL = std::vector<Sample>(timedFrames + blockFrames), noiseR = noiseL;
    std::vector<Sample> silence = std::vector<Sample>(noiseL.size());
    std::vector<Sample> outL = std::vector<Sample>(blockFrames), outR = outL;
};

struct TailCosts {
    double duringDecay;       // silent tail against the flushed tail on the way down
    double worstDuringDecay;  // the same for its dearest five-second stretch
    double overFlushed;       // the same once the tail has decayed
    double overNoise;         // silent tail against noise, once it has decayed
};

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Medians of ratios of adjacent timings, so that whatever else the machine does at some
// moment weighs on all sides or on none. The two tails go down in step, so subnormal
// arithmetic on the way down makes the unflushed one dearer.
template <class Sample>
TailCosts tailCosts(Stream<Sample>& noisy, Stream<Sample>& fading, Stream<Sample>& fadingFlushed) {
    noisy.feed(44100, true);
    fading.feed(44100, true);
    fadingFlushed.feed(44100, true);
    TailCosts costs{0.0, 0.0, 0.0, 0.0};
    std::vector<double> decay;
    for (int decayed = 0; decayed < silenceBeforeTiming; decayed += stretchTriples * tripleFrames) {
        std::vector<double> overFlushed;
        for (int i = 0; i < stretchTriples; ++i) {
            const double tail = fading.feed(tripleFrames, false);
            overFlushed.push_back(tail / fadingFlushed.feed(tripleFrames, false));
        }
        decay.insert(decay.end(), overFlushed.begin(), overFlushed.end());
        costs.worstDuringDecay = std::max(costs.worstDuringDecay, median(overFlushed));
    }
    costs.duringDecay = median(decay);
    std::vector<double> overFlushed, overNoise;
    for (int i = 0; i < timedTriples; ++i) {
        const double noise = noisy.feed(tripleFrames, true);
        const double tail = fading.feed(tripleFrames, false);
        const double flushed = fadingFlushed.feed(tripleFrames, false);
        overFlushed.push_back(tail / flushed);
        overNoise.push_back(tail / noise);
    }
    costs.overFlushed = median(overFlushed);
    costs.overNoise = median(overNoise);
    return costs;
}

// Sanitizer instrumentation outweighs and reshapes the arithmetic being timed.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool timingMeansSomething = false;
#else
constexpr bool timingMeansSomething = true;
#endif

template <class Sample>
void expectNoSubnormalCost(Stream<Sample>& noisy, Stream<Sample>& fading, Stream<Sample>& fadingFlushed) {
    if (!timingMeansSomething) GTEST_SKIP() << "timing is only meaningful in uninstrumented builds";
    const TailCosts costs = tailCosts(noisy, fading, fadingFlushed);
    ::testing::Test::RecordProperty("decay_over_flushed_cost", std::to_string(costs.duringDecay));
    ::testing::Test::RecordProperty("worst_decay_over_flushed_cost", std::to_string(costs.worstDuringDecay));
    ::testing::Test::RecordProperty("tail_over_flushed_tail_cost", std::to_string(costs.overFlushed));
    ::testing::Test::RecordProperty("tail_over_noise_cost", std::to_string(costs.overNoise));
    // Only dearer is a fault: the tail may come out cheaper than noise, since silence makes
    // the input guard's work predictable where noise does not.
    EXPECT_LE(costs.overNoise, 1.0 + allowedDifference)
        << "a silent tail costs " << costs.overNoise << " times as much as noise";
    EXPECT_LE(costs.duringDecay, 1.0 + allowedDifference)
        << "the decay costs " << costs.duringDecay << " times as much as with subnormals flushed";
}

// The harness itself must see a subnormal slowdown, or a pass would prove nothing.
TEST(DenormalTiming, SubnormalArithmeticIsMeasurablySlower) {
    auto costOf = [](double start) {
        volatile double seed = start;
        double best = std::numeric_limits<double>::infinity();
        for (int t = 0; t < tries; ++t) {
            double x = seed, sum = 0.0;
            const auto begin = std::chrono::steady_clock::now();
            for (int i = 0; i < 300000; ++i) {
                x = x * 0.999999;
                sum += x;
                x = x * 1.000001;
            }
            const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - begin;
            volatile double sink = sum;
            static_cast<void>(sink);
            best = std::min(best, taken.count());
        }
        return best;
    };
    const double normal = costOf(1.0e-3);
    const double subnormal = costOf(std::numeric_limits<double>::denorm_min() * 1.0e6);
    ::testing::Test::RecordProperty("subnormal_over_normal_cost", std::to_string(subnormal / normal));
    EXPECT_GT(subnormal / normal, 1.0 + 2 * allowedDifference) << "subnormal " << subnormal << " s, normal " << normal << " s";
}

class EngineStream {
public:
    BlockProcess<float> floatForm(FloatOutputStage stage) {
        reset(*state);
        return [this, stage](const float* inL, const float* inR, float* outL, float* outR, int frames) {
            processBlock(*state, inL, inR, outL, outR, frames, sampleRate, 5, 1.0f, 0.5f, stage);
        };
    }
    BlockProcess<double> doubleForm() {
        reset(*state);
        return [this](const double* inL, const double* inR, double* outL, double* outR, int frames) {
            processBlock(*state, inL, inR, outL, outR, frames, sampleRate, 5, 1.0f, 0.5f);
        };
    }

private:
    std::unique_ptr<EngineState> state = std::make_unique<EngineState>();
};

TEST(DenormalTiming, EngineFloatFormsSpendNothingOnSubnormalsInATail) {
    for (const FloatOutputStage stage : {FloatOutputStage::finishFrameFloat, FloatOutputStage::finishFrameFloatExtended}) {
        SCOPED_TRACE(stage == FloatOutputStage::finishFrameFloat ? "VST 2 float form" : "Audio Unit float form");
        EngineStream a, b, c;
        Stream<float> noisy(a.floatForm(stage)), fading(b.floatForm(stage)), flushed(c.floatForm(stage), true);
        expectNoSubnormalCost(noisy, fading, flushed);
    }
}

TEST(DenormalTiming, EngineDoubleFormSpendsNothingOnSubnormalsInATail) {
    EngineStream a, b, c;
    Stream<double> noisy(a.doubleForm()), fading(b.doubleForm()), flushed(c.doubleForm(), true);
    expectNoSubnormalCost(noisy, fading, flushed);
}

#if defined(GLIMMERFOLD_VST_PLUGIN_PATH)
// The plug-in binary of this build, both callbacks.
TEST(DenormalTiming, VstPluginSpendsNothingOnSubnormalsInATail) {
    const host::PluginLibrary library(GLIMMERFOLD_VST_PLUGIN_PATH);
    const host::PluginInstance a(library), b(library), c(library);
    for (const host::PluginInstance* instance : {&a, &b, &c}) {
        instance->setParameter(0, 0.3f);
        instance->setParameter(1, 1.0f);
    }
    auto floatCall = [](const host::PluginInstance& instance) {
        return [&instance](const float* inL, const float* inR, float* outL, float* outR, int frames) {
            float* inputs[] = {const_cast<float*>(inL), const_cast<float*>(inR)};
            float* outputs[] = {outL, outR};
            instance.processReplacing(inputs, outputs, frames);
        };
    };
    auto doubleCall = [](const host::PluginInstance& instance) {
        return [&instance](const double* inL, const double* inR, double* outL, double* outR, int frames) {
            double* inputs[] = {const_cast<double*>(inL), const_cast<double*>(inR)};
            double* outputs[] = {outL, outR};
            instance.processDoubleReplacing(inputs, outputs, frames);
        };
    };
    {
        SCOPED_TRACE("processReplacing");
        Stream<float> noisy(floatCall(a)), fading(floatCall(b)), flushed(floatCall(c), true);
        expectNoSubnormalCost(noisy, fading, flushed);
    }
    {
        SCOPED_TRACE("processDoubleReplacing");
        Stream<double> noisy(doubleCall(a)), fading(doubleCall(b)), flushed(doubleCall(c), true);
        expectNoSubnormalCost(noisy, fading, flushed);
    }
}
#endif

#if defined(GLIMMERFOLD_WITH_AUDIO_UNIT)
// The unit's binary, rendering through its platform layer as a host calls it.
TEST(DenormalTiming, AudioUnitSpendsNothingOnSubnormalsInATail) {
    AuShell a(sampleRate, blockFrames), b(sampleRate, blockFrames), c(sampleRate, blockFrames);
    for (AuShell* unit : {&a, &b, &c}) unit->setParameters(5.0f, 1.0f, 0.5f);
    auto renderCall = [](AuShell& unit) {
        return [&unit](const float* inL, const float* inR, float* outL, float* outR, int frames) {
            ASSERT_EQ(unit.render(inL, inR, outL, outR, frames), 0);
        };
    };
    Stream<float> noisy(renderCall(a)), fading(renderCall(b)), flushed(renderCall(c), true);
    expectNoSubnormalCost(noisy, fading, flushed);
}
#endif

}  // namespace
}  // namespace glimmerfold::reliability
