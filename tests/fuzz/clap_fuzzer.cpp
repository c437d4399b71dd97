// The CLAP plug-in driven through clap_entry as a host drives it: instances activated at
// any rate and block limits, started, stopped, reset and deactivated in any order; process
// calls of 0 to 1100 frames in either precision, in place or not, with event lists of any
// length holding events of any type, space, time, size and flags and parameter values of
// any id and double; params.flush with such lists, active or not; states loaded from any
// bytes, through streams that trickle, fail or end early, and saved through streams that
// refuse. The checks: audio stays finite for moderate input, every value read back lies in
// its parameter's range, a saved state loads again to the same values, and the plug-in
// never calls the host from the audio thread where the host forbids it.

#include "fuzz_session.h"
#include "fuzz_signal.h"

#include "tests/clap/clap_library.h"
#include "tests/clap/test_host.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace glimmerfold::clap_host;

const clap_plugin_factory_t* factory = nullptr;

[[noreturn]] void fail(const char* what) { fuzz::failCheck("clap fuzzer", what); }

// Each parameter's range, as the plug-in describes it.
constexpr double maxima[] = {16.0, 1.0, 1.0};

class Session {
public:
    explicit Session(FuzzedDataProvider& source) : data(source) {}
    ~Session() { close(); }

    void step() {
        if (!plugin) {
            open();
            return;
        }
        switch (data.ConsumeIntegralInRange(0, 9)) {
        case 0: activate(); break;
        case 1: deactivate(); break;
        case 2: processBlock<float>(); break;
        case 3: processBlock<double>(); break;
        case 4: flush(); break;
        case 5: loadState(); break;
        case 6: saveState(); break;
        case 7: audioCall(); break;
        case 8: checkValues(); break;
        default:
            if (data.ConsumeIntegralInRange(0, 7) == 0) close();
            else processBlock<float>();
            break;
        }
    }

private:
    void open() {
        const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, 0);
        plugin = factory->create_plugin(factory, host.host(), descriptor->id);
        if (!plugin || !plugin->init(plugin)) fail("a fresh instance could not be made");
        params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        if (!params || !state) fail("the instance lacks its params or state extension");
        active = processing = false;
        trusted = true;
    }

    void close() {
        if (!plugin) return;
        if (data.ConsumeBool()) deactivate();  // a host may destroy an active instance
        plugin->destroy(plugin);
        plugin = nullptr;
        if (!host.log.ruleBreaks.empty()) fail(host.log.ruleBreaks.front().c_str());
    }

    void activate() {
        if (active) return;
        const double rate = fuzz::consumeSampleRate(data);
        const auto least = data.ConsumeIntegralInRange<std::uint32_t>(0, 64);
        const auto most = data.ConsumeBool() ? 8192u : data.ConsumeIntegral<std::uint32_t>();
        active = plugin->activate(plugin, rate, least, most);
        if (active && !(rate > 0.0)) fail("activate took a rate that is not positive");
        if (active) largest = std::min<std::uint32_t>(most, 1100);
    }

    void deactivate() {
        if (!active) return;
        if (processing) audioCall(true);
        plugin->deactivate(plugin);
        active = false;
    }

    // start_processing, stop_processing or reset, on the audio thread.
    void audioCall(bool stop = false) {
        if (!active) return;
        const AudioThreadScope audio;
        const int call = stop ? 1 : data.ConsumeIntegralInRange(0, 2);
        if (call == 0 && !processing) processing = plugin->start_processing(plugin);
        else if (call == 1 && processing) {
            plugin->stop_processing(plugin);
            processing = false;
        } else if (call == 2) plugin->reset(plugin);
    }

    // Events of any kind; parameter values most often, for the parameters there are.
    void fillEvents(EventList& events) {
        const int count = data.ConsumeIntegralInRange(0, data.ConsumeBool() ? 4 : 80);
        for (int i = 0; i < count; ++i) {
            clap_event_param_value_t event{};
            const bool parameter = data.ConsumeIntegralInRange(0, 3) != 0;
            event.header.size = data.ConsumeBool() ? std::uint32_t{sizeof event}
                                                   : data.ConsumeIntegralInRange<std::uint32_t>(sizeof event.header, sizeof event);
            event.header.time = data.ConsumeBool() ? data.ConsumeIntegralInRange<std::uint32_t>(0, 1100)
                                                   : data.ConsumeIntegral<std::uint32_t>();
            event.header.space_id = data.ConsumeIntegralInRange(0, 7) == 0 ? data.ConsumeIntegral<std::uint16_t>()
                                                                           : CLAP_CORE_EVENT_SPACE_ID;
            event.header.type = parameter ? CLAP_EVENT_PARAM_VALUE : data.ConsumeIntegralInRange<std::uint16_t>(0, 14);
            event.header.flags = data.ConsumeIntegral<std::uint32_t>();
            event.param_id = data.ConsumeBool() ? data.ConsumeIntegralInRange<clap_id>(0, 3) : data.ConsumeIntegral<clap_id>();
            event.note_id = event.port_index = event.channel = event.key = -1;
            event.value = data.ConsumeBool() ? data.ConsumeFloatingPointInRange(-1.0, 17.0)
                                             : static_cast<double>(fuzz::consumeParameter(data));
            if (data.ConsumeBool()) event.value = data.ConsumeFloatingPoint<double>();
            events.add(&event.header);
        }
    }

    template <class Sample>
    void processBlock() {
        if (!processing) {
            audioCall();
            return;
        }
        const auto frames = data.ConsumeIntegralInRange<std::uint32_t>(0, largest);
        std::vector<Sample> inL(frames), inR(frames), outL(frames), outR(frames);
        trusted = fuzz::fillSignal(data, inL.data(), inR.data(), frames) && trusted;
        const bool inPlace = data.ConsumeBool();
        Sample* ins[2] = {inL.data(), inR.data()};
        Sample* outs[2] = {inPlace ? inL.data() : outL.data(), inPlace ? inR.data() : outR.data()};
        clap_audio_buffer_t input{}, output{};
        input.channel_count = output.channel_count = 2;
        if constexpr (sizeof(Sample) == sizeof(float)) {
            input.data32 = ins;
            output.data32 = outs;
        } else {
            input.data64 = ins;
            output.data64 = outs;
        }
        EventList events;
        fillEvents(events);
        clap_process_t block{};
        block.steady_time = -1;
        block.frames_count = frames;
        block.audio_inputs = &input;
        block.audio_outputs = &output;
        block.audio_inputs_count = block.audio_outputs_count = 1;
        block.in_events = events.list();
        block.out_events = refusingOutputEvents();
        const AudioThreadScope audio;
        if (plugin->process(plugin, &block) == CLAP_PROCESS_ERROR && frames > 0) fail("a stereo block was refused");
        if (trusted) fuzz::requireFinite(outs[0], outs[1], frames, "clap block");
    }

    void flush() {
        EventList events;
        fillEvents(events);
        if (active) {
            if (processing) return;  // never beside process; the audio thread owns it then
            const AudioThreadScope audio;
            params->flush(plugin, events.list(), refusingOutputEvents());
        } else {
            params->flush(plugin, events.list(), refusingOutputEvents());
        }
    }

    void loadState() {
        std::vector<unsigned char> bytes;
        if (data.ConsumeBool() && !saved.empty()) bytes = saved;
        else bytes = data.ConsumeBytes<unsigned char>(data.ConsumeIntegralInRange<std::size_t>(0, 64));
        const auto perCall = data.ConsumeIntegralInRange<std::size_t>(1, 32);
        const auto failAfter = data.ConsumeBool() ? SIZE_MAX : data.ConsumeIntegralInRange<std::size_t>(0, 64);
        InputStream stream(bytes, perCall, failAfter);
        const bool loaded = state->load(plugin, stream.stream());
        if (bytes == saved && failAfter == SIZE_MAX && !saved.empty()) {
            if (!loaded) fail("a saved state does not load again");
            if (values() != savedValues) fail("a saved state loads again to other values");
        }
        checkValues();
    }

    void saveState() {
        const auto perCall = data.ConsumeIntegralInRange<std::size_t>(1, 32);
        const auto failAfter = data.ConsumeBool() ? SIZE_MAX : data.ConsumeIntegralInRange<std::size_t>(0, 64);
        OutputStream stream(perCall, failAfter);
        const bool written = state->save(plugin, stream.stream());
        if (failAfter == SIZE_MAX && !written) fail("save fails on a stream that takes everything");
        if (written && failAfter == SIZE_MAX) {
            saved = stream.bytes;
            savedValues = values();
        }
    }

    std::vector<double> values() const {
        std::vector<double> now;
        for (clap_id id = 0; id < 3; ++id) {
            double value = -1.0;
            if (!params->get_value(plugin, id, &value)) fail("get_value refuses a parameter there is");
            now.push_back(value);
        }
        return now;
    }

    void checkValues() {
        const std::vector<double> now = values();
        for (std::size_t i = 0; i < now.size(); ++i)
            if (!(now[i] >= 0.0 && now[i] <= maxima[i])) fail("a value read back lies outside its range");
        double other = 0.0;
        if (params->get_value(plugin, data.ConsumeIntegralInRange<clap_id>(3, 1u << 31), &other))
            fail("get_value answers for a parameter there is not");
    }

    FuzzedDataProvider& data;
    TestHost host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    bool active = false, processing = false, trusted = true;
    std::uint32_t largest = 0;
    std::vector<unsigned char> saved;
    std::vector<double> savedValues;
};

}  // namespace

// The instrumented plug-in binary is opened and its entry initialised once, before fuzzing
// starts, so that its coverage counts from the first input on.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const ClapLibrary library(GLIMMERFOLD_FUZZ_CLAP_PLUGIN);
    if (!library.entry().init(library.path().c_str())) fail("clap_entry.init failed");
    factory = static_cast<const clap_plugin_factory_t*>(library.entry().get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory) fail("no plug-in factory");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    return fuzz::runSession<Session>(bytes, size);
}
