/*
 * Fixes the binary contract between the effect and a VST 3 host, in which the order of the virtual
 * functions and the layout of the structs must stay as they are. The host configures the
 * component's buses and the processing setup, then passes one ProcessData per block, with
 * parameter changes inside it as queues of timed points. The edit controller describes the same
 * parameters by ParamID and reports the user's edits through IComponentHandler. The static_asserts
 * stop the build if a struct's checked offsets or size shift.
 */
#pragma once

// Our own declarations of the VST 3 audio interfaces an effect without an editor needs:
// the component and its buses, the audio processor and its process data, the edit
// controller and its parameters, and the host's interfaces the effect calls.

#include "vst3/abi/base.h"

namespace glimmerfold::vst3 {

using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using KnobMode = int32;
using SpeakerArrangement = uint64;
using TSamples = int64;

// These enumerations only name values. The structs and methods carry them as plain int32, so a
// host can pass a number that is not listed.
enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ComponentFlags : uint32 { kDistributable = 1, kSimpleModeSupported = 2 };

namespace SpeakerArr {
inline constexpr SpeakerArrangement kEmpty = 0;
// Each speaker is one bit, so the number of set bits is the channel count: one for kMono, two for
// kStereo. The braces make the 1 a 64-bit value before the shift, as higher speaker bits need.
inline constexpr SpeakerArrangement kMono = SpeakerArrangement{1} << 19;
inline constexpr SpeakerArrangement kStereo = 0x3;  // left, right
}  // namespace SpeakerArr

inline constexpr uint32 kNoTail = 0;
// An answer for getTailSamples, which otherwise counts samples, so a finite tail must stay below
// this value.
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFF;
// Means "no parameter", so a real parameter must not take this ID.
inline constexpr ParamID kNoParamId = 0xFFFFFFFF;
inline constexpr UnitID kRootUnitId = 0;

inline constexpr std::string_view kVstAudioEffectClass = "Audio Module Class";
inline constexpr std::string_view kVstVersionString = "VST 3.7.2";

// The structs keep each platform's packing: 8-byte members aligned to 8 on Windows (both
// widths) and on 64-bit targets, to 4 on 32-bit Linux, which is what the compilers do.
struct BusInfo {
    enum BusFlags : uint32 { kDefaultActive = 1, kIsControlVoltage = 2 };
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// Given to setupProcessing before the component is activated. maxSamplesPerBlock is the upper
// limit for numSamples in the process calls that follow.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    // One bit per channel, bit 0 for the first: 0x3 says that both channels of a stereo bus are
    // silent.
    uint64 silenceFlags;
    // The symbolicSampleSize in force decides which pointer is valid; reading the other one would
    // take floats for doubles or the reverse.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

class IParameterChanges;
class IEventList;
struct ProcessContext;  // never read: the effect needs no transport information

// numInputs and numOutputs count buses, not channels; each bus has its own channel count in
// AudioBusBuffers. A host may send a block of 0 samples just to deliver parameter changes, and the
// change and event pointers may be null.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

struct ParameterInfo {
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // 0 means continuous; otherwise there are stepCount + 1 values spread evenly over 0..1. A
    // count of 3 gives 0, 1/3, 2/3 and 1.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// Three 4-byte members and 128 two-byte characters put busType at 12 + 256 = 268; two more 4-byte
// members end the struct at 276.
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, busType) == 268);
static_assert(sizeof(RoutingInfo) == 12);
// The ID and three strings take 4 + 3 * 256 = 772 bytes, and stepCount brings the double to 776.
// That is a multiple of 8, so the layout is the same under both alignment rules.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, flags) == 788);
#if defined(_WIN32) || UINTPTR_MAX > 0xFFFFFFFFu
// Three int32 members end at 12, and 8-byte alignment moves the double on to 16. With 4-byte
// alignment, in the other branch, it stays at 12 and the struct ends at 20.
static_assert(offsetof(ProcessSetup, sampleRate) == 16 && sizeof(ProcessSetup) == 24);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 && offsetof(AudioBusBuffers, channelBuffers32) == 16 &&
              sizeof(AudioBusBuffers) == 24);
#else
static_assert(offsetof(ProcessSetup, sampleRate) == 12 && sizeof(ProcessSetup) == 20);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 4 && offsetof(AudioBusBuffers, channelBuffers32) == 12 &&
              sizeof(AudioBusBuffers) == 16);
#endif
#if UINTPTR_MAX > 0xFFFFFFFFu
// Five int32 members end at 20, padded to 24 for the first of seven 8-byte pointers: 24 + 7 * 8 =
// 80. With 4-byte pointers there is no padding: 20 + 7 * 4 = 48.
static_assert(offsetof(ProcessData, inputs) == 24 && offsetof(ProcessData, processContext) == 72 &&
              sizeof(ProcessData) == 80);
#else
static_assert(offsetof(ProcessData, inputs) == 20 && offsetof(ProcessData, processContext) == 44 &&
              sizeof(ProcessData) == 48);
#endif

class IComponent : public IPluginBase {
public:
    // Hides the iid inherited from IPluginBase, so queryInterface has to compare against the ID of
    // each interface in the chain. Being static, it takes no room in the object.
    static constexpr Uid iid = Uid::fromNumbers(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
    // Receives 16 raw bytes, not text; the host passes them to the factory to create the matching
    // controller.
    virtual tresult PLUGIN_API getControllerClassId(TUID classId) = 0;
    virtual tresult PLUGIN_API setIoMode(IoMode mode) = 0;
    virtual int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult PLUGIN_API setActive(TBool state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;
};

// Derives from FUnknown directly, not from IComponent. A class that implements both therefore
// holds two table pointers and two FUnknown bases, which must share one reference count.
class IAudioProcessor : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
    // A refused arrangement answers kResultFalse, after which the host can ask getBusArrangement
    // what the effect uses instead.
    virtual tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 PLUGIN_API getLatencySamples() = 0;
    virtual tresult PLUGIN_API setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult PLUGIN_API setProcessing(TBool state) = 0;
    // Runs on the audio thread, so an implementation must not block or allocate.
    virtual tresult PLUGIN_API process(ProcessData& data) = 0;
    virtual uint32 PLUGIN_API getTailSamples() = 0;
};

class IProcessContextRequirements : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
    // A mask of the transport fields the effect reads; 0 asks for none.
    virtual uint32 PLUGIN_API getProcessContextRequirements() = 0;
};

// The changes of one parameter within one block. Points come in order of sampleOffset, which
// counts from the start of the block, and values are normalised to 0..1.
class IParamValueQueue : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
    virtual ParamID PLUGIN_API getParameterId() = 0;
    virtual int32 PLUGIN_API getPointCount() = 0;
    virtual tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
    virtual int32 PLUGIN_API getParameterCount() = 0;
    // The queue belongs to the host and is valid only during the process call that delivered it.
    virtual IParamValueQueue* PLUGIN_API getParameterData(int32 index) = 0;
    virtual IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) = 0;
};

// A user's edit is beginEdit, any number of performEdit calls, then endEdit, all with the same ID,
// so that the host can record it as one gesture.
class IComponentHandler : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
    virtual tresult PLUGIN_API beginEdit(ParamID id) = 0;
    virtual tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult PLUGIN_API endEdit(ParamID id) = 0;
    virtual tresult PLUGIN_API restartComponent(int32 flags) = 0;
};

// The declaration is enough because createView only returns a pointer, so this header does not
// need the editor interfaces.
class IPlugView;  // vst3/abi/gui.h

class IEditController : public IPluginBase {
public:
    static constexpr Uid iid = Uid::fromNumbers(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
    // Takes the component's saved state, so that the controller shows the values the processor
    // holds; setState and getState below carry the controller's own data.
    virtual tresult PLUGIN_API setComponentState(IBStream* state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;
    virtual int32 PLUGIN_API getParameterCount() = 0;
    virtual tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // The array parameter is really a pointer, so the compiler does not check its size: the text
    // must fit in 128 characters with its terminator.
    virtual tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue PLUGIN_API getParamNormalized(ParamID id) = 0;
    virtual tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) = 0;
    // The returned view carries one reference that the caller must release; null means there is no
    // such view.
    virtual IPlugView* PLUGIN_API createView(FIDString name) = 0;
};

class IHostApplication : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
    virtual tresult PLUGIN_API getName(String128 name) = 0;
    virtual tresult PLUGIN_API createInstance(TUID cid, TUID interfaceId, void** obj) = 0;
};

// Known to hosts; the effect refuses them.
inline constexpr Uid iidIEditController2 = Uid::fromNumbers(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
inline constexpr Uid iidIConnectionPoint = Uid::fromNumbers(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Uid iidIAudioPresentationLatency = Uid::fromNumbers(0x309ECE78, 0xEB7D4FAE, 0x8B2225D9, 0x09FD08B6);
inline constexpr Uid iidIUnitInfo = Uid::fromNumbers(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr Uid iidIMidiMapping = Uid::fromNumbers(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

}  // namespace glimmerfold::vst3
