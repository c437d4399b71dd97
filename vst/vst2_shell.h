#pragma once

// The VST 2 effect: three parameters, one program name, a 12-byte state chunk, and the
// reverb engine inline, so that the whole instance is a single allocation.

#include "plugin/aligned_allocation.h"
#include "plugin/engine_path.h"
#include "plugin/parameters.h"
#include "plugin/shared_values.h"
#include "plugin/state.h"
#include "vst/vst2/audio_effect_x.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace glimmerfold::vst2 {

class Glimmerfold final : public AudioEffectX, public plugin::AlignedAllocation<Glimmerfold> {
public:
    explicit Glimmerfold(audioMasterCallback audioMaster);
    ~Glimmerfold() override = default;

    // [audio thread]
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) override;

    // [any thread]
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;

    // [main thread]
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    VstPlugCategory getPlugCategory() override;

private:
    plugin::ParameterValues values() const;

    char programName[kVstMaxProgNameLen + 1];
    std::set<std::string, std::less<>> capabilities;
    plugin::SharedValues shared{plugin::normalisedDefaults()};  // as the host sets them, 0..1
    plugin::EnginePath path{plugin::SelectScale::normalised, FloatOutputStage::finishFrameFloat};
    std::unique_ptr<std::array<unsigned char, plugin::vst2ChunkSize>> stateBlock;  // from the first getChunk on
};

}  // namespace glimmerfold::vst2
