#pragma once

// The VST 3 effect: processor and controller in one object, which answers IComponent,
// IAudioProcessor, IEditController and IProcessContextRequirements. The reverb engine is
// inline, so an instance is a single allocation made when the host creates it.

#include "engine/engine_state.h"
#include "plugin/aligned_allocation.h"
#include "plugin/engine_path.h"
#include "plugin/identity.h"
#include "vst3/abi/vst.h"
#include "vst3/parameters.h"
#include "vst3/state_stream.h"
#include "vst3/write_back_value.h"

#include <array>
#include <atomic>
#include <span>

namespace glimmerfold::vst3 {

// IComponent and IEditController both have setState and getState, with one signature but
// different meanings: these two bases route each table's pair to its own function.
template <class Effect>
class ComponentTable : public IComponent {
public:
    tresult PLUGIN_API setState(IBStream* state) final { return static_cast<Effect*>(this)->setProcessorState(state); }
    tresult PLUGIN_API getState(IBStream* state) final { return static_cast<Effect*>(this)->getProcessorState(state); }
};

template <class Effect>
class ControllerTable : public IEditController {
public:
    tresult PLUGIN_API setState(IBStream* state) final { return static_cast<Effect*>(this)->setControllerState(state); }
    tresult PLUGIN_API getState(IBStream* state) final { return static_cast<Effect*>(this)->getControllerState(state); }
};

class Vst3Shell final : public ComponentTable<Vst3Shell>,
                          public IAudioProcessor,
                          public ControllerTable<Vst3Shell>,
                          public IProcessContextRequirements,
                          public plugin::AlignedAllocation<Vst3Shell> {
public:
    static constexpr Uid classId = Uid::fromText(plugin::vst3ClassId);

    Vst3Shell();
    ~Vst3Shell();
    Vst3Shell(const Vst3Shell&) = delete;
    Vst3Shell& operator=(const Vst3Shell&) = delete;

    // FUnknown, for every table [any thread]
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    // IPluginBase, shared by the component and the controller [main thread]
    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IComponent [main thread]
    tresult PLUGIN_API getControllerClassId(TUID classId) override;
    tresult PLUGIN_API setIoMode(IoMode mode) override;
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override;
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult PLUGIN_API setActive(TBool state) override;
    tresult setProcessorState(IBStream* state);
    tresult getProcessorState(IBStream* state);

    // IAudioProcessor [main thread, but setProcessing and process on the audio thread]
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) override;
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 PLUGIN_API getLatencySamples() override;
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(TBool state) override;
    tresult PLUGIN_API process(ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override;

    // IEditController [main thread]
    tresult PLUGIN_API setComponentState(IBStream* state) override;
    tresult setControllerState(IBStream* state);
    tresult getControllerState(IBStream* state);
    int32 PLUGIN_API getParameterCount() override;
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override;
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override;
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override;
    IPlugView* PLUGIN_API createView(FIDString name) override;

    // IProcessContextRequirements [main thread]
    uint32 PLUGIN_API getProcessContextRequirements() override;

    // For the editor's view [main thread]: the host's handler (null until it sets one) and
    // the rate processing was set up with.
    IComponentHandler* hostHandler() const { return componentHandler; }
    double sampleRateNow() const { return sampleRate.load(std::memory_order_relaxed); }

private:
    // The values a block starts from and the changes inside it, on the audio thread.
    plugin::BlockValues blockValues() const;
    std::span<const plugin::ParameterChange> gatherChanges(IParameterChanges* changes, int32 frames);
    template <class Sample>
    void processAudio(ProcessData& data, std::span<const plugin::ParameterChange> changes);
    static void silenceOutputs(ProcessData& data);
    void storeValues(const NormalizedValues& values, bool processor);
    void markBlockStart();
    void writeBackQueues();

    std::atomic<uint32> references{1};
    IComponentHandler* componentHandler = nullptr;

    // The values hosts set last on either side, through the controller, the processing
    // queues or a state: what the controller shows and the state saves.
    std::array<WriteBackValue, parameterSlots> lastSet;
    // The values the processor runs with between blocks: from the queues and the component's state.
    std::array<WriteBackValue, parameterSlots> processorValue;
    std::atomic<double> sampleRate{44100.0};
    std::atomic<bool> activated{false};  // once activated, the engine holds a reset state

    // Audio thread only.
    static constexpr std::size_t maxChangesPerQueue = 1024;
    std::array<plugin::ParameterChange, maxChangesPerQueue * parameterSlots> gathered{};
    std::array<plugin::ParameterChange, maxChangesPerQueue * parameterSlots> ordered{};
    std::array<double, parameterSlots> queueLast{};
    std::array<bool, parameterSlots> queueSeen{};
    // Where this block began for each value: a state restored since wins over its queues.
    std::array<WriteBackValue::Mark, parameterSlots> lastSetMark{};
    std::array<WriteBackValue::Mark, parameterSlots> processorMark{};

    plugin::EnginePath path{plugin::SelectScale::roomNumber, FloatOutputStage::finishFrameFloat};
    // The engine as a reset left it, with dither words drawn in advance: what it starts
    // from again when the bypass is switched off, on the audio thread, where rand() may lock.
    EngineState restartState{};
};

// The bypass reaches the path as a change of its own index.
static_assert(bypassSlot == plugin::bypassIndex);

}  // namespace glimmerfold::vst3
