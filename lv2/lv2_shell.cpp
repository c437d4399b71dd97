// The LV2 plug-in: one engine per instance, fed the host's float buffers and control values
// through the one path to the engine, ending in finishFrameFloat.

#include "lv2/ports.h"

#include "plugin/aligned_allocation.h"
#include "plugin/engine_path.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"

#include <lv2/core/lv2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <new>

namespace glimmerfold::lv2 {
namespace {

struct Instance : plugin::AlignedAllocation<Instance> {
    plugin::EnginePath path{plugin::SelectScale::roomNumber, FloatOutputStage::finishFrameFloat};
    double sampleRate;
    std::array<const float*, 2> in{};
    std::array<float*, 2> out{};
    std::array<const float*, plugin::parameterCount> control{};
    // Nothing has run since the last reset: the engine is as fresh as a reset would make it.
    bool untouched = true;
};

// The one allocation: the engine and the port connections together, zeroed (the delay
// cells past those a reset clears included), reset and seeded.
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*) {
    auto* instance = new (std::nothrow) Instance{};
    if (instance == nullptr) return nullptr;
    instance->path.reset();
    instance->sampleRate = sampleRate;
    return instance;
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    auto& instance = *static_cast<Instance*>(handle);
    switch (port) {
    case leftIn: instance.in[0] = static_cast<const float*>(data); break;
    case rightIn: instance.in[1] = static_cast<const float*>(data); break;
    case leftOut: instance.out[0] = static_cast<float*>(data); break;
    case rightOut: instance.out[1] = static_cast<float*>(data); break;
    default:
        if (port < portCount) instance.control[port - firstControl] = static_cast<const float*>(data);
    }
}

// A host restarting processing gets a fresh engine with new dither words, as the Audio Unit
// does on Initialize. The first activation after instantiate keeps the words it drew, so a
// fresh instance has the process's first draws, as the VST 2 plug-in does.
void activate(LV2_Handle handle) {
    auto& instance = *static_cast<Instance*>(handle);
    if (instance.untouched) return;
    instance.path.reset();
    instance.untouched = true;
}

// A control value as the engine may take it; an unconnected port holds the default.
float controlValue(const Instance& instance, int index) {
    const float* port = instance.control[static_cast<std::size_t>(index)];
    return port != nullptr ? plugin::limitToRange(index, *port) : plugin::parameters[static_cast<std::size_t>(index)].defaultValue;
}

void run(LV2_Handle handle, std::uint32_t frames) {
    if (frames == 0) return;
    auto& instance = *static_cast<Instance*>(handle);
    const plugin::BlockValues values{plugin::valuesFrom([&](int index) { return controlValue(instance, index); })};
    instance.untouched = false;
    // The engine counts frames in 32 bits.
    constexpr std::uint32_t largestBlock = std::numeric_limits<std::int32_t>::max();
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(frames - done, largestBlock);
        const plugin::StereoBuffers<float> buffers{{instance.in[0] + done, instance.in[1] + done},
                                                    {instance.out[0] + done, instance.out[1] + done}};
        instance.path.run(buffers, static_cast<std::int32_t>(n), instance.sampleRate, values);
        done += n;
    }
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

const void* extensionData(const char*) { return nullptr; }

// The URI's text is a literal, so its view ends where a terminating zero follows.
static_assert(plugin::lv2Uri.data()[plugin::lv2Uri.size()] == '\0');
const LV2_Descriptor descriptor{plugin::lv2Uri.data(), instantiate, connectPort, activate, run, deactivate, cleanup, extensionData};

}  // namespace
}  // namespace glimmerfold::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &glimmerfold::lv2::descriptor : nullptr;
}
