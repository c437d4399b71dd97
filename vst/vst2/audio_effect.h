#pragma once

// The base of a VST 2.4 effect: owns the AEffect record the host holds, turns the host's
// opcodes and callbacks into virtual calls on the object, and gives every virtual the
// interface's default answer.

#include "aeffect.h"

#include <atomic>

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect() = default;

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() { return &effect; }

    // [main thread] One host opcode. effClose deletes the object.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    virtual void setSampleRate(float rate) { hostSampleRate.store(rate, std::memory_order_relaxed); }
    virtual void setBlockSize(VstInt32 size) { hostBlockSize.store(size, std::memory_order_relaxed); }

    // [audio thread] The deprecated accumulating form leaves the outputs as they are.
    virtual void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*sampleFrames*/) {}
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double** /*inputs*/, double** /*outputs*/, VstInt32 /*sampleFrames*/) {}

    // [any thread]
    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    virtual float getParameter(VstInt32 /*index*/) { return 0.0f; }

    // [main thread] Programs, parameter texts and state. Text pointers are never null here.
    virtual void setProgram(VstInt32 program) { currentProgram = program; }
    virtual VstInt32 getProgram() { return currentProgram; }
    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) { name[0] = '\0'; }
    virtual void getParameterLabel(VstInt32 /*index*/, char* /*label*/) {}
    virtual void getParameterDisplay(VstInt32 /*index*/, char* /*text*/) {}
    virtual void getParameterName(VstInt32 /*index*/, char* /*text*/) {}
    virtual VstInt32 getChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
    virtual VstInt32 setChunk(void* /*data*/, VstInt32 /*byteSize*/, bool /*isPreset*/) { return 0; }

    float getSampleRate() const { return hostSampleRate.load(std::memory_order_relaxed); }
    VstInt32 getBlockSize() const { return hostBlockSize.load(std::memory_order_relaxed); }

protected:
    void setUniqueID(VstInt32 id) { effect.uniqueID = id; }
    void setNumInputs(VstInt32 count) { effect.numInputs = count; }
    void setNumOutputs(VstInt32 count) { effect.numOutputs = count; }
    void setInitialDelay(VstInt32 delay) { effect.initialDelay = delay; }
    void canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state) { setFlag(effFlagsCanDoubleReplacing, state); }
    void programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }
    void isSynth(bool state) { setFlag(effFlagsIsSynth, state); }

    audioMasterCallback host;
    AEffect effect;

private:
    void setFlag(VstInt32 flag, bool state) { effect.flags = state ? (effect.flags | flag) : (effect.flags & ~flag); }

    // The host may set these from its main thread while a block runs.
    std::atomic<float> hostSampleRate{44100.0f};
    std::atomic<VstInt32> hostBlockSize{1024};
    VstInt32 currentProgram = 0;
};

// Defined by the effect: a new instance, or null when one cannot be made (nothing is then
// left allocated). The entry point calls it once the host has answered its version query.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
