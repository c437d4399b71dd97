/*
 * Bridges the host's C function pointers to a C++ effect object. The constructor fills the AEffect
 * record with small forwarding functions and stores the object's address in it; each forwarder
 * recovers the object from the record and makes the matching virtual call. General requests go
 * through dispatcher, which unpacks the arguments for each opcode, while audio and parameter calls
 * bypass it. The record is a member of the object, so it is valid only until effClose deletes that
 * object.
 */
#include "audio_effect.h"

#include <limits>

namespace {

// The constructor stores this as an AudioEffect pointer, so the cast back from void must name that
// same type, not a derived class.
AudioEffect* objectOf(AEffect* effect) { return static_cast<AudioEffect*>(effect->object); }

VstIntPtr VST2_CALLBACK dispatchEffect(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                       void* ptr, float opt) {
    return objectOf(effect)->dispatcher(opcode, index, value, ptr, opt);
}

void VST2_CALLBACK processEffect(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames) {
    objectOf(effect)->process(inputs, outputs, sampleFrames);
}

void VST2_CALLBACK processReplacingEffect(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames) {
    objectOf(effect)->processReplacing(inputs, outputs, sampleFrames);
}

void VST2_CALLBACK processDoubleReplacingEffect(AEffect* effect, double** inputs, double** outputs,
                                                VstInt32 sampleFrames) {
    objectOf(effect)->processDoubleReplacing(inputs, outputs, sampleFrames);
}

void VST2_CALLBACK setParameterEffect(AEffect* effect, VstInt32 index, float value) {
    objectOf(effect)->setParameter(index, value);
}

float VST2_CALLBACK getParameterEffect(AEffect* effect, VstInt32 index) {
    return objectOf(effect)->getParameter(index);
}

// A size beyond what VstInt32 holds is kept at its largest value rather than wrapped.
VstInt32 byteCount(VstIntPtr value) {
    // A plain cast would turn 2^32 + 12 into 12, a believable but false size. A negative size
    // stays negative, so a minimum-size test in setChunk still refuses it.
    if (value > std::numeric_limits<VstInt32>::max()) return std::numeric_limits<VstInt32>::max();
    if (value < std::numeric_limits<VstInt32>::min()) return std::numeric_limits<VstInt32>::min();
    return static_cast<VstInt32>(value);
}

}  // namespace

// effect{} zeroes the record first, so the flags, channel counts and ID start at 0 until a derived
// constructor sets them.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : host(audioMaster), effect{} {
    effect.magic = kEffectMagic;
    effect.dispatcher = dispatchEffect;
    effect.process = processEffect;
    effect.setParameter = setParameterEffect;
    effect.getParameter = getParameterEffect;
    effect.numPrograms = numPrograms;
    effect.numParams = numParams;
    effect.object = this;
    effect.version = 1;
    effect.processReplacing = processReplacingEffect;
    effect.processDoubleReplacing = processDoubleReplacingEffect;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // A host may pass no buffer; the text and state methods may then not be reached.
    char* const text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        // The virtual destructor makes this delete the whole derived object, with its own operator
        // delete if it has one. The record goes with it, so nothing after this line may use a
        // member.
        delete this;
        return 1;
    case effSetProgram:
        // The range test runs on the full-width value before it is narrowed; with 0 programs no
        // value passes.
        if (value >= 0 && value < effect.numPrograms) setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (text) setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text) getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text) getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text) getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text) getParameterName(index, text);
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value) {
            resume();
        } else {
            suspend();
        }
        return 0;
    case effIdentify:
        return vstFourCharCode("NvEf");
    case effGetChunk:
        // Here ptr is the place where getChunk writes the address of the state, and the answer is
        // its size in bytes. A non-zero index asks for a single preset.
        return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        // Unlike the cases above, a null ptr is passed on, so an override of setChunk has to test
        // for it.
        return setChunk(ptr, byteCount(value), index != 0);
    default:
        return 0;
    }
}
