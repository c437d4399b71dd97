/*
 * Connects a stereo audio engine to a VST host: it keeps three parameters, runs blocks of samples
 * through processBlock and answers requests for names, value texts and saved state. The parameters
 * are atomics, so the host can change them while a block runs; each process call takes its values
 * through blockParameters before it enters the engine. Both sample precisions drive the same
 * engine state. The saved state is the three floats in the order select, reso, depth, and getChunk
 * and setChunk must agree on that order.
 */
#include "glimmerfold.h"

#include "engine/process_block.h"
#include "engine/room_index.h"
#include "vst/host_text.h"
#include "vst/parameter_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

namespace glimmerfold {

namespace {

constexpr std::string_view effectName = "Glimmerfold";
constexpr std::string_view vendorName = "fennelcove";
constexpr std::string_view productName = "fennelcove Glimmerfold";
constexpr VstInt32 vendorVersion = 1000;
// Indexed by parameter number in getParameterName, so the order has to match selectIndex,
// resoIndex and depthIndex.
constexpr std::array<std::string_view, parameterCount> parameterNames{"Select", "Reso", "Depth"};

static_assert(std::endian::native == std::endian::little, "the state chunk is stored in native byte order");

// Values outside 0..1 are limited to it; a value that is no number restores the default.
float chunkValue(const unsigned char* block, std::size_t offset, float fallback) {
    // Copied with memcpy, since the host's block need not be aligned for a float.
    float value = 0.0f;
    std::memcpy(&value, block + offset, sizeof value);
    // This test comes first because comparisons with NaN are false, so the two limits below would
    // let it through.
    if (std::isnan(value)) return fallback;
    if (value < 0.0f) return 0.0f;
    if (value > 1.0f) return 1.0f;
    return value;
}

// A host's channel buffer; an empty block still does its start-of-block work, whatever
// buffers come with it, so it looks at none.
template <class Sample>
Sample* channel(Sample** buffers, int index, VstInt32 frames) {
    return frames > 0 ? buffers[index] : nullptr;
}

}  // namespace

Glimmerfold::Glimmerfold(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, 0, parameterCount) {
    select.store(selectDefault, std::memory_order_relaxed);
    reso.store(resoDefault, std::memory_order_relaxed);
    depth.store(depthDefault, std::memory_order_relaxed);
    reset(engine);
    capabilities.insert("plugAsChannelInsert");
    capabilities.insert("plugAsSend");
    capabilities.insert("x2in2out");
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(vstFourCharCode("glmf"));
    canProcessReplacing(true);
    canDoubleReplacing(true);
    programsAreChunks(true);
    copyHostText(programName, "Default", kVstMaxProgNameLen);
}

void* Glimmerfold::operator new(std::size_t size) {
    // A failed allocation throws std::bad_alloc here, before the memset, and createEffectInstance
    // turns it into null.
    void* storage = ::operator new(size);
    std::memset(storage, 0, size);
    return storage;
}

void Glimmerfold::operator delete(void* storage) noexcept { ::operator delete(storage); }

// Gathers the settings for one block. The loads are separate and relaxed, so a block may pair a
// new reso with an older depth; a change made after the loads waits for the next block.
Glimmerfold::BlockParameters Glimmerfold::blockParameters() const {
    return {getSampleRate(), roomIndexFromSelect(select.load(std::memory_order_relaxed)),
            reso.load(std::memory_order_relaxed), depth.load(std::memory_order_relaxed)};
}

void Glimmerfold::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    const BlockParameters p = blockParameters();
    // A negative count becomes 0, and channel then yields null pointers without reading the host's
    // arrays.
    const VstInt32 frames = std::max(sampleFrames, 0);
    // The finishing function is passed for float output; the double form below calls processBlock
    // without one.
    processBlock(engine, channel(inputs, 0, frames), channel(inputs, 1, frames), channel(outputs, 0, frames),
                 channel(outputs, 1, frames), frames, p.sampleRate, p.roomIndex, p.reso, p.depth,
                 FloatOutputStage::finishFrameFloat);
}

void Glimmerfold::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {
    const BlockParameters p = blockParameters();
    const VstInt32 frames = std::max(sampleFrames, 0);
    processBlock(engine, channel(inputs, 0, frames), channel(inputs, 1, frames), channel(outputs, 0, frames),
                 channel(outputs, 1, frames), frames, p.sampleRate, p.roomIndex, p.reso, p.depth);
}

// The one mapping from a host index to its parameter. Null marks an index that has none, and the
// callers test for it: such an index stores nothing and reads as 0.
std::atomic<float>* Glimmerfold::parameter(VstInt32 index) {
    switch (index) {
    case selectIndex: return &select;
    case resoIndex: return &reso;
    case depthIndex: return &depth;
    default: return nullptr;
    }
}

void Glimmerfold::setParameter(VstInt32 index, float value) {
    if (std::atomic<float>* target = parameter(index)) target->store(value, std::memory_order_relaxed);
}

float Glimmerfold::getParameter(VstInt32 index) {
    const std::atomic<float>* source = parameter(index);
    return source ? source->load(std::memory_order_relaxed) : 0.0f;
}

void Glimmerfold::setProgramName(char* name) {
    // strnlen stops after 24 characters, so a name without a terminating zero is not read further.
    // The copy fills 25 bytes, which programName must have room for.
    copyHostText(programName, std::string_view(name, strnlen(name, kVstMaxProgNameLen)), kVstMaxProgNameLen);
}

void Glimmerfold::getProgramName(char* name) {
    copyHostText(name, std::string_view(programName), kVstMaxProgNameLen);
}

// For an index without a parameter the host's buffer stays untouched, as in the display and name
// methods below.
void Glimmerfold::getParameterLabel(VstInt32 index, char* label) {
    if (parameter(index)) copyHostText(label, "", kVstMaxParamStrLen);
}

void Glimmerfold::getParameterDisplay(VstInt32 index, char* text) {
    const std::atomic<float>* source = parameter(index);
    if (!source) return;
    const float value = source->load(std::memory_order_relaxed);
    // Uses the same conversion as blockParameters, so the number shown is the room index the
    // engine is given for this value.
    const std::string shown = index == selectIndex ? roomIndexText(roomIndexFromSelect(value)) : fixedWidthText(value);
    copyHostText(text, shown, kVstMaxParamStrLen);
}

void Glimmerfold::getParameterName(VstInt32 index, char* text) {
    if (parameter(index)) copyHostText(text, parameterNames[static_cast<std::size_t>(index)], kVstMaxParamStrLen);
}

VstInt32 Glimmerfold::getChunk(void** data, bool /*isPreset*/) {
    // Allocated on the first request and then reused: the object keeps ownership, and the next
    // getChunk overwrites what the host was pointed to. With nothrow, a lack of memory becomes a
    // null pointer and size 0 instead of an exception.
    if (!stateBlock) stateBlock.reset(new (std::nothrow) std::array<unsigned char, chunkSize>);
    if (!stateBlock) {
        *data = nullptr;
        return 0;
    }
    // Bytes 0 to 3 hold select, 4 to 7 reso and 8 to 11 depth, the offsets that setChunk reads.
    // Another order here would swap the values of saved projects.
    const float values[] = {select.load(std::memory_order_relaxed), reso.load(std::memory_order_relaxed),
                            depth.load(std::memory_order_relaxed)};
    static_assert(sizeof values == chunkSize);
    std::memcpy(stateBlock->data(), values, chunkSize);
    *data = stateBlock->data();
    return static_cast<VstInt32>(chunkSize);
}

VstInt32 Glimmerfold::setChunk(void* data, VstInt32 byteSize, bool /*isPreset*/) {
    // A block too short for three values is no state of ours: nothing is read from it.
    if (!data || byteSize < static_cast<VstInt32>(chunkSize)) return 0;
    const auto* block = static_cast<const unsigned char*>(data);
    // Each value is checked by itself, so one bad entry does not discard the others: 1.5, NaN and
    // 0.25 load as 1.0, resoDefault and 0.25. Bytes after the first 12 are ignored.
    select.store(chunkValue(block, 0, selectDefault), std::memory_order_relaxed);
    reso.store(chunkValue(block, 4, resoDefault), std::memory_order_relaxed);
    depth.store(chunkValue(block, 8, depthDefault), std::memory_order_relaxed);
    return 0;
}

bool Glimmerfold::getEffectName(char* name) {
    copyHostText(name, effectName, kVstMaxEffectNameLen);
    return true;
}

bool Glimmerfold::getVendorString(char* text) {
    copyHostText(text, vendorName, kVstMaxVendorStrLen);
    return true;
}

bool Glimmerfold::getProductString(char* text) {
    copyHostText(text, productName, kVstMaxProductStrLen);
    return true;
}

VstInt32 Glimmerfold::getVendorVersion() { return vendorVersion; }

VstInt32 Glimmerfold::canDo(char* text) {
    if (!text) return -1;
    // An unlisted capability gets -1, a plain no, rather than 0, which in VST 2 means "don't
    // know".
    return capabilities.find(std::string_view(text)) != capabilities.end() ? 1 : -1;
}

VstPlugCategory Glimmerfold::getPlugCategory() { return kPlugCategEffect; }

}  // namespace glimmerfold

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    try {
        return new glimmerfold::Glimmerfold(audioMaster);
    } catch (const std::bad_alloc&) {
        return nullptr;  // the new-expression has already released the storage
    }
}
