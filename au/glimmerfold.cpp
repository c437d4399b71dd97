/*
 * Joins the Audio Unit layer to a reverb engine held as a member, calling the engine's free
 * functions directly. A local table describes the parameters and feeds both the defaults set in
 * the constructor and the descriptions hosts ask for. Initialize and Reset clear the engine, and
 * each render call passes it the channel pointers, frame count, sample rate and the parameter
 * values of that moment.
 */
#include "au/glimmerfold.h"

#include "au/registration.h"
#include "au/tail_time.h"
#include "engine/process_block.h"
#include "engine/room_index.h"

namespace glimmerfold::au {

namespace {

const CFStringRef kParameterAName = CFSTR("Select");
const CFStringRef kParameterBName = CFSTR("Reso");
const CFStringRef kParameterCName = CFSTR("Depth");

// One row of the table below: what a host is told about a parameter, with its range and starting
// value.
struct ParameterDescription {
    CFStringRef name;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue, maxValue, defaultValue;
};

// The ID is not checked here, so callers must keep it below parameterCount; the rows stand in ID
// order.
const ParameterDescription& description(AudioUnitParameterID id) {
    static const ParameterDescription descriptions[parameterCount] = {
        {kParameterAName, kAudioUnitParameterUnit_Indexed, 0.0f, 16.0f, 0.0f},  // one index per room
        {kParameterBName, kAudioUnitParameterUnit_Generic, 0.0f, 1.0f, 0.5f},
        {kParameterCName, kAudioUnitParameterUnit_Generic, 0.0f, 1.0f, 0.5f},
    };
    return descriptions[id];
}

constexpr AudioUnitParameterOptions readWrite = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;

}  // namespace

Glimmerfold::Glimmerfold(AudioComponentInstance component) : AUEffectBase(component, true) {
    // The parameter storage belongs to the global element, so the elements have to exist before it
    // is sized and filled.
    CreateElements();
    Globals()->UseIndexedParameters(parameterCount);
    for (AudioUnitParameterID id = 0; id < parameterCount; ++id) SetParameter(id, description(id).defaultValue);
}

Glimmerfold::~Glimmerfold() = default;

OSStatus Glimmerfold::Version() { return static_cast<OSStatus>(componentVersion); }

OSStatus Glimmerfold::Initialize() {
    // A nonzero status is a failure and is returned before the engine is touched.
    if (const OSStatus status = AUEffectBase::Initialize()) return status;
    Reset(kAudioUnitScope_Global, 0);
    return noErr;
}

OSStatus Glimmerfold::Reset(AudioUnitScope, AudioUnitElement) {
    reset(engine);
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

// Comes out as zero seconds of delay: at 48000 Hz it is 1/48000 times 0.0.
Float64 Glimmerfold::GetLatency() { return (1.0 / GetSampleRate()) * 0.0; }

Float64 Glimmerfold::GetTailTime() {
    // The reverb rings on after its input ends; a host that stops at once would cut it off.
    const double sampleRate = GetSampleRate();
    // Ticks times samples per tick gives the tail in samples, and dividing by the rate gives
    // seconds. If there were 100 ticks of 441 samples at 44100 Hz, the result would be 1 second.
    return (1.0 / sampleRate) * (double(tailTicks) * samplesPerTick(sampleRate));
}

bool Glimmerfold::SupportsTail() { return true; }

UInt32 Glimmerfold::SupportedNumChannels(const AUChannelInfo** outInfo) {
    static const AUChannelInfo channels[1] = {{2, 2}};
    // A null pointer asks for the count alone, as the base class does when it sizes the property.
    if (outInfo) *outInfo = channels;
    return 1;
}

OSStatus Glimmerfold::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info) {
    info.flags = readWrite;
    // Only the global scope has parameters, and the bound also protects the table lookup that
    // follows.
    if (scope != kAudioUnitScope_Global || id >= parameterCount) return kAudioUnitErr_InvalidParameter;
    const ParameterDescription& parameter = description(id);
    info.cfNameString = parameter.name;
    info.flags = readWrite | kAudioUnitParameterFlag_HasCFNameString;
    CFStringGetCString(parameter.name, info.name, sizeof info.name, kCFStringEncodingUTF8);
    info.unit = parameter.unit;
    info.minValue = parameter.minValue;
    info.maxValue = parameter.maxValue;
    info.defaultValue = parameter.defaultValue;
    return noErr;
}

OSStatus Glimmerfold::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
    // No list of value names is offered, so the base class reports that property as invalid, even
    // for the indexed room parameter.
    return kAudioUnitErr_InvalidProperty;
}

OSStatus Glimmerfold::ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& inBuffer,
                                         AudioBufferList& outBuffer, UInt32 inFramesToProcess) {
    const AudioBuffer* in = inBuffer.mBuffers;
    AudioBuffer* out = outBuffer.mBuffers;
    const double sampleRate = GetSampleRate();
    // The layer stores every parameter as a float, while the engine takes the room as an integer
    // index.
    const std::int32_t roomIndex = truncateToInt32(GetParameter(selectId));
    const float reso = GetParameter(resoId);
    const float depth = GetParameter(depthId);
    processBlock(engine, static_cast<const float*>(in[0].mData), static_cast<const float*>(in[1].mData),
                 static_cast<float*>(out[0].mData), static_cast<float*>(out[1].mData),
                 static_cast<std::int32_t>(inFramesToProcess), sampleRate, roomIndex, reso, depth,
                 FloatOutputStage::finishFrameFloatExtended);
    return noErr;
}

}  // namespace glimmerfold::au
