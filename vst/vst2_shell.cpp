/*
 * Connects the host's VST 2 calls to the reverb engine. Parameter writes and restored chunks go
 * into one shared set of values, and each audio block loads that set and hands it to the engine
 * path with the current sample rate, so a change made during a block is heard from a later one.
 * Saving encodes the same values into a block that the instance owns.
 */
#include "vst2_shell.h"

#include "plugin/identity.h"
#include "plugin/room_index.h"
#include "plugin/value_text.h"
#include "vst/host_text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace glimmerfold::vst2 {

using plugin::parameterCount;
using plugin::selectIndex;

namespace {

// A host's channel buffer; an empty block still does its start-of-block work, whatever
// buffers come with it, so it looks at none.
template <class Sample>
Sample* channel(Sample** buffers, int index, VstInt32 frames) {
    return frames > 0 ? buffers[index] : nullptr;
}

template <class Sample>
plugin::StereoBuffers<Sample> buffersOf(Sample** inputs, Sample** outputs, VstInt32 frames) {
    return {{channel(inputs, 0, frames), channel(inputs, 1, frames)},
            {channel(outputs, 0, frames), channel(outputs, 1, frames)}};
}

}  // namespace

Glimmerfold::Glimmerfold(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, 0, parameterCount) {
    path.reset();
    // The set is filled here and only searched afterwards, by canDo. Its insertions can run out of
    // memory, which createEffectInstance turns into a null result.
    capabilities.insert("plugAsChannelInsert");
    capabilities.insert("plugAsSend");
    capabilities.insert("x2in2out");
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(static_cast<VstInt32>(plugin::vst2UniqueId));
    canProcessReplacing(true);
    canDoubleReplacing(true);
    programsAreChunks(true);
    copyHostText(programName, "Default", kVstMaxProgNameLen);
}

// The sample rate and the values are read once, at the start of the block.
void Glimmerfold::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    // A negative count becomes an empty block: -5 gives 0 frames and null channel pointers, and
    // run is still called.
    const VstInt32 frames = std::max(sampleFrames, 0);
    path.run(buffersOf(inputs, outputs, frames), frames, getSampleRate(), {values()});
}

// Uses the same path object as the float version; only the sample type of the buffers differs.
void Glimmerfold::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {
    const VstInt32 frames = std::max(sampleFrames, 0);
    path.run(buffersOf(inputs, outputs, frames), frames, getSampleRate(), {values()});
}

plugin::ParameterValues Glimmerfold::values() const { return shared.loadAll(); }

void Glimmerfold::setParameter(VstInt32 index, float value) {
    if (plugin::isParameter(index)) shared.store(index, value);
}

float Glimmerfold::getParameter(VstInt32 index) { return plugin::isParameter(index) ? shared.load(index) : 0.0f; }

void Glimmerfold::setProgramName(char* name) {
    // The host's name may lack a terminator within the limit, so strnlen stops the search at
    // kVstMaxProgNameLen characters.
    copyHostText(programName, std::string_view(name, strnlen(name, kVstMaxProgNameLen)), kVstMaxProgNameLen);
}

void Glimmerfold::getProgramName(char* name) {
    copyHostText(name, std::string_view(programName), kVstMaxProgNameLen);
}

void Glimmerfold::getParameterLabel(VstInt32 index, char* label) {
    // An index that is no parameter leaves the host's buffer as it was, as in the display and name
    // queries below.
    if (plugin::isParameter(index)) copyHostText(label, "", kVstMaxParamStrLen);
}

void Glimmerfold::getParameterDisplay(VstInt32 index, char* text) {
    if (!plugin::isParameter(index)) return;
    const float value = shared.load(index);
    // The select value is held as 0..1 like the others, so it is turned into a room index before
    // it is shown; the other parameters show the held number itself.
    const std::string shown = index == selectIndex ? plugin::roomIndexText(plugin::roomIndexFromSelect(value))
                                                   : plugin::fixedWidthText(value);
    copyHostText(text, shown, kVstMaxParamStrLen);
}

void Glimmerfold::getParameterName(VstInt32 index, char* text) {
    if (plugin::isParameter(index)) copyHostText(text, plugin::parameters[static_cast<std::size_t>(index)].name, kVstMaxParamStrLen);
}

VstInt32 Glimmerfold::getChunk(void** data, bool /*isPreset*/) {
    // The host reads the block after this call has returned, so it must outlive the call: the
    // instance keeps it and the next getChunk overwrites it. The nothrow form turns a failed
    // allocation into a size of 0 instead of an exception.
    if (!stateBlock) stateBlock.reset(new (std::nothrow) std::array<unsigned char, plugin::vst2ChunkSize>);
    if (!stateBlock) {
        *data = nullptr;
        return 0;
    }
    *stateBlock = plugin::encodeVst2Chunk(values());
    *data = stateBlock->data();
    return static_cast<VstInt32>(stateBlock->size());
}

VstInt32 Glimmerfold::setChunk(void* data, VstInt32 byteSize, bool /*isPreset*/) {
    // A block too short for three values is no state of ours: nothing changes.
    if (!data || byteSize <= 0) return 0;
    const auto restored = plugin::decodeVst2Chunk(
        std::span<const unsigned char>(static_cast<const unsigned char*>(data), static_cast<std::size_t>(byteSize)));
    if (!restored) return 0;
    // Stored only once the whole chunk has been decoded, so a rejected one cannot leave a mix of
    // old and new values. The answer is 0 in both cases.
    shared.storeAll(*restored);
    return 0;
}

bool Glimmerfold::getEffectName(char* name) {
    copyHostText(name, plugin::effectName, kVstMaxEffectNameLen);
    return true;
}

bool Glimmerfold::getVendorString(char* text) {
    copyHostText(text, plugin::vendorName, kVstMaxVendorStrLen);
    return true;
}

bool Glimmerfold::getProductString(char* text) {
    copyHostText(text, plugin::productName, kVstMaxProductStrLen);
    return true;
}

VstInt32 Glimmerfold::getVendorVersion() { return plugin::vst2VendorVersion; }

VstInt32 Glimmerfold::canDo(char* text) {
    if (!text) return -1;
    // The set's std::less<> compares its strings with the view directly, so no temporary
    // std::string is built. An unlisted text is a firm no, -1, where the base class answers 0;
    // "receiveVstMidiEvent" is one of these.
    return capabilities.find(std::string_view(text)) != capabilities.end() ? 1 : -1;
}

VstPlugCategory Glimmerfold::getPlugCategory() { return kPlugCategEffect; }

}  // namespace glimmerfold::vst2

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    try {
        return new glimmerfold::vst2::Glimmerfold(audioMaster);
    } catch (const std::bad_alloc&) {
        return nullptr;  // the new-expression has already released the storage
    }
}
