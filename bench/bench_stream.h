#pragma once

#include "bench_signals.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace glimmerfold::bench {

// The shipped engine, or the plain model from the tests where the build has it.
enum class Implementation { engine, model };
enum class OutputForm { floatForm, floatExtended, doubleForm };

std::string_view nameOf(Implementation implementation);
std::string_view nameOf(OutputForm form);
bool formFromName(std::string_view name, OutputForm& form);
bool implementationFromName(std::string_view name, Implementation& implementation);
bool modelAvailable();

// Takes the engine path named by GLIMMERFOLD_VECTOR_PATH (baseline or avx2; unset: the
// fastest the processor runs). False, with a message, for an unknown or unavailable one.
bool chooseVectorPathFromEnvironment();

struct StreamSettings {
    Implementation implementation = Implementation::engine;
    OutputForm form = OutputForm::floatForm;
    double sampleRate = 48000.0;
    std::int32_t blockSize = 512;
    Signal signal = Signal::noise;
    std::int32_t room = 7;
    float reso = 0.8f;
    float depth = 0.6f;
};

// A stream of blocks through one instance, cycling through a fixed input signal, the
// way a host calls a plug-in: same parameters every block, outputs in separate buffers.
class BlockStream {
public:
    explicit BlockStream(const StreamSettings& settings);
    ~BlockStream();
    BlockStream(const BlockStream&) = delete;
    BlockStream& operator=(const BlockStream&) = delete;

    // Runs whole blocks until at least `frames` frames are done; returns the frames done.
    std::size_t run(std::size_t frames);
    // One block of no frames with another room: the cost of a room change alone.
    void changeRoom(std::int32_t room);
    // A value of the output, so the compiler cannot drop the work.
    double lastOutput() const;

private:
    void processOneBlock(std::size_t start, std::int32_t frames, std::int32_t room);

    StreamSettings settings_;
    StereoSignal input_;
    std::vector<float> outL_, outR_;
    std::vector<double> outLDouble_, outRDouble_;
    std::size_t position_ = 0;
    struct Instance;
    std::unique_ptr<Instance> instance_;
};

}  // namespace glimmerfold::bench
