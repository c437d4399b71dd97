#pragma once

// What the host tests share: the binary under test, loaded once through its exports, and
// an instance made through the factory with each of the interfaces a host asks it for.

#include "host_objects.h"
#include "vst3_module.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace glimmerfold::vst3host {

// The binary named by GLIMMERFOLD_VST3_PLUGIN (a bundle or the binary in it).
inline const Vst3Module& moduleUnderTest() {
    static const Vst3Module module([] {
        const char* path = std::getenv("GLIMMERFOLD_VST3_PLUGIN");
        if (!path) throw std::runtime_error("set GLIMMERFOLD_VST3_PLUGIN to the plug-in to test");
        return bundleBinary(path);
    }());
    return module;
}

// The class ID, written out: "026682E3300791FF5118023A14318C0E" in each platform's byte order.
#if defined(_WIN32)
inline constexpr std::array<unsigned char, 16> classIdBytes{0xE3, 0x82, 0x66, 0x02, 0x07, 0x30, 0xFF, 0x91,
                                                            0x51, 0x18, 0x02, 0x3A, 0x14, 0x31, 0x8C, 0x0E};
#else
inline constexpr std::array<unsigned char, 16> classIdBytes{0x02, 0x66, 0x82, 0xE3, 0x30, 0x07, 0x91, 0xFF,
                                                            0x51, 0x18, 0x02, 0x3A, 0x14, 0x31, 0x8C, 0x0E};
#endif

inline const char* tuid(const std::array<unsigned char, 16>& bytes) { return reinterpret_cast<const char*>(bytes.data()); }

template <class Interface>
Interface* query(FUnknown* object) {
    void* found = nullptr;
    if (object->queryInterface(Interface::iid.data(), &found) != kResultOk) return nullptr;
    return static_cast<Interface*>(found);
}

// An instance as a host sets one up: created as IComponent, initialized, its processor and
// controller queried. Released (after terminate) when destroyed.
class Instance {
public:
    explicit Instance(bool initialize = true) {
        void* object = nullptr;
        if (moduleUnderTest().factory()->createInstance(tuid(classIdBytes), IComponent::iid.data(), &object) !=
                kResultOk ||
            !object)
            throw std::runtime_error("createInstance failed");
        component = static_cast<IComponent*>(object);
        processor = query<IAudioProcessor>(component);
        controller = query<IEditController>(component);
        if (!processor || !controller) throw std::runtime_error("the component lacks a processor or a controller");
        if (initialize) {
            if (component->initialize(&host) != kResultOk) throw std::runtime_error("initialize failed");
            initialized = true;
        }
    }
    ~Instance() {
        if (initialized) component->terminate();
        controller->release();
        processor->release();
        component->release();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // setupProcessing, the buses on, setActive(true), setProcessing(true).
    void start(double sampleRate, int32 sampleSize = kSample32, int32 maxBlock = 4096) {
        ProcessSetup setup{kRealtime, sampleSize, maxBlock, sampleRate};
        if (processor->setupProcessing(setup) != kResultOk) throw std::runtime_error("setupProcessing failed");
        component->activateBus(kAudio, kInput, 0, 1);
        component->activateBus(kAudio, kOutput, 0, 1);
        if (component->setActive(1) != kResultOk) throw std::runtime_error("setActive failed");
        processor->setProcessing(1);
    }

    HostApplication host;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    bool initialized = false;
};

// A UTF-16 text as ASCII, for messages and comparisons.
inline std::string ascii(const char16* units, std::size_t limit = 128) {
    std::string text;
    for (std::size_t i = 0; i < limit && units[i]; ++i) text.push_back(units[i] < 0x80 ? char(units[i]) : '?');
    return text;
}

}  // namespace glimmerfold::vst3host
