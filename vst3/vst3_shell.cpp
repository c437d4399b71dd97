/*
 * Runs the reverb as one object that is both processor and controller for a VST 3 host. Two sets
 * of normalized values sit at its centre: processorValue is what a block starts from, lastSet is
 * what the controller reports and the state saves. In process, both stores are marked, the host's
 * parameter queues are merged into one list by offset, the audio runs, and the queues' last values
 * are written back to both. setupProcessing supplies the sample rate, and setActive must have
 * switched the instance on before process gives sound.
 */
#include "vst3/vst3_shell.h"

#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "plugin/tail.h"
#include "vst3/utf16.h"
#if GLIMMERFOLD_VST3_EDITOR
#include "vst3/editor_view.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace glimmerfold::vst3 {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

bool isMainAudioBus(MediaType type, BusDirection dir, int32 index) {
    return type == kAudio && (dir == kInput || dir == kOutput) && index == 0;
}

// A bus's two channel pointers, or null when the host gave none to use.
template <class Sample>
Sample* const* stereoChannels(const AudioBusBuffers* buses, int32 count) {
    if (count < 1 || !buses || buses[0].numChannels != 2) return nullptr;
    Sample* const* channels;
    if constexpr (std::is_same_v<Sample, float>) channels = buses[0].channelBuffers32;
    else channels = buses[0].channelBuffers64;
    return channels && channels[0] && channels[1] ? channels : nullptr;
}

}  // namespace

Vst3Shell::Vst3Shell() {
    for (int slot = 0; slot < parameterSlots; ++slot) {
        lastSet[static_cast<std::size_t>(slot)].set(parameterAt(slot).defaultNormalized);
        processorValue[static_cast<std::size_t>(slot)].set(parameterAt(slot).defaultNormalized);
    }
    // The engine is reset, and draws its dither words, when the host activates the instance.
}

Vst3Shell::~Vst3Shell() {
    if (componentHandler) componentHandler->release();
}

// FUnknown

tresult PLUGIN_API Vst3Shell::queryInterface(const TUID queried, void** obj) {
    if (!obj) return kInvalidArgument;
    void* found = nullptr;
    // FUnknown and IPluginBase are bases of both IComponent and IEditController, so one path is
    // fixed: a query for FUnknown must give the same pointer each time. The casts matter because
    // each interface has its own address inside the object.
    if (FUnknown::iid.matches(queried) || IPluginBase::iid.matches(queried) || IComponent::iid.matches(queried))
        found = static_cast<IComponent*>(this);
    else if (IAudioProcessor::iid.matches(queried)) found = static_cast<IAudioProcessor*>(this);
    else if (IEditController::iid.matches(queried)) found = static_cast<IEditController*>(this);
    else if (IProcessContextRequirements::iid.matches(queried)) found = static_cast<IProcessContextRequirements*>(this);
    *obj = found;
    if (!found) return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Vst3Shell::addRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API Vst3Shell::release() {
    // Acquire-release ordering lets the thread that drops the last reference see the other
    // threads' writes before it deletes the object.
    const uint32 left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// IPluginBase: nothing to prepare; the instance was made whole.

tresult PLUGIN_API Vst3Shell::initialize(FUnknown* /*context*/) { return kResultOk; }

tresult PLUGIN_API Vst3Shell::terminate() {
    // Releases the host's handler now, while a view or another holder may still keep the instance
    // alive.
    setComponentHandler(nullptr);
    return kResultOk;
}

// IComponent

tresult PLUGIN_API Vst3Shell::getControllerClassId(TUID /*classId*/) { return kNotImplemented; }

tresult PLUGIN_API Vst3Shell::setIoMode(IoMode /*mode*/) { return kNotImplemented; }

int32 PLUGIN_API Vst3Shell::getBusCount(MediaType type, BusDirection dir) {
    return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult PLUGIN_API Vst3Shell::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    if (!isMainAudioBus(type, dir, index)) return kInvalidArgument;
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = 2;
    copyUtf16(bus.name, std::size(bus.name), dir == kInput ? "Stereo In" : "Stereo Out");
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultTrue;
}

tresult PLUGIN_API Vst3Shell::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult PLUGIN_API Vst3Shell::activateBus(MediaType type, BusDirection dir, int32 index, TBool /*state*/) {
    // Processing does not depend on it: a bus the host leaves off comes without buffers.
    return isMainAudioBus(type, dir, index) ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API Vst3Shell::setActive(TBool state) {
    // Deactivating does nothing in this method: activated stays set, and the next activation
    // resets the path.
    if (state) {
        // Fresh dither words for this run, and the ones a restart after the bypass will take.
        path.reset();
        DitherState restartWords;
        seedDither(restartWords);
        path.keepRestartPoint(restartState, restartWords);
        activated.store(true, relaxed);
    }
    return kResultOk;
}

// Writes lastSet in any case; the processor's copy follows only for a state given to the
// component, not for one given to the controller.
void Vst3Shell::storeValues(const NormalizedValues& values, bool processor) {
    for (std::size_t slot = 0; slot < values.size(); ++slot) {
        lastSet[slot].set(values[slot]);
        if (processor) processorValue[slot].set(values[slot]);
    }
}

tresult Vst3Shell::setProcessorState(IBStream* state) {
    if (!state) return kInvalidArgument;
    // The whole state is read and checked before anything is stored, so a bad stream leaves the
    // current values as they were.
    const std::optional<NormalizedValues> values = readState(*state);
    if (!values) return kResultFalse;
    storeValues(*values, true);
    return kResultOk;
}

tresult Vst3Shell::getProcessorState(IBStream* state) {
    if (!state) return kInvalidArgument;
    NormalizedValues values{};
    // Taken from lastSet, not processorValue, so a value set through setParamNormalized is saved
    // even if no block has run since.
    for (std::size_t slot = 0; slot < values.size(); ++slot) values[slot] = lastSet[slot].load();
    return writeState(*state, values) ? kResultOk : kResultFalse;
}

// IAudioProcessor

tresult PLUGIN_API Vst3Shell::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                    SpeakerArrangement* outputs, int32 numOuts) {
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
    const bool stereo = numIns == 1 && numOuts == 1 && inputs[0] == SpeakerArr::kStereo &&
                        outputs[0] == SpeakerArr::kStereo;
    return stereo ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Vst3Shell::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    if (!isMainAudioBus(kAudio, dir, index)) return kInvalidArgument;
    arr = SpeakerArr::kStereo;
    return kResultTrue;
}

tresult PLUGIN_API Vst3Shell::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API Vst3Shell::getLatencySamples() { return 0; }

tresult PLUGIN_API Vst3Shell::setupProcessing(ProcessSetup& setup) {
    // Written as a negated comparison so that a NaN rate fails too; isfinite then rules out
    // infinity.
    if (!(setup.sampleRate > 0.0) || !std::isfinite(setup.sampleRate)) return kInvalidArgument;
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
    sampleRate.store(setup.sampleRate, relaxed);
    return kResultOk;
}

tresult PLUGIN_API Vst3Shell::setProcessing(TBool /*state*/) { return kResultOk; }

// The values at the start of the block. This has to run before writeBackQueues, or changes meant
// for a later offset would apply from the first sample.
plugin::BlockValues Vst3Shell::blockValues() const {
    const auto plain = [this](int slot) { return plainValue(slot, processorValue[static_cast<std::size_t>(slot)].load()); };
    return {plugin::valuesFrom(plain), plain(bypassSlot) > 0.0f};
}

// Turns the host's queues into one list sorted by sample offset, and notes for writeBackQueues
// which parameters had points and their last values. The span points into ordered, so it holds
// until the next call.
std::span<const plugin::ParameterChange> Vst3Shell::gatherChanges(IParameterChanges* changes, int32 frames) {
    // Cleared before the early return: a block without changes must not write back the previous
    // block's values.
    queueSeen.fill(false);
    if (!changes) return {};
    // Each queue's points, in the host's order, then all of them merged by offset.
    std::array<std::size_t, parameterSlots + 1> runStart{};
    std::size_t count = 0;
    int runs = 0;
    const int32 queues = changes->getParameterCount();
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue) continue;
        const std::optional<int> slot = slotOf(queue->getParameterId());
        // A parameter's second queue is skipped once its first gave a point. This keeps the runs
        // within parameterSlots and the points within parameterSlots x maxChangesPerQueue.
        if (!slot || queueSeen[static_cast<std::size_t>(*slot)]) continue;
        const int32 points = queue->getPointCount();
        runStart[static_cast<std::size_t>(runs)] = count;
        // If maxChangesPerQueue were 8, a queue of 20 points would keep points 0 to 6 and 19. The
        // last one matters because it is the value the parameter ends the block with.
        for (int32 p = 0; p < points; ++p) {
            // A queue longer than the room for it keeps its first points and its last.
            if (p >= int32{maxChangesPerQueue} - 1 && p != points - 1) continue;
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(p, offset, value) != kResultTrue) continue;
            const double normalized = limitNormalized(*slot, value);
            // Offsets outside the block are moved to 0 or frames. The engine gets the plain value,
            // while queueLast keeps the normalized one, which for a stepped parameter cannot be
            // recovered from the step.
            gathered[count++] = {std::clamp(offset, int32{0}, frames), *slot, plainValue(*slot, normalized)};
            queueLast[static_cast<std::size_t>(*slot)] = normalized;
            queueSeen[static_cast<std::size_t>(*slot)] = true;
        }
        if (count > runStart[static_cast<std::size_t>(runs)]) ++runs;  // one run per parameter at most
    }
    // An end marker: run r covers runStart[r] up to, but not including, runStart[r + 1].
    runStart[static_cast<std::size_t>(runs)] = count;

    std::array<std::size_t, parameterSlots> next{};
    for (int r = 0; r < runs; ++r) next[static_cast<std::size_t>(r)] = runStart[static_cast<std::size_t>(r)];
    // Takes the earliest unread point of the runs each time, which relies on each queue being in
    // ascending offset order. Runs at 0, 64 and at 64, 100 give 0, 64, 64, 100; the strict
    // comparison lets the earlier queue win the tie. While out is below count some run still has a
    // point, so pick ends up valid.
    for (std::size_t out = 0; out < count; ++out) {
        int pick = -1;
        for (int r = 0; r < runs; ++r) {
            const std::size_t at = next[static_cast<std::size_t>(r)];
            if (at == runStart[static_cast<std::size_t>(r) + 1]) continue;
            if (pick < 0 || gathered[at].offset < gathered[next[static_cast<std::size_t>(pick)]].offset) pick = r;
        }
        ordered[out] = gathered[next[static_cast<std::size_t>(pick)]++];
    }
    return {ordered.data(), count};
}

// Runs one block of float or double audio. Without a usable output pair the path does not run at
// all, though process still stores the queues' values.
template <class Sample>
void Vst3Shell::processAudio(ProcessData& data, std::span<const plugin::ParameterChange> changes) {
    plugin::BlockValues values = blockValues();
    Sample* const* outputs = stereoChannels<Sample>(data.outputs, data.numOutputs);
    Sample* const* inputs = stereoChannels<Sample>(data.inputs, data.numInputs);
    if (outputs && !inputs) {
        // No input to read: the reverb hears silence, in place.
        std::fill_n(outputs[0], data.numSamples, Sample(0));
        std::fill_n(outputs[1], data.numSamples, Sample(0));
    }
    if (outputs) {
        Sample* const* sources = inputs ? inputs : outputs;
        const plugin::StereoBuffers<Sample> buffers{{sources[0], sources[1]}, {outputs[0], outputs[1]}};
        path.run(buffers, data.numSamples, sampleRate.load(relaxed), values, changes, [](const plugin::ParameterChange&) {});
    }
    // The reverb's output is never known to be silent.
    if (data.numOutputs > 0 && data.outputs) data.outputs[0].silenceFlags = 0;
}

void Vst3Shell::silenceOutputs(ProcessData& data) {
    // One lambda serves both sample types: from float* const* the traits strip a pointer, the
    // const and the second pointer, leaving float.
    const auto clear = [&data](auto* const* outputs) {
        if (!outputs) return;
        using Sample = std::remove_pointer_t<std::remove_cv_t<std::remove_pointer_t<decltype(outputs)>>>;
        for (int c = 0; c < 2; ++c) std::fill_n(outputs[c], data.numSamples, Sample(0));
    };
    if (data.symbolicSampleSize == kSample32) clear(stereoChannels<float>(data.outputs, data.numOutputs));
    else clear(stereoChannels<double>(data.outputs, data.numOutputs));
}

tresult PLUGIN_API Vst3Shell::process(ProcessData& data) {
    // Zero samples is valid: a host may send such a block just to deliver parameter changes.
    if (data.numSamples < 0 || canProcessSampleSize(data.symbolicSampleSize) != kResultTrue) return kInvalidArgument;
    // The marks come before the queues are read, and the write-back after the audio, which starts
    // from the old values. Queues are gathered and stored even while inactive, so changes sent
    // before activation are not lost.
    markBlockStart();
    const std::span<const plugin::ParameterChange> changes = gatherChanges(data.inputParameterChanges, data.numSamples);
    const bool ready = activated.load(relaxed);
    if (!ready) silenceOutputs(data);  // a host that never activated the instance hears nothing
    else if (data.symbolicSampleSize == kSample32) processAudio<float>(data, changes);
    else processAudio<double>(data, changes);
    writeBackQueues();
    return ready ? kResultOk : kNotInitialized;
}

// The block's changes arrive when it asks for them: a state restored before that is
// overridden by them, one restored after it (while the block runs) is not.
void Vst3Shell::markBlockStart() {
    for (std::size_t slot = 0; slot < queueSeen.size(); ++slot) {
        lastSetMark[slot] = lastSet[slot].mark();
        processorMark[slot] = processorValue[slot].mark();
    }
}

// Carries a parameter's last point into the next block and into what getParamNormalized and the
// saved state report. Parameters without a point in this block are left alone.
void Vst3Shell::writeBackQueues() {
    for (std::size_t slot = 0; slot < queueSeen.size(); ++slot) {
        if (!queueSeen[slot]) continue;
        processorValue[slot].writeBack(processorMark[slot], queueLast[slot]);
        lastSet[slot].writeBack(lastSetMark[slot], queueLast[slot]);
    }
}

uint32 PLUGIN_API Vst3Shell::getTailSamples() {
    const std::int64_t tail = plugin::tailSamples(sampleRate.load(relaxed));
    // Compared in 64 bits before narrowing, and kept one below kInfiniteTail, so a long tail is
    // not cut by the cast or taken for an endless one.
    return static_cast<uint32>(std::min<std::int64_t>(tail, kInfiniteTail - 1));
}

// IEditController

tresult PLUGIN_API Vst3Shell::setComponentState(IBStream* state) {
    if (!state) return kInvalidArgument;
    const std::optional<NormalizedValues> values = readState(*state);
    if (!values) return kResultFalse;
    // Leaves processorValue alone: the audio side gets its state through setProcessorState.
    storeValues(*values, false);
    return kResultOk;
}

// The controller keeps nothing of its own: an empty state.
tresult Vst3Shell::setControllerState(IBStream* state) { return state ? kResultOk : kInvalidArgument; }

tresult Vst3Shell::getControllerState(IBStream* state) { return state ? kResultOk : kInvalidArgument; }

int32 PLUGIN_API Vst3Shell::getParameterCount() { return parameterSlots; }

tresult PLUGIN_API Vst3Shell::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    if (paramIndex < 0 || paramIndex >= parameterSlots) return kInvalidArgument;
    const Vst3Parameter& parameter = parameterAt(paramIndex);
    info.id = parameter.id;
    copyUtf16(info.title, std::size(info.title), parameter.title);
    copyUtf16(info.shortTitle, std::size(info.shortTitle), parameter.title);
    copyUtf16(info.units, std::size(info.units), "");
    info.stepCount = parameter.stepCount;
    info.defaultNormalizedValue = parameter.defaultNormalized;
    info.unitId = kRootUnitId;
    info.flags = parameter.flags;
    return kResultOk;
}

namespace {

// A NaN fails both comparisons and is refused as well.
bool isNormalized(ParamValue value) { return value >= 0.0 && value <= 1.0; }

}  // namespace

tresult PLUGIN_API Vst3Shell::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
    const std::optional<int> slot = slotOf(id);
    if (!slot || !string || !isNormalized(valueNormalized)) return kInvalidArgument;
    copyUtf16(string, 128, valueText(*slot, valueNormalized));
    return kResultOk;
}

tresult PLUGIN_API Vst3Shell::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
    const std::optional<int> slot = slotOf(id);
    if (!slot || !string) return kInvalidArgument;
    // At most 127 characters and a terminator; other text gives nothing, and valueNormalized is
    // then left unchanged.
    const std::optional<std::string> text = asciiFromUtf16(string, 128);
    const std::optional<double> value = text ? normalizedFromText(*slot, *text) : std::nullopt;
    if (!value) return kResultFalse;
    valueNormalized = *value;
    return kResultOk;
}

ParamValue PLUGIN_API Vst3Shell::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    const std::optional<int> slot = slotOf(id);
    return slot ? double(plainValue(*slot, valueNormalized)) : 0.0;
}

ParamValue PLUGIN_API Vst3Shell::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    const std::optional<int> slot = slotOf(id);
    return slot ? normalizedValue(*slot, plainValue) : 0.0;
}

ParamValue PLUGIN_API Vst3Shell::getParamNormalized(ParamID id) {
    const std::optional<int> slot = slotOf(id);
    return slot ? lastSet[static_cast<std::size_t>(*slot)].load() : 0.0;
}

tresult PLUGIN_API Vst3Shell::setParamNormalized(ParamID id, ParamValue value) {
    const std::optional<int> slot = slotOf(id);
    if (!slot || !isNormalized(value)) return kInvalidArgument;
    // Changes only what the controller reports; the audio follows when the host sends the value in
    // a block's parameter queue.
    lastSet[static_cast<std::size_t>(*slot)].set(value);
    return kResultOk;
}

tresult PLUGIN_API Vst3Shell::setComponentHandler(IComponentHandler* handler) {
    // The new handler is held before the old one is released, so passing the same handler again
    // cannot destroy it in between.
    if (handler) handler->addRef();
    if (componentHandler) componentHandler->release();
    componentHandler = handler;
    return kResultTrue;
}

#if GLIMMERFOLD_VST3_EDITOR
IPlugView* PLUGIN_API Vst3Shell::createView(FIDString name) {
    if (!name || std::strcmp(name, kEditorViewType) != 0) return nullptr;
    try {
        // The view starts with one reference, which goes to the caller, and takes its own on this
        // object, so the shell outlives it.
        return new EditorView(*this);
    } catch (const std::exception&) {  // memory short: the host shows its own controls
        return nullptr;
    }
}
#else
IPlugView* PLUGIN_API Vst3Shell::createView(FIDString) { return nullptr; }
#endif

// IProcessContextRequirements: the reverb needs no transport information.

uint32 PLUGIN_API Vst3Shell::getProcessContextRequirements() { return 0; }

}  // namespace glimmerfold::vst3
