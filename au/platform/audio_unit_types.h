/*
 * Supplies the shared vocabulary of aliases, enumerated constants, plain C structs and function
 * pointer types through one include. Calls reach a unit in one of two shapes declared here: a
 * ComponentRoutine gets a single record of packed arguments plus a storage handle, while an
 * AudioComponentPlugInInterface gives out one function per selector. Audio travels as an
 * AudioBufferList, described by an AudioStreamBasicDescription and placed in time by an
 * AudioTimeStamp. The numbers and the member order form a binary contract with hosts, so neither
 * may change.
 */
#pragma once

// The Audio Unit types, constants and status codes the unit and its base classes use.
// On macOS they come from the system headers; elsewhere we declare the same names
// with the same values and layouts, so the same source builds and is tested on Linux.

#if defined(__APPLE__)

#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>
#include <CoreServices/CoreServices.h>

#else

#include "core_foundation.h"

#include <cstdint>

using OSStatus = std::int32_t;
using OSErr = std::int16_t;
using OSType = std::uint32_t;
using UInt8 = std::uint8_t;
using SInt16 = std::int16_t;
using UInt16 = std::uint16_t;
using SInt32 = std::int32_t;
using UInt32 = std::uint32_t;
using UInt64 = std::uint64_t;
using Float32 = float;
using Float64 = double;
using Boolean = unsigned char;

using AudioUnitPropertyID = UInt32;
using AudioUnitScope = UInt32;
using AudioUnitElement = UInt32;
using AudioUnitParameterID = UInt32;
using AudioUnitParameterValue = Float32;
using AudioUnitParameterUnit = UInt32;
using AudioUnitParameterOptions = UInt32;
using AudioUnitRenderActionFlags = UInt32;
using AudioFormatID = UInt32;
using AudioFormatFlags = UInt32;
using AUParameterEventType = UInt32;

// Grouped as the system's headers group them: a conditional that mixes two of these
// groups mixes two unnamed enumerations, which C++20 deprecates, here as on macOS.
enum : OSStatus { noErr = 0 };
// Returned for a null argument, such as a missing parameter record or a null description pointer.
enum : OSStatus { paramErr = -50 };
// Also the status that statusFromCurrentException gives for std::bad_alloc.
enum : OSStatus { memFullErr = -108 };
enum : OSStatus {
    // The value exceeds the signed 32-bit maximum, so it needs the cast: 0x80008001 becomes
    // -2147450879. Without it the initialiser would be a narrowing conversion and would not
    // compile.
    badComponentInstance = static_cast<OSStatus>(0x80008001u),
    badComponentSelector = static_cast<OSStatus>(0x80008002u),
};
enum : OSStatus {
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    kAudioUnitErr_NoConnection = -10876,
    kAudioUnitErr_FailedInitialization = -10875,
    kAudioUnitErr_TooManyFramesToProcess = -10874,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_PropertyNotWritable = -10865,
    kAudioUnitErr_CannotDoInCurrentContext = -10863,
    kAudioUnitErr_InvalidPropertyValue = -10851,
    kAudioUnitErr_PropertyNotInUse = -10850,
    kAudioUnitErr_Initialized = -10849,
    kAudioUnitErr_InvalidParameterValue = -66743,
};

// The fixed underlying type keeps each constant 32 bits wide, like the alias used in signatures.
// SaveState writes the global value as the first word of its data.
enum : AudioUnitScope {
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
};

// The gaps in the numbering matter: a host sends the bare number, so a new entry takes the
// system's value and not the next free one.
enum : AudioUnitPropertyID {
    kAudioUnitProperty_ClassInfo = 0,
    kAudioUnitProperty_MakeConnection = 1,
    kAudioUnitProperty_SampleRate = 2,
    kAudioUnitProperty_ParameterList = 3,
    kAudioUnitProperty_ParameterInfo = 4,
    kAudioUnitProperty_StreamFormat = 8,
    kAudioUnitProperty_ElementCount = 11,
    kAudioUnitProperty_Latency = 12,
    kAudioUnitProperty_SupportedNumChannels = 13,
    kAudioUnitProperty_MaximumFramesPerSlice = 14,
    kAudioUnitProperty_ParameterValueStrings = 16,
    kAudioUnitProperty_TailTime = 20,
    kAudioUnitProperty_BypassEffect = 21,
    kAudioUnitProperty_LastRenderError = 22,
    kAudioUnitProperty_SetRenderCallback = 23,
    kAudioUnitProperty_HostCallbacks = 27,
    kAudioUnitProperty_InPlaceProcessing = 29,
};

// Indexed means the value picks an entry from a list, whose labels come from
// kAudioUnitProperty_ParameterValueStrings.
enum : AudioUnitParameterUnit {
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Indexed = 1,
};

// These are bits to be combined with OR. The writable flag is the top bit, which fits only because
// the underlying type is unsigned.
enum : AudioUnitParameterOptions {
    kAudioUnitParameterFlag_HasCFNameString = 0x08000000u,
    kAudioUnitParameterFlag_IsReadable = 0x40000000u,
    kAudioUnitParameterFlag_IsWritable = 0x80000000u,
};

// Single bits that can be set together. The pre and post bits tell a render notification on which
// side of the render it is being called.
enum : AudioUnitRenderActionFlags {
    kAudioUnitRenderAction_PreRender = 1u << 2,
    kAudioUnitRenderAction_PostRender = 1u << 3,
    kAudioUnitRenderAction_OutputIsSilence = 1u << 4,
    kAudioUnitRenderAction_PostRenderError = 1u << 8,
};

enum : AudioFormatID { kAudioFormatLinearPCM = 0x6C70636D };  // 'lpcm'

// Packed, non-interleaved float has bits 0, 3 and 5 set: 1 + 8 + 32 = 41. With the big-endian bit
// clear, samples are little-endian.
enum : AudioFormatFlags {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
};

// mSampleTime of a time stamp may be relied on only when this bit is set in its mFlags.
enum : UInt32 { kAudioTimeStampSampleTimeValid = 1u << 0 };

enum : AUParameterEventType {
    kParameterEvent_Immediate = 1,
    kParameterEvent_Ramped = 2,
};

// Component Manager and audio component selectors, as the system numbers them.
enum : SInt16 {
    // Negative selectors manage the component itself and positive ones are audio unit calls.
    // ComponentEntryPoint handles the open selector apart from the rest, because no unit object
    // exists before it.
    kComponentOpenSelect = -1,
    kComponentCloseSelect = -2,
    kComponentCanDoSelect = -3,
    kComponentVersionSelect = -4,
    kAudioUnitInitializeSelect = 1,
    kAudioUnitUninitializeSelect = 2,
    kAudioUnitGetPropertyInfoSelect = 3,
    kAudioUnitGetPropertySelect = 4,
    kAudioUnitSetPropertySelect = 5,
    kAudioUnitGetParameterSelect = 6,
    kAudioUnitSetParameterSelect = 7,
    kAudioUnitResetSelect = 9,
    kAudioUnitAddPropertyListenerSelect = 10,
    kAudioUnitRemovePropertyListenerSelect = 11,
    kAudioUnitRenderSelect = 14,
    kAudioUnitAddRenderNotifySelect = 15,
    kAudioUnitRemoveRenderNotifySelect = 16,
    kAudioUnitScheduleParametersSelect = 17,
    kAudioUnitRemovePropertyListenerWithUserDataSelect = 18,
};

// One 8-byte rate and eight 4-byte fields make 40 bytes with no hidden padding, as asserted at the
// end.
struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    // For non-interleaved PCM this counts one channel only, so 32-bit float stereo has 4 here and
    // not 8.
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};

// mNumberChannels counts the channels interleaved within this one buffer, so it is 1 in a
// non-interleaved list. mDataByteSize is in bytes: 512 float frames of one channel are 2048.
struct AudioBuffer {
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    void* mData;
};

// Variable length: mNumberBuffers entries follow in one allocation.
struct AudioBufferList {
    UInt32 mNumberBuffers;
    // sizeof covers one entry only, so longer lists take their size from bufferListBytes. With
    // 64-bit pointers, two buffers need 8 + 2 * 16 = 40 bytes.
    AudioBuffer mBuffers[1];
};

struct SMPTETime {
    SInt16 mSubframes;
    SInt16 mSubframeDivisor;
    UInt32 mCounter;
    UInt32 mType;
    UInt32 mFlags;
    SInt16 mHours;
    SInt16 mMinutes;
    SInt16 mSeconds;
    SInt16 mFrames;
};

// mFlags says which of the time fields hold a valid value; the others must not be read.
struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    SMPTETime mSMPTETime;
    UInt32 mFlags;
    UInt32 mReserved;
};

struct AudioUnitParameterInfo {
    char name[52];
    CFStringRef unitName;
    UInt32 clumpID;
    CFStringRef cfNameString;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    AudioUnitParameterOptions flags;
};

// Signed because negative counts act as wildcards: -1 in and -1 out stands for any count that is
// the same on both sides.
struct AUChannelInfo {
    SInt16 inChannels;
    SInt16 outChannels;
};

struct AudioUnitParameterEvent {
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID parameter;
    AUParameterEventType eventType;
    // eventType decides which member is valid: ramp for kParameterEvent_Ramped, immediate for
    // kParameterEvent_Immediate.
    union {
        struct {
            // Signed, so that a ramp can have started before the current buffer.
            SInt32 startBufferOffset;
            UInt32 durationInFrames;
            AudioUnitParameterValue startValue;
            AudioUnitParameterValue endValue;
        } ramp;
        struct {
            UInt32 bufferOffset;
            AudioUnitParameterValue value;
        } immediate;
    } eventValues;
};

using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber, UInt32 inNumberFrames,
                                      AudioBufferList* ioData);

// inputProcRefCon is handed back as the first argument of inputProc, which is how a plain function
// finds its object.
struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void* inputProcRefCon;
};

struct AudioComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};

// The instances the component manager and the audio component API hand out; one kind here.
struct ComponentInstanceRecord;
using ComponentInstance = ComponentInstanceRecord*;
using AudioComponentInstance = ComponentInstanceRecord*;
using AudioUnit = AudioComponentInstance;
// Only pointers to it are needed here; component_manager.h defines the body.
struct OpaqueAudioComponent;
using AudioComponent = OpaqueAudioComponent*;

using AudioUnitPropertyListenerProc = void (*)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                                               AudioUnitScope inScope, AudioUnitElement inElement);

// The host's tempo and transport queries; kept for the host, the reverb asks none of them.
struct HostCallbackInfo {
    void* hostUserData;
    void* beatAndTempoProc;
    void* musicalTimeLocationProc;
    void* transportStateProc;
    void* transportStateProc2;
};

// The first two fields name a unit and its output bus, the pair AudioUnitRender needs to pull
// audio; destInputNumber is the bus that receives it.
struct AudioUnitConnection {
    AudioUnit sourceAudioUnit;
    UInt32 sourceOutputNumber;
    UInt32 destInputNumber;
};

// 64-bit layout: the selector, then one pointer-sized slot per argument.
struct ComponentParameters {
    UInt8 flags;
    // Size in bytes of the argument slots alone. A render call has the instance and five
    // arguments, so 6 * 8 = 48.
    UInt8 paramSize;
    SInt16 what;
    // Fills the header to 1 + 1 + 2 + 4 = 8 bytes, so that the slots start aligned. ComponentCall
    // repeats this layout and asserts the same offset.
    UInt32 padding;
    long params[1];
};

using Handle = char**;
using ComponentRoutine = OSStatus (*)(ComponentParameters* params, Handle storage);

// What an audio component factory returns: the host opens, closes and looks up the
// unit's methods through it. Each method takes the interface pointer as its first argument.
using AudioComponentMethod = OSStatus (*)(void* self, ...);
struct AudioComponentPlugInInterface {
    OSStatus (*Open)(void* self, AudioComponentInstance instance);
    OSStatus (*Close)(void* self);
    // A null result means the selector is not supported. The returned pointer has a generic type
    // and must be cast to the method's real signature before the call.
    AudioComponentMethod (*Lookup)(SInt16 selector);
    void* reserved;
};
using AudioComponentFactoryFunction = void* (*)(const AudioComponentDescription* description);

static_assert(sizeof(AudioUnitParameterInfo::name) == 52);
static_assert(sizeof(AUChannelInfo) == 4);
static_assert(sizeof(AudioStreamBasicDescription) == 40);

#endif
