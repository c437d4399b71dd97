// The layer's two entry points with units that fail: every exception becomes a status,
// the open mutex is released, and nothing is left half made; and units that open another
// unit while they are being made.

#include "au/platform/au_effect_base.h"
#include "au/platform/component_arguments.h"
#include "au/platform/component_entry_point.h"
#include "au/platform/plugin_factory.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <new>

namespace glimmerfold::au {
namespace {

// What the next construction does (throw, open another unit), and how many units are alive.
std::function<void()> onConstruction;
std::function<void()> throwOnParameterInfo;
int liveUnits = 0;

class FailingUnit final : public AUEffectBase {
public:
    explicit FailingUnit(AudioComponentInstance instance) : AUEffectBase(instance) {
        CreateElements();
        if (const auto construct = std::exchange(onConstruction, nullptr)) construct();
        ++liveUnits;
    }
    ~FailingUnit() override { --liveUnits; }
    OSStatus GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) override {
        if (throwOnParameterInfo) throwOnParameterInfo();
        return noErr;
    }
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList&, AudioBufferList&,
                                UInt32) override {
        return noErr;
    }
};

struct ThrowCase {
    const char* name;
    std::function<void()> thrower;
    OSStatus status;
};

const ThrowCase throwCases[] = {
    {"BadAlloc", [] { throw std::bad_alloc(); }, -108},
    {"Status32", [] { throw OSStatus{-10875}; }, -10875},
    {"Status16", [] { throw OSErr{-50}; }, -50},
    {"Status16Negative", [] { throw OSErr{static_cast<OSErr>(0x8001)}; }, -32767},
    {"Other", [] { throw 3.5; }, -1},
};

// Whether another thread could take the open mutex now (this one could, it is recursive).
bool openMutexIsFree() {
    return std::async(std::launch::async, [] {
               if (!ComponentInitLocker::sComponentOpenMutex.try_lock()) return false;
               ComponentInitLocker::sComponentOpenMutex.unlock();
               return true;
           })
        .get();
}

class Failures : public ::testing::TestWithParam<ThrowCase> {
protected:
    void TearDown() override {
        onConstruction = nullptr;
        throwOnParameterInfo = nullptr;
    }
    OpaqueAudioComponent component{{0x61756678, 0x74657374, 0x54657374, 0, 0}};
    ComponentInstanceRecord record{&component, nullptr, nullptr, nullptr};
};

TEST_P(Failures, OpeningThroughTheComponentManagerEntry) {
    onConstruction = GetParam().thrower;
    ComponentCall open(kComponentOpenSelect, ComponentInstance{&record});
    EXPECT_EQ(ComponentEntryPoint<FailingUnit>::Dispatch(open.record(), nullptr), GetParam().status);
    EXPECT_EQ(record.storage, nullptr);
    EXPECT_EQ(liveUnits, 0);
    EXPECT_TRUE(openMutexIsFree());
}

TEST_P(Failures, OpeningThroughTheFactory) {
    onConstruction = GetParam().thrower;
    auto* plugIn = static_cast<AudioComponentPlugInInterface*>(AudioComponentFactory<FailingUnit>::Factory(nullptr));
    ASSERT_TRUE(plugIn);
    // The failed open frees the interface as well; a host does not close it (the leak
    // checker of the sanitizer build finds it if it stays).
    EXPECT_EQ(plugIn->Open(plugIn, &record), GetParam().status);
    EXPECT_EQ(liveUnits, 0);
    EXPECT_TRUE(openMutexIsFree());
}

TEST_P(Failures, ACallThatThrowsAnswersWithTheStatus) {
    ComponentCall open(kComponentOpenSelect, ComponentInstance{&record});
    ASSERT_EQ(ComponentEntryPoint<FailingUnit>::Dispatch(open.record(), nullptr), noErr);
    auto* unit = reinterpret_cast<FailingUnit*>(record.storage);
    ASSERT_TRUE(unit);
    throwOnParameterInfo = GetParam().thrower;
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof info;
    ComponentCall get(kAudioUnitGetPropertySelect, ComponentInstance{&record},
                      AudioUnitPropertyID{kAudioUnitProperty_ParameterInfo}, AudioUnitScope{kAudioUnitScope_Global},
                      AudioUnitElement{0}, static_cast<void*>(&info), &size);
    EXPECT_EQ(ComponentEntryPoint<FailingUnit>::Dispatch(get.record(), unit), GetParam().status);
    ComponentCall close(kComponentCloseSelect, ComponentInstance{&record});
    EXPECT_EQ(ComponentEntryPoint<FailingUnit>::Dispatch(close.record(), unit), noErr);
    EXPECT_EQ(liveUnits, 0);
}

INSTANTIATE_TEST_SUITE_P(Thrown, Failures, ::testing::ValuesIn(throwCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A unit that opens another unit while it is made, as one that wraps another does: the
// open mutex it already holds is taken again on the same thread.
class NestedOpen : public ::testing::Test {
protected:
    void TearDown() override { onConstruction = nullptr; }
    OpaqueAudioComponent component{{0x61756678, 0x74657374, 0x54657374, 0, 0}};
    ComponentInstanceRecord outer{&component, nullptr, nullptr, nullptr};
    ComponentInstanceRecord inner{&component, nullptr, nullptr, nullptr};
};

TEST_F(NestedOpen, ThroughTheComponentManagerEntry) {
    OSStatus innerStatus = 1;
    onConstruction = [&] {
        // Were the mutex not recursive, this open would wait for itself for ever.
        ASSERT_TRUE(ComponentInitLocker::sComponentOpenMutex.try_lock());
        ComponentInitLocker::sComponentOpenMutex.unlock();
        ComponentCall open(kComponentOpenSelect, ComponentInstance{&inner});
        innerStatus = ComponentEntryPoint<FailingUnit>::Dispatch(open.record(), nullptr);
    };
    ComponentCall open(kComponentOpenSelect, ComponentInstance{&outer});
    ASSERT_EQ(ComponentEntryPoint<FailingUnit>::Dispatch(open.record(), nullptr), noErr);
    EXPECT_EQ(innerStatus, noErr);
    EXPECT_EQ(liveUnits, 2);
    EXPECT_TRUE(openMutexIsFree());
    for (ComponentInstanceRecord* instance : {&inner, &outer}) {
        ComponentCall close(kComponentCloseSelect, ComponentInstance{instance});
        EXPECT_EQ(ComponentEntryPoint<FailingUnit>::Dispatch(close.record(), reinterpret_cast<FailingUnit*>(instance->storage)),
                  noErr);
    }
    EXPECT_EQ(liveUnits, 0);
}

TEST_F(NestedOpen, ThroughTheFactory) {
    auto* innerPlugIn = static_cast<AudioComponentPlugInInterface*>(AudioComponentFactory<FailingUnit>::Factory(nullptr));
    auto* outerPlugIn = static_cast<AudioComponentPlugInInterface*>(AudioComponentFactory<FailingUnit>::Factory(nullptr));
    ASSERT_TRUE(innerPlugIn && outerPlugIn);
    OSStatus innerStatus = 1;
    onConstruction = [&] {
        ASSERT_TRUE(ComponentInitLocker::sComponentOpenMutex.try_lock());
        ComponentInitLocker::sComponentOpenMutex.unlock();
        innerStatus = innerPlugIn->Open(innerPlugIn, &inner);
    };
    ASSERT_EQ(outerPlugIn->Open(outerPlugIn, &outer), noErr);
    EXPECT_EQ(innerStatus, noErr);
    EXPECT_EQ(liveUnits, 2);
    EXPECT_TRUE(openMutexIsFree());
    EXPECT_EQ(innerPlugIn->Close(innerPlugIn), noErr);
    EXPECT_EQ(outerPlugIn->Close(outerPlugIn), noErr);
    EXPECT_EQ(liveUnits, 0);
}

}  // namespace
}  // namespace glimmerfold::au
