// What a reverb tail dying away costs per stereo frame against noise, and against the same
// tail with the processor flushing subnormals to zero, in every output form of the engine
// and, where the build has them, through the VST 2 and Audio Unit binaries; beside it the
// machine's own price of subnormal arithmetic, which the input guard keeps the engine from
// paying. tests/reliability/denormal_test.cpp checks the reason bit for bit: no subnormal
// ever appears in the engine's state or output.
// Names read where/form/signal: noise throughout; decay, the whole way from noise down to
// where the network would be subnormal without the guard; tail, silence after that.

#include "au/platform/flush_denormals.h"
#include "engine/engine_state.h"
#include "engine/process_block.h"

#if defined(GLIMMERFOLD_BENCH_SHELLS)
#include "shell_hosts.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using glimmerfold::EngineState;
using glimmerfold::FloatOutputStage;
using glimmerfold::au::ScopedFlushDenormals;

constexpr int blockFrames = 512;
constexpr double sampleRate = 44100.0;
constexpr int noiseFrames = 1 << 15;  // the noise repeats after this

// Without the guard the network would be below the smallest normal double after this many
// ticks (at least 1 - 0.64 of its level lost per pass through both banks, a pass at most four
// stages of 414 ticks, a factor of e^-709 from full scale); at 44.1 kHz a tick takes two frames.
const long decayFrames = 2 * (static_cast<long>(709.0 / -std::log(0.64) * 4 * 414) + 1);

template <class Sample>
struct Signals {
    Signals() : noiseL(noiseFrames + blockFrames), noiseR(noiseL.size()), silence(noiseL.size()) {
        std::uint32_t word = 0x2545F491u;
        auto next = [&word] {
            word ^= word << 13;
            word ^= word >> 17;
            word ^= word << 5;
            return static_cast<Sample>(static_cast<double>(word) / 2147483648.0 - 1.0);
        };
        for (std::size_t i = 0; i < noiseL.size(); ++i) {
            noiseL[i] = next();
            noiseR[i] = next();
        }
    }
    std::vector<Sample> noiseL, noiseR, silence;
};

template <class Sample>
using BlockProcess = std::function<void(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int frames)>;

// One instance fed by host-sized blocks of noise or silence.
template <class Sample>
class Stream {
public:
    explicit Stream(BlockProcess<Sample> blockProcess) : process(std::move(blockProcess)) {}

    void feed(long frames, bool noise) {
        const std::vector<Sample>& left = noise ? signals.noiseL : signals.silence;
        const std::vector<Sample>& right = noise ? signals.noiseR : signals.silence;
        for (long done = 0; done < frames; done += blockFrames) {
            const auto at = static_cast<std::size_t>(position);
            const int count = static_cast<int>(std::min<long>(blockFrames, frames - done));
            process(left.data() + at, right.data() + at, outL.data(), outR.data(), count);
            position = (position + count) % noiseFrames;
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }

private:
    BlockProcess<Sample> process;
    Signals<Sample> signals;
    std::vector<Sample> outL = std::vector<Sample>(blockFrames), outR = outL;
    long position = 0;
};

void reportPerFrame(benchmark::State& state, long framesPerIteration) {
    const auto frames = static_cast<double>(state.iterations()) * static_cast<double>(framesPerIteration);
    state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

enum class Signal { noise, decay, tail };

// An iteration of noise or tail is one pass over the noise's length; an iteration of decay is
// the whole decay from one second of noise, timed alone.
template <class Sample, class Restart>
void runSignal(benchmark::State& state, Stream<Sample>& stream, Signal signal, bool flush, Restart restart) {
    if (signal == Signal::tail) {
        stream.feed(44100, true);
        stream.feed(decayFrames, false);
    }
    for (auto _ : state) {
        if (signal == Signal::decay) {
            state.PauseTiming();
            restart();
            stream.feed(44100, true);
            state.ResumeTiming();
        }
        const long frames = signal == Signal::decay ? decayFrames : noiseFrames;
        if (flush) {
            const ScopedFlushDenormals flushing;
            stream.feed(frames, signal == Signal::noise);
        } else {
            stream.feed(frames, signal == Signal::noise);
        }
    }
    reportPerFrame(state, signal == Signal::decay ? decayFrames : noiseFrames);
}

// The engine itself, the given output form.
template <class Sample>
void engineSignal(benchmark::State& state, FloatOutputStage stage, Signal signal, bool flush) {
    auto engine = std::make_unique<EngineState>();
    glimmerfold::reset(*engine);
    Stream<Sample> stream([&engine, stage](const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int frames) {
        if constexpr (std::is_same_v<Sample, double>) {
            static_cast<void>(stage);
            glimmerfold::processBlock(*engine, inL, inR, outL, outR, frames, {sampleRate, 5, 1.0f, 0.5f});
        } else {
            glimmerfold::processBlock(*engine, inL, inR, outL, outR, frames, {sampleRate, 5, 1.0f, 0.5f}, stage);
        }
    });
    runSignal<Sample>(state, stream, signal, flush, [&engine] { glimmerfold::reset(*engine); });
}

// The machine's price of subnormal arithmetic: a chain of multiplies and adds on values that
// stay in the normal range, in the subnormal range, or there with flushing on.
void arithmetic(benchmark::State& state, double start, bool flush) {
    volatile double seed = start;
    const std::unique_ptr<ScopedFlushDenormals> flushing = flush ? std::make_unique<ScopedFlushDenormals>() : nullptr;
    constexpr int steps = 4096;
    for (auto _ : state) {
        double x = seed, sum = 0.0;
        for (int i = 0; i < steps; ++i) {
            x = x * 0.999999;
            sum += x;
            x = x * 1.000001;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * steps,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#if defined(GLIMMERFOLD_BENCH_SHELLS)
namespace gr = glimmerfold::reliability;

void vstFloatSignal(benchmark::State& state, Signal signal, bool flush) {
    std::unique_ptr<gr::VstShell> shell;
    auto restart = [&shell] {
        shell = std::make_unique<gr::VstShell>();
        shell->setSampleRate(static_cast<float>(sampleRate));
        shell->setParameters(0.3f, 1.0f, 0.5f);  // room 5
    };
    restart();
    Stream<float> stream([&shell](const float* inL, const float* inR, float* outL, float* outR, int frames) {
        float* inputs[] = {const_cast<float*>(inL), const_cast<float*>(inR)};
        float* outputs[] = {outL, outR};
        shell->effect()->processReplacing(shell->effect(), inputs, outputs, frames);
    });
    runSignal<float>(state, stream, signal, flush, restart);
}

void vstDoubleSignal(benchmark::State& state, Signal signal, bool flush) {
    std::unique_ptr<gr::VstShell> shell;
    auto restart = [&shell] {
        shell = std::make_unique<gr::VstShell>();
        shell->setSampleRate(static_cast<float>(sampleRate));
        shell->setParameters(0.3f, 1.0f, 0.5f);
    };
    restart();
    Stream<double> stream([&shell](const double* inL, const double* inR, double* outL, double* outR, int frames) {
        double* inputs[] = {const_cast<double*>(inL), const_cast<double*>(inR)};
        double* outputs[] = {outL, outR};
        shell->effect()->processDoubleReplacing(shell->effect(), inputs, outputs, frames);
    });
    runSignal<double>(state, stream, signal, flush, restart);
}

// The unit flushes subnormals itself during every render call.
void auSignal(benchmark::State& state, Signal signal) {
    std::unique_ptr<gr::AuShell> unit;
    auto restart = [&unit] {
        unit = std::make_unique<gr::AuShell>(sampleRate, blockFrames);
        unit->setParameters(5.0f, 1.0f, 0.5f);
    };
    restart();
    Stream<float> stream([&unit](const float* inL, const float* inR, float* outL, float* outR, int frames) {
        if (unit->render(inL, inR, outL, outR, frames) != 0) std::abort();
    });
    runSignal<float>(state, stream, signal, false, restart);
}
#endif

const char* nameOf(Signal signal) {
    switch (signal) {
        case Signal::noise: return "noise";
        case Signal::decay: return "decay";
        case Signal::tail: return "tail";
    }
    return "?";
}

void registerAll() {
    benchmark::RegisterBenchmark("arithmetic/normal", arithmetic, 1.0e-3, false);
    benchmark::RegisterBenchmark("arithmetic/subnormal", arithmetic, DBL_MIN / 1024, false);
    benchmark::RegisterBenchmark("arithmetic/subnormalFlushed", arithmetic, DBL_MIN / 1024, true);
    for (const Signal signal : {Signal::noise, Signal::decay, Signal::tail}) {
        for (const bool flush : {false, true}) {
            if (signal == Signal::noise && flush) continue;
            const std::string suffix = std::string(nameOf(signal)) + (flush ? "Flushed" : "");
            benchmark::RegisterBenchmark(("engine/float/" + suffix).c_str(), engineSignal<float>,
                                         FloatOutputStage::finishFrameFloat, signal, flush);
            benchmark::RegisterBenchmark(("engine/extended/" + suffix).c_str(), engineSignal<float>,
                                         FloatOutputStage::finishFrameFloatExtended, signal, flush);
            benchmark::RegisterBenchmark(("engine/double/" + suffix).c_str(), engineSignal<double>,
                                         FloatOutputStage::finishFrameFloat, signal, flush);
#if defined(GLIMMERFOLD_BENCH_SHELLS)
            benchmark::RegisterBenchmark(("vst/processReplacing/" + suffix).c_str(), vstFloatSignal, signal, flush);
            benchmark::RegisterBenchmark(("vst/processDoubleReplacing/" + suffix).c_str(), vstDoubleSignal, signal,
                                         flush);
            if (!flush) benchmark::RegisterBenchmark(("au/render/" + suffix).c_str(), auSignal, signal);
#endif
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
