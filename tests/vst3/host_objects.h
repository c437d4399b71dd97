/*
 * Hands prepared data to a plug-in and keeps what it did for the test to look at. Counted supplies
 * the COM part, and each derived class adds the methods of one interface. A test can fill the
 * public fields, pass the object's pointer in, and afterwards read fields such as bytes, calls or
 * references. No count frees anything, so the object must outlive the plug-in's use of its
 * pointer.
 */
#pragma once

// The host's side of the interfaces the plug-in calls: a memory stream, parameter change
// queues, the host application and a component handler. Plain objects on the test's stack:
// their reference counts only count.

#include "vst3/abi/vst.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace glimmerfold::vst3host {

using namespace glimmerfold::vst3;

// The count starts at 1 for the test itself, so a plug-in that releases everything it took leaves
// references at 1 again. Just FUnknown and Interface are answered; an interface between the two is
// refused.
template <class Interface>
class Counted : public Interface {
public:
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override {
        if (FUnknown::iid.matches(queried) || Interface::iid.matches(queried)) {
            *obj = this;
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }
    uint32 references = 1;
};

// Bytes in memory. Reads deliver at most readLimit bytes at a time (answering kResultTrue,
// as the SDK's own stream does); failAfter makes every read past that many bytes fail.
class MemoryStream final : public Counted<IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<unsigned char> content) : bytes(std::move(content)) {}

    std::vector<unsigned char> bytes;
    std::size_t position = 0;
    std::size_t readLimit = 1u << 20;
    std::size_t failAfter = ~std::size_t{0};
    std::size_t writeLimit = ~std::size_t{0};  // total bytes the stream takes

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        if (numBytesRead) *numBytesRead = 0;
        if (numBytes < 0) return kInvalidArgument;
        if (position >= failAfter) return kResultFalse;
        // The inner min keeps the subtraction from wrapping when seek has moved position past the
        // end: 10 bytes at position 12 leave 0. At the end of the data the call still answers
        // kResultTrue, with a count of 0.
        std::size_t n = std::min({std::size_t(numBytes), readLimit, bytes.size() - std::min(position, bytes.size())}, std::less<>{});
        // With failAfter 6 and position 4, a read of 8 delivers at most 2 bytes, and once position
        // reaches 6 the next read fails. The check above keeps position below failAfter here.
        n = std::min(n, failAfter - position);
        if (n) std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        if (numBytesRead) *numBytesRead = static_cast<int32>(n);
        return kResultTrue;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
        if (numBytesWritten) *numBytesWritten = 0;
        if (numBytes < 0) return kInvalidArgument;
        // A write may be taken in part: with writeLimit 10 and 8 bytes held, 5 offered bytes store
        // 2 and still succeed, then the next write fails. An empty write fails too.
        const std::size_t n = std::min(std::size_t(numBytes), writeLimit - std::min(writeLimit, bytes.size()));
        if (n == 0) return kResultFalse;
        const auto* from = static_cast<const unsigned char*>(buffer);
        // Bytes are appended wherever position stands, and position then moves to the end, so
        // reading them back needs rewind or seek first.
        bytes.insert(bytes.end(), from, from + n);
        position = bytes.size();
        if (numBytesWritten) *numBytesWritten = static_cast<int32>(n);
        return kResultTrue;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? int64(position) : int64(bytes.size());
        if (base + pos < 0) return kInvalidArgument;
        position = std::size_t(base + pos);
        if (result) *result = int64(position);
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override {
        if (pos) *pos = int64(position);
        return kResultOk;
    }
    void rewind() { position = 0; }
};

class ParamValueQueue final : public Counted<IParamValueQueue> {
public:
    ParamValueQueue(ParamID id, std::vector<std::pair<int32, double>> points) : parameter(id), values(std::move(points)) {}
    ParamID PLUGIN_API getParameterId() override { return parameter; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(values.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override {
        if (index < 0 || index >= getPointCount()) return kResultFalse;
        sampleOffset = values[std::size_t(index)].first;
        value = values[std::size_t(index)].second;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
    ParamID parameter;
    std::vector<std::pair<int32, double>> values;
};

class ParameterChanges final : public Counted<IParameterChanges> {
public:
    std::vector<ParamValueQueue> queues;
    // Runs once, when the plug-in first asks for the changes: the moment they are handed over.
    std::function<void()> onHandOver;
    int32 PLUGIN_API getParameterCount() override {
        // exchange empties onHandOver before running it, so the callback may itself ask for the
        // count without starting over. getParameterData comes through here as well, so either
        // method can trigger it.
        if (onHandOver) std::exchange(onHandOver, nullptr)();
        return static_cast<int32>(queues.size());
    }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
        // The pointer leads into queues, so the vector must not grow while the plug-in still holds
        // it.
        return index >= 0 && index < getParameterCount() ? &queues[std::size_t(index)] : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32& index) override {
        index = -1;
        return nullptr;
    }
};

class HostApplication final : public Counted<IHostApplication> {
public:
    tresult PLUGIN_API getName(String128 name) override {
        const char text[] = "Glimmerfold test host";
        // sizeof includes the terminating zero, so 22 characters are written into the 128 of name.
        for (std::size_t i = 0; i < sizeof text; ++i) name[i] = static_cast<char16>(text[i]);
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override {
        *obj = nullptr;
        return kResultFalse;
    }
};

// Counts every call: an effect without an editor makes none.
class ComponentHandler final : public Counted<IComponentHandler> {
public:
    int calls = 0;
    tresult PLUGIN_API beginEdit(ParamID) override { return ++calls, kResultOk; }
    tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return ++calls, kResultOk; }
    tresult PLUGIN_API endEdit(ParamID) override { return ++calls, kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override { return ++calls, kResultOk; }
};

}  // namespace glimmerfold::vst3host
