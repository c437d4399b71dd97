/*
 * Puts a stereo reverb behind the virtual calls of the Audio Unit layer. The constructor builds
 * the elements and fills the global parameter storage with defaults, so values can be read before
 * the unit is initialized. Every render call then reads the current parameters and sample rate and
 * passes them, with the raw channel pointers, to the engine path, whose state lasts from call to
 * call until a reset. Property queries go through the base class.
 */
#include "au/au_shell.h"

#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "plugin/tail.h"

namespace glimmerfold::au {

namespace {

using plugin::parameters;

// The names as constant strings, which hosts must not release. A constant string needs a
// literal: the checks keep each one the parameter's own name.
const CFStringRef kParameterAName = CFSTR("Select");
const CFStringRef kParameterBName = CFSTR("Reso");
const CFStringRef kParameterCName = CFSTR("Depth");
static_assert(parameters[plugin::selectIndex].name == "Select" && parameters[plugin::resoIndex].name == "Reso" &&
              parameters[plugin::depthIndex].name == "Depth");
// The order must follow the parameter indices: GetParameterInfo uses one ID to index both this
// array and the parameter table.
const CFStringRef parameterNames[parameterCount] = {kParameterAName, kParameterBName, kParameterCName};

// Select steps through the rooms; the others are plain values.
AudioUnitParameterUnit unitOf(const plugin::ParameterInfo& parameter) {
    // A step count of 0 marks a continuous parameter; anything above it is shown as an indexed
    // choice.
    return parameter.stepCount > 0 ? kAudioUnitParameterUnit_Indexed : kAudioUnitParameterUnit_Generic;
}

constexpr AudioUnitParameterOptions readWrite = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;

}  // namespace

Glimmerfold::Glimmerfold(AudioComponentInstance component) : AUEffectBase(component, true) {
    // Must come first, because the next two lines store into the global element. The later call
    // from PostConstructor then finds the elements made and does nothing.
    CreateElements();
    Globals()->UseIndexedParameters(parameterCount);
    for (AudioUnitParameterID id = 0; id < parameterCount; ++id) SetParameter(id, parameters[id].defaultValue);
}

Glimmerfold::~Glimmerfold() = default;

OSStatus Glimmerfold::Version() { return static_cast<OSStatus>(plugin::auVersion); }

OSStatus Glimmerfold::Initialize() {
    if (const OSStatus status = AUEffectBase::Initialize()) return status;
    Reset(kAudioUnitScope_Global, 0);
    return noErr;
}

OSStatus Glimmerfold::Reset(AudioUnitScope, AudioUnitElement) {
    // Scope and element are ignored, as the reverb has one state for the whole unit.
    path.reset();
    return noErr;
}

OSStatus Glimmerfold::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                      UInt32& outDataSize, bool& outWritable) {
    return AUEffectBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus Glimmerfold::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                  void* outData) {
    return AUEffectBase::GetProperty(id, scope, element, outData);
}

Float64 Glimmerfold::GetLatency() { return (1.0 / GetSampleRate()) * 0.0; }

Float64 Glimmerfold::GetTailTime() {
    // The reverb rings on after its input ends; a host that stops at once would cut it off.
    return plugin::tailSeconds(GetSampleRate());
}

// Without this the base class would refuse the tail time property and GetTailTime would not be
// asked.
bool Glimmerfold::SupportsTail() { return true; }

UInt32 Glimmerfold::SupportedNumChannels(const AUChannelInfo** outInfo) {
    // The one layout is stereo in, stereo out. It is static because the caller keeps the pointer
    // after the call returns.
    static const AUChannelInfo channels[1] = {{2, 2}};
    if (outInfo) *outInfo = channels;
    return 1;
}

OSStatus Glimmerfold::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info) {
    // Written before the check on purpose: a failed description still reaches the host with these
    // flags.
    info.flags = readWrite;
    if (scope != kAudioUnitScope_Global || id >= parameterCount) return kAudioUnitErr_InvalidParameter;
    const plugin::ParameterInfo& parameter = parameters[id];
    info.cfNameString = parameterNames[id];
    info.flags = readWrite | kAudioUnitParameterFlag_HasCFNameString;
    CFStringGetCString(info.cfNameString, info.name, sizeof info.name, kCFStringEncodingUTF8);
    info.unit = unitOf(parameter);
    info.minValue = parameter.minimum;
    info.maxValue = parameter.maximum;
    info.defaultValue = parameter.defaultValue;
    return noErr;
}

OSStatus Glimmerfold::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus Glimmerfold::ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& inBuffer,
                                         AudioBufferList& outBuffer, UInt32 inFramesToProcess) {
    const AudioBuffer* in = inBuffer.mBuffers;
    AudioBuffer* out = outBuffer.mBuffers;
    // Takes one channel per buffer and reads two from each list, which relies on the 2 in, 2 out
    // layout.
    const plugin::StereoBuffers<float> buffers{
        {static_cast<const float*>(in[0].mData), static_cast<const float*>(in[1].mData)},
        {static_cast<float*>(out[0].mData), static_cast<float*>(out[1].mData)}};
    // Parameters are read once per call, so they hold still for all of its frames.
    path.run(buffers, static_cast<std::int32_t>(inFramesToProcess), GetSampleRate(),
             {plugin::valuesFrom([this](int index) { return GetParameter(static_cast<AudioUnitParameterID>(index)); })});
    return noErr;
}

}  // namespace glimmerfold::au
