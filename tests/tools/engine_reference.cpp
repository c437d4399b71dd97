/*
 * Renders a whole test signal with one call of the engine and returns interleaved stereo. The
 * input is split into two buffers that already include the trailing silence, processed in place
 * and interleaved again. One template does this for both sample types, and the precision argument
 * picks the instance.
 */
#include "engine_reference.h"

#include "engine/process_block.h"
#include "plugin/room_index.h"

#include <cstdlib>
#include <memory>

namespace {
template <class Sample>
Audio run(const Audio& input, float select, float reso, float depth, long long silentFrames, unsigned seed) {
    const auto frames = static_cast<std::size_t>(input.frames() + silentFrames);
    // Zero-filled to the full length, so everything after the copied input is the silence.
    std::vector<Sample> left(frames, Sample(0)), right(frames, Sample(0));
    const std::vector<double> inL = input.channel(0);
    // Mono input is used for both sides; channels after the second are ignored.
    const std::vector<double> inR = input.channel(input.channels > 1 ? 1 : 0);
    for (std::size_t i = 0; i < inL.size(); ++i) {
        left[i] = static_cast<Sample>(inL[i]);
        right[i] = static_cast<Sample>(inR[i]);
    }
    // Seeded before the state is reset, so std::rand starts from the same point for reset and
    // processing alike.
    std::srand(seed);
    auto state = std::make_unique<glimmerfold::EngineState>();
    glimmerfold::reset(*state);
    // The rate goes through float first; common rates such as 44100 survive that exactly.
    const double rate = static_cast<float>(input.sampleRate);
    const std::int32_t room = glimmerfold::plugin::roomIndexFromSelect(select);
    // Only the float instance passes an output stage; the double one leaves that argument out.
    if constexpr (std::is_same_v<Sample, float>)
        glimmerfold::processBlock(*state, left.data(), right.data(), left.data(), right.data(),
                                  static_cast<std::int32_t>(frames), {rate, room, reso, depth},
                                  glimmerfold::FloatOutputStage::finishFrameFloat);
    else
        glimmerfold::processBlock(*state, left.data(), right.data(), left.data(), right.data(),
                                  static_cast<std::int32_t>(frames), {rate, room, reso, depth});
    Audio output;
    output.sampleRate = input.sampleRate;
    output.channels = 2;
    for (std::size_t i = 0; i < frames; ++i) {
        output.samples.push_back(left[i]);
        output.samples.push_back(right[i]);
    }
    return output;
}
}  // namespace

Audio engineReference(const Audio& input, float select, float reso, float depth, int precision, long long silentFrames,
                      unsigned seed) {
    // Any precision other than 64 takes the float path.
    return precision == 64 ? run<double>(input, select, reso, depth, silentFrames, seed)
                           : run<float>(input, select, reso, depth, silentFrames, seed);
}
