// A reverb tail fading into silence must cost no more per frame than noise does (within 10%): the input
// guard keeps the network's values far above the subnormal range, where x86 arithmetic
// slows down by orders of magnitude. Two streams run side by side in one program, one fed
// noise throughout, one fed noise and then silence for longer than the tail needs to
// decay below the smallest normal double; their per-frame costs are compared.

#include "engine/engine_state.h"
#include "engine/process_block.h"

#if defined(GLIMMERFOLD_VST_PLUGIN_PATH)
#include "plugin_loader.h"
#endif
#if defined(GLIMMERFOLD_WITH_AUDIO_UNIT)
#include "shell_hosts.h"
#endif

#include <gtest/gtest.h>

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
constexpr int pairFrames = 16 * blockFrames;
constexpr int timedPairs = 151;
constexpr int timedFrames = pairFrames;  // the noise repeats after this
constexpr int tries = 7;
constexpr double allowedDifference = 0.10;

template <class Sample>
using BlockProcess = std::function<void(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int frames)>;

template <class Sample>
class Stream {
public:
    explicit Stream(BlockProcess<Sample> process) : run(std::move(process)) {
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
        const auto start = std::chrono::steady_clock::now();
        for (int done = 0; done < frames; done += blockFrames) {
            const std::size_t at = static_cast<std::size_t>(done % timedFrames);
            run(left.data() + at, right.data() + at, outL.data(), outR.data(), std::min(blockFrames, frames - done));
        }
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
        return taken.count();
    }

private:
    BlockProcess<Sample> run;
    std::vector<Sample> noiseL = std::vector<Sample>(timedFrames + blockFrames), noiseR = noiseL;
    std::vector<Sample> silence = std::vector<Sample>(noiseL.size());
    std::vector<Sample> outL = std::vector<Sample>(blockFrames), outR = outL;
};

// Silent-tail cost over noise cost: the median over many short, adjacent pairs of timings,
// so that whatever else the machine does at some moment weighs on both sides or on neither.
template <class Sample>
double tailOverNoiseCost(Stream<Sample>& noisy, Stream<Sample>& fading) {
    noisy.feed(44100, true);
    fading.feed(44100, true);
    fading.feed(silenceBeforeTiming, false);
    std::vector<double> ratios;
    for (int pair = 0; pair < timedPairs; ++pair) {
        const double noise = noisy.feed(pairFrames, true);
        const double tail = fading.feed(pairFrames, false);
        ratios.push_back(tail / noise);
    }
    std::nth_element(ratios.begin(), ratios.begin() + timedPairs / 2, ratios.end());
    return ratios[timedPairs / 2];
}

template <class Sample>
void expectSameCost(Stream<Sample>& noisy, Stream<Sample>& fading) {
    const double ratio = tailOverNoiseCost(noisy, fading);
    ::testing::Test::RecordProperty("tail_over_noise_cost", std::to_string(ratio));
    // Only dearer is a fault: the tail may come out cheaper, since silence makes the input
    // guard's branch predictable where noise does not.
    EXPECT_LE(ratio, 1.0 + allowedDifference) << "a silent tail costs " << ratio << " times as much as noise";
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
    template <class Sample>
    BlockProcess<Sample> process(FloatOutputStage stage = FloatOutputStage::finishFrameFloat) {
        reset(*state);
        return [this, stage](const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int frames) {
            if constexpr (sizeof(Sample) == sizeof(float))
                processBlock(*state, inL, inR, outL, outR, frames, sampleRate, 5, 1.0f, 0.5f, stage);
            else
                processBlock(*state, inL, inR, outL, outR, frames, sampleRate, 5, 1.0f, 0.5f);
        };
    }

private:
    std::unique_ptr<EngineState> state = std::make_unique<EngineState>();
};

TEST(DenormalTiming, EngineFloatFormsCostTheSameForTailAndNoise) {
    for (const FloatOutputStage stage : {FloatOutputStage::finishFrameFloat, FloatOutputStage::finishFrameFloatExtended}) {
        SCOPED_TRACE(stage == FloatOutputStage::finishFrameFloat ? "VST 2 float form" : "Audio Unit float form");
        EngineStream a, b;
        Stream<float> noisy(a.process<float>(stage)), fading(b.process<float>(stage));
        expectSameCost(noisy, fading);
    }
}

TEST(DenormalTiming, EngineDoubleFormCostsTheSameForTailAndNoise) {
    EngineStream a, b;
    Stream<double> noisy(a.process<double>()), fading(b.process<double>());
    expectSameCost(noisy, fading);
}

#if defined(GLIMMERFOLD_VST_PLUGIN_PATH)
// The plug-in binary of this build, both callbacks.
TEST(DenormalTiming, VstPluginCostsTheSameForTailAndNoise) {
    const host::PluginLibrary library(GLIMMERFOLD_VST_PLUGIN_PATH);
    const host::PluginInstance a(library), b(library);
    for (const host::PluginInstance* instance : {&a, &b}) {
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
        Stream<float> noisy(floatCall(a)), fading(floatCall(b));
        expectSameCost(noisy, fading);
    }
    {
        SCOPED_TRACE("processDoubleReplacing");
        Stream<double> noisy(doubleCall(a)), fading(doubleCall(b));
        expectSameCost(noisy, fading);
    }
}
#endif

#if defined(GLIMMERFOLD_WITH_AUDIO_UNIT)
// The unit's binary, rendering through its platform layer as a host calls it.
TEST(DenormalTiming, AudioUnitCostsTheSameForTailAndNoise) {
    AuShell a(sampleRate, blockFrames), b(sampleRate, blockFrames);
    for (AuShell* unit : {&a, &b}) unit->setParameters(5.0f, 1.0f, 0.5f);
    auto renderCall = [](AuShell& unit) {
        return [&unit](const float* inL, const float* inR, float* outL, float* outR, int frames) {
            ASSERT_EQ(unit.render(inL, inR, outL, outR, frames), 0);
        };
    };
    Stream<float> noisy(renderCall(a)), fading(renderCall(b));
    expectSameCost(noisy, fading);
}
#endif

}  // namespace
}  // namespace glimmerfold::reliability
