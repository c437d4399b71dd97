// The LV2 plug-in driven through lv2_descriptor as a host drives it: instances made at any
// sample rate, activated and deactivated in any order, their ports connected and connected
// again to buffers in place or apart, control ports left unconnected or holding any float
// (NaN, infinities, subnormals, values far outside their ranges), and run() over 0 to 1100
// frames at a time. The check: audio stays finite for moderate input, whatever the controls
// hold, since the plug-in takes every control value into its range.

#include "fuzz_session.h"
#include "fuzz_signal.h"

#include <lv2/core/lv2.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const LV2_Descriptor* descriptor = nullptr;

[[noreturn]] void fail(const char* what) { fuzz::failCheck("lv2 fuzzer", what); }

constexpr std::uint32_t controlCount = 3;
constexpr std::uint32_t firstControl = 4;
constexpr std::uint32_t largest = 1100;

class Session {
public:
    explicit Session(FuzzedDataProvider& source) : data(source) {}
    ~Session() { close(); }

    void step() {
        if (!instance) {
            open();
            return;
        }
        switch (data.ConsumeIntegralInRange(0, 7)) {
        case 0: active ? deactivate() : activate(); break;
        case 1: connect(); break;
        case 2: setControls(); break;
        case 3: setControls(); break;
        default:
            if (data.ConsumeIntegralInRange(0, 15) == 0) close();
            else run();
            break;
        }
    }

private:
    void open() {
        const double rate = fuzz::consumeSampleRate(data);
        instance = descriptor->instantiate(descriptor, rate, "", nullptr);
        if (!instance) return;  // refusing a rate is the plug-in's right; the next step tries again
        active = false;
        connect();
    }

    void close() {
        if (!instance) return;
        if (active) deactivate();
        descriptor->cleanup(instance);
        instance = nullptr;
    }

    void activate() {
        descriptor->activate(instance);
        active = true;
    }

    void deactivate() {
        descriptor->deactivate(instance);
        active = false;
    }

    // The audio ports always (run needs them), in place or apart; each control port to its
    // value or, now and then, left as it was or unconnected.
    void connect() {
        inPlace = data.ConsumeBool();
        descriptor->connect_port(instance, 0, inL.data());
        descriptor->connect_port(instance, 1, inR.data());
        descriptor->connect_port(instance, 2, inPlace ? inL.data() : outL.data());
        descriptor->connect_port(instance, 3, inPlace ? inR.data() : outR.data());
        for (std::uint32_t c = 0; c < controlCount; ++c) {
            const int choice = data.ConsumeIntegralInRange(0, 5);
            if (choice == 0) continue;
            descriptor->connect_port(instance, firstControl + c, choice == 1 ? nullptr : &controls[c]);
        }
        if (data.ConsumeIntegralInRange(0, 7) == 0)  // a port index the plug-in does not have
            descriptor->connect_port(instance, data.ConsumeIntegralInRange<std::uint32_t>(7, 1000), &controls[0]);
    }

    void setControls() {
        for (float& control : controls) {
            if (data.ConsumeBool()) continue;
            control = data.ConsumeBool() ? data.ConsumeFloatingPointInRange(-1.0f, 17.0f) : fuzz::consumeParameter(data);
        }
    }

    void run() {
        if (!active && data.ConsumeBool()) activate();  // a host runs activated instances
        if (!active) return;
        const auto frames = data.ConsumeIntegralInRange<std::uint32_t>(0, largest);
        trusted = fuzz::fillSignal(data, inL.data(), inR.data(), frames) && trusted;
        descriptor->run(instance, frames);
        const float* left = inPlace ? inL.data() : outL.data();
        const float* right = inPlace ? inR.data() : outR.data();
        if (trusted) fuzz::requireFinite(left, right, frames, "lv2 run");
    }

    FuzzedDataProvider& data;
    LV2_Handle instance = nullptr;
    bool active = false, inPlace = false, trusted = true;
    std::array<float, controlCount> controls{0.0f, 0.5f, 0.5f};
    std::vector<float> inL = std::vector<float>(largest), inR = inL, outL = inL, outR = inL;
};

}  // namespace

// The instrumented plug-in binary is opened once, before fuzzing starts, so that its
// coverage counts from the first input on.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    void* library = dlopen(GLIMMERFOLD_FUZZ_LV2_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!library) fail(dlerror());
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    if (!entry) fail("no lv2_descriptor");
    descriptor = entry(0);
    if (!descriptor || entry(1) != nullptr) fail("the library describes other than one plug-in");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    return fuzz::runSession<Session>(bytes, size);
}
