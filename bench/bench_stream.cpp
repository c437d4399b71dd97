/*
 * Feeds a prepared signal, block by block, through the engine or the model, and turns option names
 * into settings. The constructor makes the input, sizes the outputs and resets the state; run then
 * advances through the input, while changeRoom sends an empty block through the same state. Both
 * go through processOneBlock, which picks the implementation and the output form. State carries
 * over between calls, so a later run continues where the last one stopped.
 */
#include "bench_stream.h"

#include "engine/engine_state.h"
#include "engine/process_block.h"
#include "engine/vector_path.h"

#if GLIMMERFOLD_BENCH_MODEL
#include "model_engine.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace glimmerfold::bench {

std::string_view nameOf(Implementation implementation) {
    return implementation == Implementation::engine ? "engine" : "model";
}

std::string_view nameOf(OutputForm form) {
    switch (form) {
        case OutputForm::floatForm: return "float";
        case OutputForm::floatExtended: return "extended";
        case OutputForm::doubleForm: return "double";
    }
    return "?";
}

bool formFromName(std::string_view name, OutputForm& form) {
    // Comparing with nameOf keeps the accepted names equal to the printed ones; a new form must
    // join this list to be found.
    for (OutputForm candidate : {OutputForm::floatForm, OutputForm::floatExtended, OutputForm::doubleForm}) {
        if (name == nameOf(candidate)) {
            form = candidate;
            return true;
        }
    }
    return false;
}

bool implementationFromName(std::string_view name, Implementation& implementation) {
    for (Implementation candidate : {Implementation::engine, Implementation::model}) {
        if (name == nameOf(candidate)) {
            implementation = candidate;
            return true;
        }
    }
    return false;
}

#if GLIMMERFOLD_BENCH_MODEL
bool modelAvailable() { return true; }
#else
bool modelAvailable() { return false; }
#endif

bool chooseVectorPathFromEnvironment() {
    const char* name = std::getenv("GLIMMERFOLD_VECTOR_PATH");
    // An empty variable counts as unset: no path is chosen here and the default stays in force.
    if (name == nullptr || *name == '\0') return true;
    const std::string_view wanted(name);
    // Any name but avx2 gives baseline for the moment; the next check rejects unknown ones before
    // path is used.
    const VectorPath path = wanted == "avx2" ? VectorPath::avx2 : VectorPath::baseline;
    if (wanted != "avx2" && wanted != "baseline") {
        std::fprintf(stderr, "GLIMMERFOLD_VECTOR_PATH must be baseline or avx2, not %s\n", name);
        return false;
    }
    if (!vectorPathAvailable(path)) {
        std::fprintf(stderr, "the %s path is not available in this build or on this processor\n", name);
        return false;
    }
    chooseVectorPath(path);
    return true;
}

struct BlockStream::Instance {
    EngineState engine{};
#if GLIMMERFOLD_BENCH_MODEL
    model::ModelState model;
#endif
};

BlockStream::BlockStream(const StreamSettings& settings)
    : settings_(settings), input_(makeSignal(settings.signal)), instance_(std::make_unique<Instance>()) {
    // Refusing here lets processOneBlock rely on the model being built whenever it is selected.
    if (settings.implementation == Implementation::model && !modelAvailable())
        throw std::runtime_error("this build has no model (it needs the tests and an x86 processor)");
    // At least one element, so that lastOutput can read index 0 even with a block size of 0;
    // before the first block it reads 0.
    const auto size = static_cast<std::size_t>(std::max(settings.blockSize, 1));
    outL_.resize(size);
    outR_.resize(size);
    outLDouble_.resize(size);
    outRDouble_.resize(size);
    reset(instance_->engine);
#if GLIMMERFOLD_BENCH_MODEL
    model::reset(instance_->model);
#endif
}

// Defined here because unique_ptr needs the complete Instance to delete it.
BlockStream::~BlockStream() = default;

// Input is read from start on, so start + frames must stay within the signal; output goes to the
// front of the buffers, over the previous block. The room is an argument, apart from the settings,
// so that changeRoom can pass another.
void BlockStream::processOneBlock(std::size_t start, std::int32_t frames, std::int32_t room) {
    const float* inL = input_.left.data() + start;
    const float* inR = input_.right.data() + start;
    const double* inLDouble = input_.leftDouble.data() + start;
    const double* inRDouble = input_.rightDouble.data() + start;
    const StreamSettings& s = settings_;
    if (s.implementation == Implementation::engine) {
        EngineState& state = instance_->engine;
        switch (s.form) {
            case OutputForm::floatForm:
                processBlock(state, inL, inR, outL_.data(), outR_.data(), frames, {s.sampleRate, room, s.reso, s.depth},
                             FloatOutputStage::finishFrameFloat);
                break;
            case OutputForm::floatExtended:
                processBlock(state, inL, inR, outL_.data(), outR_.data(), frames, {s.sampleRate, room, s.reso, s.depth},
                             FloatOutputStage::finishFrameFloatExtended);
                break;
            case OutputForm::doubleForm:
                processBlock(state, inLDouble, inRDouble, outLDouble_.data(), outRDouble_.data(), frames,
                             {s.sampleRate, room, s.reso, s.depth});
                break;
        }
        return;
    }
#if GLIMMERFOLD_BENCH_MODEL
    model::ModelState& state = instance_->model;
    switch (s.form) {
        case OutputForm::floatForm:
            model::processBlock(state, inL, inR, outL_.data(), outR_.data(), frames, s.sampleRate, room, s.reso,
                                s.depth, model::FloatForm::finishFrameFloat);
            break;
        case OutputForm::floatExtended:
            model::processBlock(state, inL, inR, outL_.data(), outR_.data(), frames, s.sampleRate, room, s.reso,
                                s.depth, model::FloatForm::finishFrameFloatExtended);
            break;
        case OutputForm::doubleForm:
            model::processBlock(state, inLDouble, inRDouble, outLDouble_.data(), outRDouble_.data(), frames,
                                s.sampleRate, room, s.reso, s.depth);
            break;
    }
#endif
}

std::size_t BlockStream::run(std::size_t frames) {
    const auto block = static_cast<std::size_t>(settings_.blockSize);
    std::size_t done = 0;
    while (done < frames) {
        // Starts over when a whole block no longer fits: of 65536 frames, blocks of 512 use all,
        // while blocks of 1000 wrap after 65 and leave the last 536 unused.
        if (position_ + block > input_.left.size()) position_ = 0;
        processOneBlock(position_, settings_.blockSize, settings_.room);
        position_ += block;
        done += block;
    }
    // Can exceed the request: 1000 frames in blocks of 512 give 1024.
    return done;
}

// Neither position_ nor settings_.room changes, so the next run goes back to the configured room.
void BlockStream::changeRoom(std::int32_t room) { processOneBlock(0, 0, room); }

double BlockStream::lastOutput() const {
    // This is the first left sample of the latest block, not its last.
    return settings_.form == OutputForm::doubleForm ? outLDouble_[0] : outL_[0];
}

}  // namespace glimmerfold::bench
