// The layer's two entry points with units that fail: every exception becomes a status,
// the open mutex is released, and nothing is left half made.

#include "au/platform/au_effect_base.h"
#include "au/platform/component_arguments.h"
#include "au/platform/component_entry_point.h"
#include "au/platform/plugin_factory.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

namespace glimmerfold::au {
namespace {

// What the next construction throws, and how many units are alive.
std::function<void()> throwOnConstruction;
std::function<void()> throwOnParameterInfo;
int liveUnits = 0;

class FailingUnit final : public AUEffectBase {
public:
    explicit FailingUnit(AudioComponentInstance instance) : AUEffectBase(instance) {
        CreateElements();
        if (throwOnConstruction) throwOnConstruction();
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

class Failures : public ::testing::TestWithParam<ThrowCase> {
protected:
    void TearDown() override {
        throwOnConstruction = nullptr;
        throwOnParameterInfo = nullptr;
    }
    OpaqueAudioComponent component{{0x61756678, 0x74657374, 0x54657374, 0, 0}};
    ComponentInstanceRecord record{&component, nullptr, nullptr, nullptr};
};

TEST_P(Failures, OpeningThroughTheComponentManagerEntry) {
    throwOnConstruction = GetParam().thrower;
    ComponentCall open(kComponentOpenSelect, ComponentInstance{&record});
    EXPECT_EQ(ComponentEntryPoint<FailingUnit>::Dispatch(open.record(), nullptr), GetParam().status);
    EXPECT_EQ(record.storage, nullptr);
    EXPECT_EQ(liveUnits, 0);
    ASSERT_TRUE(ComponentInitLocker::sComponentOpenMutex.try_lock());
    ComponentInitLocker::sComponentOpenMutex.unlock();
}

TEST_P(Failures, OpeningThroughTheFactory) {
    throwOnConstruction = GetParam().thrower;
    auto* plugIn = static_cast<AudioComponentPlugInInterface*>(AudioComponentFactory<FailingUnit>::Factory(nullptr));
    ASSERT_TRUE(plugIn);
    EXPECT_EQ(plugIn->Open(plugIn, &record), GetParam().status);
    EXPECT_EQ(liveUnits, 0);
    ASSERT_TRUE(ComponentInitLocker::sComponentOpenMutex.try_lock());
    ComponentInitLocker::sComponentOpenMutex.unlock();
    EXPECT_EQ(plugIn->Close(plugIn), noErr);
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

}  // namespace
}  // namespace glimmerfold::au
