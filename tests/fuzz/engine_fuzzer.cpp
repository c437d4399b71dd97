// The engine on its own: any sequence of blocks of any size, sample rate, room index,
// "Reso" and "Depth", in all three output forms, with resets in between. Inputs may be
// anything; while every input sample is finite and moderate and every parameter lies in
// its range since the last reset, every output sample must be finite.

#include "fuzz_signal.h"

#include "engine/engine_state.h"
#include "engine/process_block.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace glimmerfold;

enum class Form { floatVst, floatExtended, doubleVst };

template <class Sample>
void runBlock(EngineState& state, FuzzedDataProvider& data, Form form, double sampleRate, bool& trusted) {
    const auto frames = data.ConsumeIntegralInRange<std::int32_t>(-4, 1200);
    const auto roomIndex = data.ConsumeBool() ? data.ConsumeIntegralInRange<std::int32_t>(-2, 18)
                                              : data.ConsumeIntegral<std::int32_t>();
    const float reso = fuzz::consumeParameter(data);
    const float depth = fuzz::consumeParameter(data);
    trusted = trusted && fuzz::inUnitRange(reso) && fuzz::inUnitRange(depth);

    const auto length = static_cast<std::size_t>(frames > 0 ? frames : 0);
    // Exactly the block's length, so a read or write past it is caught.
    std::vector<Sample> left(length), right(length);
    trusted = fuzz::fillSignal(data, left.data(), right.data(), length) && trusted;
    const bool inPlace = data.ConsumeBool();
    std::vector<Sample> outLeft(inPlace ? 0 : length), outRight(inPlace ? 0 : length);
    Sample* out0 = inPlace ? left.data() : outLeft.data();
    Sample* out1 = inPlace ? right.data() : outRight.data();

    if constexpr (sizeof(Sample) == sizeof(float)) {
        processBlock(state, left.data(), right.data(), out0, out1, frames, {sampleRate, roomIndex, reso, depth},
                     form == Form::floatExtended ? FloatOutputStage::finishFrameFloatExtended
                                                 : FloatOutputStage::finishFrameFloat);
    } else {
        processBlock(state, left.data(), right.data(), out0, out1, frames, {sampleRate, roomIndex, reso, depth});
    }
    if (trusted) fuzz::requireFinite(out0, out1, length, "engine block");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    static const auto state = std::make_unique<EngineState>();
    reset(*state);
    bool trusted = true;  // every input and parameter since the last reset was in range
    double sampleRate = 44100.0;
    while (data.remaining_bytes() > 0) {
        switch (data.ConsumeIntegralInRange(0, 7)) {
        case 0:
            reset(*state);
            trusted = true;
            break;
        case 1:
            sampleRate = fuzz::consumeSampleRate(data);
            break;
        case 2:
        case 3:
            runBlock<float>(*state, data, Form::floatVst, sampleRate, trusted);
            break;
        case 4:
        case 5:
            runBlock<float>(*state, data, Form::floatExtended, sampleRate, trusted);
            break;
        default:
            runBlock<double>(*state, data, Form::doubleVst, sampleRate, trusted);
            break;
        }
    }
    return 0;
}
