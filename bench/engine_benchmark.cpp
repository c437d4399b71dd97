// Wall-clock cost of the engine per stereo frame, for every output form, rate and
// block size a host uses, beside the plain model of the tests where the build has it.
// Names read implementation/form/rate/block/signal.

#include "bench_stream.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace gb = glimmerfold::bench;

// Enough frames per iteration that the benchmark loop itself does not show.
constexpr std::size_t framesPerIteration = 8192;

void streamFrames(benchmark::State& state, gb::StreamSettings settings) {
    gb::BlockStream stream(settings);
    std::size_t frames = 0;
    for (auto _ : state) {
        frames += stream.run(framesPerIteration);
        benchmark::DoNotOptimize(stream.lastOutput());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Two rooms in turn, so every call clears both banks and loads new lengths.
void changeRooms(benchmark::State& state, gb::StreamSettings settings) {
    gb::BlockStream stream(settings);
    std::int32_t room = 0;
    for (auto _ : state) {
        room = room == 3 ? 12 : 3;
        stream.changeRoom(room);
        benchmark::ClobberMemory();
    }
}

std::string nameOf(const gb::StreamSettings& s) {
    return std::string(gb::nameOf(s.implementation)) + "/" + std::string(gb::nameOf(s.form)) + "/" +
           std::to_string(static_cast<int>(s.sampleRate)) + "/" + std::to_string(s.blockSize) + "/" +
           std::string(gb::nameOf(s.signal));
}

void registerStream(const gb::StreamSettings& settings) {
    benchmark::RegisterBenchmark(nameOf(settings).c_str(), streamFrames, settings);
}

void registerAll() {
    const gb::OutputForm forms[] = {gb::OutputForm::floatForm, gb::OutputForm::doubleForm,
                                    gb::OutputForm::floatExtended};
    for (gb::OutputForm form : forms) {
        for (double rate : {44100.0, 48000.0, 96000.0}) {
            for (std::int32_t block : {32, 512, 4096}) {
                gb::StreamSettings s;
                s.form = form;
                s.sampleRate = rate;
                s.blockSize = block;
                registerStream(s);
            }
        }
        // The cost must not depend on the signal.
        for (gb::Signal signal : {gb::Signal::silence, gb::Signal::tail}) {
            gb::StreamSettings s;
            s.form = form;
            s.signal = signal;
            registerStream(s);
        }
        if (gb::modelAvailable()) {
            gb::StreamSettings s;
            s.implementation = gb::Implementation::model;
            s.form = form;
            registerStream(s);
        }
    }
    for (gb::Implementation implementation : {gb::Implementation::engine, gb::Implementation::model}) {
        if (implementation == gb::Implementation::model && !gb::modelAvailable()) continue;
        gb::StreamSettings s;
        s.implementation = implementation;
        benchmark::RegisterBenchmark((std::string(gb::nameOf(implementation)) + "/roomChange").c_str(), changeRooms, s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!gb::chooseVectorPathFromEnvironment()) return 2;
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
