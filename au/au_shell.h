#pragma once

// The Audio Unit: the reverb engine inline in an effect of our Audio Unit layer. The three
// parameters live in the layer's global-scope storage; the path to the engine is the only member.

#include "au/platform/au_effect_base.h"
#include "plugin/aligned_allocation.h"
#include "plugin/engine_path.h"
#include "plugin/parameters.h"

namespace glimmerfold::au {

enum ParameterId : AudioUnitParameterID {
    selectId = plugin::selectIndex,
    resoId = plugin::resoIndex,
    depthId = plugin::depthIndex,
    parameterCount = plugin::parameterCount
};

class Glimmerfold final : public AUEffectBase, public plugin::AlignedAllocation<Glimmerfold> {
public:
    // [main thread, under the open mutex] Leaves the engine alone: Initialize resets it.
    explicit Glimmerfold(AudioComponentInstance component);
    ~Glimmerfold() override;

    // [main thread]
    OSStatus Version() override;
    OSStatus Initialize() override;
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, bool& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override;
    Float64 GetLatency() override;
    Float64 GetTailTime() override;
    bool SupportsTail() override;
    UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override;

    // [any thread]
    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info) override;
    OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id, CFArrayRef* outStrings) override;

    // [audio thread]
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags, const AudioBufferList& inBuffer,
                                AudioBufferList& outBuffer, UInt32 inFramesToProcess) override;

private:
    plugin::EnginePath path{plugin::SelectScale::roomNumber, FloatOutputStage::finishFrameFloatExtended};
};

}  // namespace glimmerfold::au
