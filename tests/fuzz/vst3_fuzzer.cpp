// The VST 3 plug-in driven through its module's factory as a host drives it: instances set
// up at any rate, block size and sample size, activated and deactivated in any order;
// process calls of 0 to 1100 frames in the set-up precision, in place, without input or
// without buses, carrying parameter changes of any number of queues, ids, points, offsets
// and doubles; states handed to setState and setComponentState from any bytes, through
// streams that trickle, fail or end early, and saved through streams that refuse. The
// checks: audio stays finite for moderate input, every value read back is normalized, a
// saved state restored and saved again gives the same bytes, and every text the controller
// writes ends within its 128 units.

#include "fuzz_session.h"
#include "fuzz_signal.h"

#include "tests/vst3/host_objects.h"
#include "tests/vst3/vst3_module.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace glimmerfold::vst3;
using namespace glimmerfold::vst3host;

// Each step of a Session draws one action from the input: without an instance it makes one,
// otherwise it sets it up, switches it on or off, processes a block, moves state in or out, edits
// or checks values, or closes it. Earlier actions shape later ones: an accepted set-up fixes the
// precision and longest block that processBlock() uses, and the bytes kept by saveState() return
// through restoreState(). The factory and the class are filled in once by LLVMFuzzerInitialize and
// shared from then on. A broken rule ends in fail().
IPluginFactory* factory = nullptr;
PClassInfo effectClass{};

[[noreturn]] void fail(const char* what) { fuzz::failCheck("vst3 fuzzer", what); }

// A successful queryInterface hands over a reference of its own, so each pointer from here needs
// one release(); close() gives them back.
template <class Interface>
Interface* query(FUnknown* object) {
    void* found = nullptr;
    if (object->queryInterface(Interface::iid.data(), &found) != kResultOk || !found) fail("an interface is missing");
    return static_cast<Interface*>(found);
}

class Session {
public:
    explicit Session(FuzzedDataProvider& source) : data(source) {}
    // An input may end with an instance still open, so the destructor closes it. That draws from
    // data once more, so the provider must outlive the Session.
    ~Session() { close(); }

    void step() {
        if (!component) {
            open();
            return;
        }
        switch (data.ConsumeIntegralInRange(0, 9)) {
        case 0: setUp(); break;
        case 1: setActive(); break;
        case 2: processBlock(); break;
        case 3: restoreState(true); break;
        case 4: restoreState(false); break;
        case 5: saveState(); break;
        case 6: edit(); break;
        case 7: checkValues(); break;
        case 8: processBlock(); break;
        // Closing is kept rare, about one step in 80 (1 of 10 here, then 1 of 8), so that an
        // instance lives long enough to gather state; the other draws add more processing.
        default:
            if (data.ConsumeIntegralInRange(0, 7) == 0) close();
            else processBlock();
            break;
        }
    }

private:
    void open() {
        void* object = nullptr;
        if (factory->createInstance(effectClass.cid, IComponent::iid.data(), &object) != kResultOk || !object)
            fail("createInstance made no component");
        component = static_cast<IComponent*>(object);
        processor = query<IAudioProcessor>(component);
        controller = query<IEditController>(component);
        // All three pointers are taken before initialize, so close() can release them without
        // checking each one.
        if (component->initialize(&host) != kResultOk) fail("initialize failed");
        // These are the values a block uses until setUp() succeeds, so processing may come before
        // any set-up. The saved state is left alone: bytes from an earlier instance may be
        // restored into this one.
        active = false;
        sampleSize = kSample32;
        largest = 1024;
        trusted = true;
    }

    void close() {
        if (!component) return;
        // Half of the time the instance goes into terminate as it stands, possibly still active.
        if (data.ConsumeBool()) component->setActive(0);
        // Terminate comes before the three releases, which answer the reference from
        // createInstance and the two from query(). Setting component to null is what makes step()
        // open a new instance.
        component->terminate();
        controller->release();
        processor->release();
        component->release();
        component = nullptr;
    }

    void setUp() {
        // The size 2 is neither kSample32 nor kSample64, and the block size may be any int32,
        // negative ones included. Braces evaluate their items from left to right, so the same
        // input always gives the same set-up.
        ProcessSetup setup{data.ConsumeIntegralInRange<int32>(0, 2), data.ConsumeIntegralInRange<int32>(0, 2),
                           data.ConsumeBool() ? 1024 : data.ConsumeIntegral<int32>(), fuzz::consumeSampleRate(data)};
        const tresult answer = processor->setupProcessing(setup);
        // Written as a negated comparison so that a NaN rate, for which every comparison is false,
        // fails too.
        if (answer == kResultOk && !(setup.sampleRate > 0.0)) fail("setupProcessing took a rate that is not positive");
        // A refused set-up leaves the former precision and block limit in force. An accepted block
        // size is brought into 0 to 1100, so -5 gives 0 and 5000 gives 1100, which bounds the
        // buffers that run() allocates.
        if (answer == kResultOk) {
            sampleSize = setup.symbolicSampleSize;
            largest = std::clamp(setup.maxSamplesPerBlock, 0, 1100);
        }
    }

    void setActive() {
        // The state is drawn rather than toggled, so an instance may be activated or deactivated
        // twice in a row.
        active = data.ConsumeBool();
        component->setActive(active ? 1 : 0);
        processor->setProcessing(active ? 1 : 0);
    }

    // Queues of any parameter ids, points at any offsets and values, some of them repeated.
    void fillChanges(ParameterChanges& changes) {
        const int queues = data.ConsumeIntegralInRange(0, data.ConsumeBool() ? 4 : 12);
        for (int q = 0; q < queues; ++q) {
            // Half of the ids fall in 0 to 4, which are the four that values() reads and one
            // beyond them; the rest may be any ParamID. Nothing stops two queues from having the
            // same id.
            const ParamID id = data.ConsumeBool() ? data.ConsumeIntegralInRange<ParamID>(0, 4) : data.ConsumeIntegral<ParamID>();
            std::vector<std::pair<int32, double>> points;
            const int count = data.ConsumeIntegralInRange(0, data.ConsumeBool() ? 3 : 100);
            for (int p = 0; p < count; ++p) {
                const int32 offset = data.ConsumeBool() ? data.ConsumeIntegralInRange<int32>(0, 1100) : data.ConsumeIntegral<int32>();
                const double value = data.ConsumeBool() ? data.ConsumeProbability<double>()
                                                        : static_cast<double>(fuzz::consumeParameter(data));
                // One value in eight is replaced by a double from the whole finite range. The
                // points are not sorted, so offsets may run backwards or lie past the end of the
                // block.
                points.emplace_back(offset, data.ConsumeIntegralInRange(0, 7) == 0 ? data.ConsumeFloatingPoint<double>() : value);
            }
            changes.queues.emplace_back(id, std::move(points));
        }
    }

    template <class Sample>
    void run(int32 frames, ParameterChanges& changes) {
        const auto length = static_cast<std::size_t>(frames);
        std::vector<Sample> inL(length), inR(length), outL(length), outR(length);
        // fillSignal stands first so that it runs even when trusted is already false; the other
        // way round, the short circuit would leave the buffers unfilled.
        trusted = fuzz::fillSignal(data, inL.data(), inR.data(), length) && trusted;
        const int buses = data.ConsumeIntegralInRange(0, 3);  // both, in place, no input, none
        Sample* ins[2] = {inL.data(), inR.data()};
        Sample* outs[2] = {buses == 1 ? inL.data() : outL.data(), buses == 1 ? inR.data() : outR.data()};
        AudioBusBuffers input{}, output{};
        input.numChannels = output.numChannels = 2;
        // The Sample type picks the pointer member, and it has to agree with symbolicSampleSize
        // below; processBlock() chooses the type from the same sampleSize.
        if constexpr (sizeof(Sample) == sizeof(float)) {
            input.channelBuffers32 = ins;
            output.channelBuffers32 = outs;
        } else {
            input.channelBuffers64 = ins;
            output.channelBuffers64 = outs;
        }
        ProcessData block{};
        block.processMode = kRealtime;
        block.symbolicSampleSize = sampleSize;
        block.numSamples = frames;
        // With buses at 0 or 1 there is an input and an output, at 2 an output alone, at 3
        // neither. The bus pointers follow the counts and are null where the count is 0.
        block.numInputs = buses <= 1 ? 1 : 0;
        block.numOutputs = buses <= 2 ? 1 : 0;
        block.inputs = block.numInputs ? &input : nullptr;
        block.outputs = block.numOutputs ? &output : nullptr;
        block.inputParameterChanges = data.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : &changes;
        const tresult answer = processor->process(block);
        // An active instance has to accept every block made here, also one with no frames, no
        // buses or no parameter changes. The answer of an inactive one is left open.
        if (active && answer != kResultOk) fail("an active instance refused a block");
        if (active && trusted && block.numOutputs) fuzz::requireFinite(outs[0], outs[1], length, "vst3 block");
    }

    void processBlock() {
        ParameterChanges changes;
        fillChanges(changes);
        const int32 frames = data.ConsumeIntegralInRange<int32>(0, largest);
        if (sampleSize == kSample64) run<double>(frames, changes);
        else run<float>(frames, changes);
    }

    std::vector<double> values() const {
        std::vector<double> now;
        for (ParamID id = 0; id < 4; ++id) now.push_back(controller->getParamNormalized(id));
        return now;
    }

    void restoreState(bool toComponent) {
        std::vector<unsigned char> bytes;
        // The bool is drawn before saved is looked at, so the draw happens whether or not a state
        // has been kept.
        const bool again = data.ConsumeBool() && !saved.empty();
        if (again) bytes = saved;
        else bytes = data.ConsumeBytes<unsigned char>(data.ConsumeIntegralInRange<std::size_t>(0, 64));
        MemoryStream stream(bytes);
        stream.readLimit = data.ConsumeIntegralInRange<std::size_t>(1, 32);
        if (data.ConsumeBool()) stream.failAfter = data.ConsumeIntegralInRange<std::size_t>(0, 64);
        const tresult answer = toComponent ? component->setState(&stream) : controller->setComponentState(&stream);
        // A drawn failure point lies in 0 to 64, so failAfter can equal the largest size_t only
        // where none was drawn. Such a stream must restore completely, however small its reads
        // are.
        if (again && stream.failAfter == ~std::size_t{0}) {
            if (answer != kResultOk) fail("a saved state is refused");
            MemoryStream resaved;
            // The bytes are read back from the component even when the controller took them, so
            // both interfaces must work on the same values.
            if (component->getState(&resaved) != kResultOk || resaved.bytes != saved)
                fail("a saved state restores other values");
        }
        // The values must be normalized after a refused or broken state too, not just after a good
        // one.
        checkValues();
    }

    void saveState() {
        MemoryStream stream;
        const bool limited = data.ConsumeBool();
        if (limited) stream.writeLimit = data.ConsumeIntegralInRange<std::size_t>(0, 40);
        const tresult answer = component->getState(&stream);
        if (!limited && answer != kResultOk) fail("getState fails on a stream that takes everything");
        // A state from a limited stream may be cut short, and restoreState() demands that saved is
        // accepted, so only a complete one is kept.
        if (!limited) saved = stream.bytes;
    }

    // What an editor or a generic host view does: set, show and parse values.
    void edit() {
        const ParamID id = data.ConsumeBool() ? data.ConsumeIntegralInRange<ParamID>(0, 4) : data.ConsumeIntegral<ParamID>();
        const double value = data.ConsumeBool() ? data.ConsumeProbability<double>() : data.ConsumeFloatingPoint<double>();
        switch (data.ConsumeIntegralInRange(0, 3)) {
        case 0: controller->setParamNormalized(id, value); break;
        case 1: {
            String128 text;
            // The text is filled with a non-zero pattern, so a terminator found afterwards was
            // written by the controller.
            std::fill(std::begin(text), std::end(text), char16{0x5a5a});
            if (controller->getParamStringByValue(id, value, text) == kResultOk &&
                std::find(std::begin(text), std::end(text), char16{0}) == std::end(text))
                fail("a value's text does not end within its 128 units");
            break;
        }
        case 2: {
            String128 text{};
            // At most 127 characters go into the zeroed 128 units, so at least one zero remains to
            // end the text.
            const std::string typed = data.ConsumeRandomLengthString(127);
            std::copy(typed.begin(), typed.end(), text);
            // Starting at -1.0 exposes a call that reports success without writing a value.
            ParamValue parsed = -1.0;
            if (controller->getParamValueByString(id, text, parsed) == kResultOk && !(parsed >= 0.0 && parsed <= 1.0))
                fail("a parsed text gives a value outside 0..1");
            break;
        }
        default:
            controller->plainParamToNormalized(id, controller->normalizedParamToPlain(id, value));
            break;
        }
        checkValues();
    }

    void checkValues() {
        // The negated range test also catches NaN, which a plain test for values below 0 or above
        // 1 would let through.
        for (const double value : values())
            if (!(value >= 0.0 && value <= 1.0)) fail("a value read back is not normalized");
    }

    FuzzedDataProvider& data;
    // The component is given a pointer to this host in initialize; the destructor closes the
    // instance in its body, before the members are destroyed.
    HostApplication host;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    // Once a block's input was not moderate, trusted stays false until open() makes a new
    // instance, as old samples may still sound in later blocks. Neither a set-up nor a
    // reactivation restores it.
    bool active = false, trusted = true;
    int32 sampleSize = kSample32, largest = 1024;
    std::vector<unsigned char> saved;
};

}  // namespace

// The instrumented plug-in binary is loaded once, before fuzzing starts, so that its
// coverage counts from the first input on.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The module is static because factory is used by open() long after this call has returned.
    static const Vst3Module module(GLIMMERFOLD_FUZZ_VST3_PLUGIN);
    factory = module.factory();
    if (factory->getClassInfo(0, &effectClass) != kResultOk) fail("the factory lists no class");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    return fuzz::runSession<Session>(bytes, size);
}
