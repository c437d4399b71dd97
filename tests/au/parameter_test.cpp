// What a host learns about the three parameters, and how their values are kept and saved.

#include "host_fixture.h"

#include "au/platform/core_foundation.h"

#include <array>
#include <cmath>
#include <cstring>

namespace glimmerfold::au::test {
namespace {

// Opens a unit as a host would and checks its three parameters from outside: their descriptions,
// the values they accept, and the state that saves them. Records and variables are filled with
// recognisable values before a call, so a test can tell what the unit wrote from what it left
// alone. Setting a parameter directly refuses NaN and infinity, while restoring a saved state lets
// them through; both paths are tested here. The small helpers for saved state wrap the Core
// Foundation calls, and whoever calls saveState has to release what it returns.
class Parameters : public EachEntry {};
GLIMMERFOLD_FOR_EACH_ENTRY(Parameters);

// Both have the top two bits set; the second adds bit 27, which a described parameter carries and
// a refused request does not.
constexpr UInt32 readWrite = 0xC0000000u;
constexpr UInt32 readWriteNamed = 0xC8000000u;

// A record as a host hands it over: garbage everywhere, and two fields the unit must leave.
AudioUnitParameterInfo hostRecord() {
    // Left uninitialised on purpose, since the memset gives every byte a known pattern before the
    // two fields get values of their own.
    AudioUnitParameterInfo info;
    std::memset(&info, 0xAB, sizeof info);
    info.unitName = reinterpret_cast<CFStringRef>(0x1234);
    info.clumpID = 77;
    return info;
}

// The size is checked here on failure as well as success, so it has to come back as the full
// record even when the parameter is refused.
OSStatus parameterInfo(UnitHost& host, AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info) {
    UInt32 size = sizeof info;
    const OSStatus status = host.getProperty(kAudioUnitProperty_ParameterInfo, scope, id, &info, &size);
    EXPECT_EQ(size, sizeof info);
    return status;
}

struct Described {
    const char* name;
    UInt32 unit;
    float minValue, maxValue, defaultValue;
};

TEST_P(Parameters, DescribesEachParameter) {
    // Rows are indexed by parameter ID, so their order has to follow the IDs 0, 1 and 2.
    const Described table[] = {
        {"Select", 1, 0.0f, 16.0f, 0.0f},
        {"Reso", 0, 0.0f, 1.0f, 0.5f},
        {"Depth", 0, 0.0f, 1.0f, 0.5f},
    };
    auto host = open();
    ASSERT_TRUE(host);
    for (AudioUnitParameterID id = 0; id < 3; ++id) {
        SCOPED_TRACE(table[id].name);
        AudioUnitParameterInfo info = hostRecord();
        ASSERT_EQ(parameterInfo(*host, kAudioUnitScope_Global, id, info), noErr);
        EXPECT_EQ(info.flags, readWriteNamed);
        EXPECT_STREQ(info.name, table[id].name);
        // Only the name and its terminator are written into the 52-byte field.
        const std::size_t written = std::strlen(table[id].name) + 1;
        for (std::size_t i = written; i < sizeof info.name; ++i)
            EXPECT_EQ(static_cast<unsigned char>(info.name[i]), 0xAB);
        // The name is given twice, as characters in the record and as a CFString, and the two have
        // to agree.
        char fromString[52] = {};
        ASSERT_TRUE(CFStringGetCString(info.cfNameString, fromString, sizeof fromString, kCFStringEncodingUTF8));
        EXPECT_STREQ(fromString, table[id].name);
        EXPECT_EQ(info.unit, table[id].unit);
        EXPECT_EQ(info.minValue, table[id].minValue);
        EXPECT_EQ(info.maxValue, table[id].maxValue);
        EXPECT_EQ(info.defaultValue, table[id].defaultValue);
        EXPECT_EQ(info.unitName, reinterpret_cast<CFStringRef>(0x1234));
        EXPECT_EQ(info.clumpID, 77u);

        // No default is negative, so a call that reported success without writing would be caught
        // here.
        AudioUnitParameterValue value = -1.0f;
        ASSERT_EQ(host->getParameter(id, kAudioUnitScope_Global, 0, &value), noErr);
        EXPECT_EQ(value, table[id].defaultValue);
    }
}

TEST_P(Parameters, RefusesOtherScopesAndIdsWithOnlyTheFlagsWritten) {
    struct Case {
        AudioUnitScope scope;
        AudioUnitParameterID id;
    };
    auto host = open();
    ASSERT_TRUE(host);
    // Parameter 0 and 1 exist, but only on the global scope; ID 3 is the first past the end and
    // 0xFFFFFFFF the largest possible.
    for (const Case c : {Case{kAudioUnitScope_Input, 0}, Case{kAudioUnitScope_Output, 1},
                         Case{kAudioUnitScope_Global, 3}, Case{kAudioUnitScope_Global, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(::testing::Message() << "scope " << c.scope << ", id " << c.id);
        AudioUnitParameterInfo info = hostRecord();
        const AudioUnitParameterInfo before = info;
        EXPECT_EQ(parameterInfo(*host, c.scope, c.id, info), kAudioUnitErr_InvalidParameter);
        EXPECT_EQ(info.flags, readWrite);
        // The flags are the one field allowed to differ. With the old ones put back, a single
        // memcmp covers the rest of the record.
        info.flags = before.flags;
        EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    }
}

TEST_P(Parameters, OffersNoValueStrings) {
    auto host = open();
    ASSERT_TRUE(host);
    // The property is refused for valid parameters on the global scope too, so a host has to show
    // plain numbers, even for the parameter whose values run from 0 to 16.
    for (const AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input}) {
        for (const AudioUnitParameterID id : {0u, 1u, 2u}) {
            UInt32 size = 0;
            EXPECT_EQ(host->getPropertyInfo(kAudioUnitProperty_ParameterValueStrings, scope, id, &size, nullptr),
                      kAudioUnitErr_InvalidProperty);
            // A made-up pointer that is compared but never followed; it has to survive the refused
            // call.
            auto strings = reinterpret_cast<CFArrayRef>(0x5678);
            UInt32 stringsSize = sizeof strings;
            EXPECT_EQ(host->getProperty(kAudioUnitProperty_ParameterValueStrings, scope, id, &strings, &stringsSize),
                      kAudioUnitErr_InvalidProperty);
            EXPECT_EQ(strings, reinterpret_cast<CFArrayRef>(0x5678));
        }
    }
}

TEST_P(Parameters, ListsThreeGlobalParametersAndNoneElsewhere) {
    auto host = open();
    ASSERT_TRUE(host);
    UInt32 size = 0;
    ASSERT_EQ(host->getPropertyInfo(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    ASSERT_EQ(size, 3 * sizeof(AudioUnitParameterID));
    // 9 is not a parameter ID, so an entry the unit failed to fill would show. The size from the
    // query above is passed on as the buffer size, the way a host would do it.
    AudioUnitParameterID ids[3] = {9, 9, 9};
    ASSERT_EQ(host->getProperty(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids, &size), noErr);
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(ids[1], 1u);
    EXPECT_EQ(ids[2], 2u);
    // An empty list is a success of 0 bytes, not an error, so a host can ask on these scopes
    // without special handling.
    for (const AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        ASSERT_EQ(host->getPropertyInfo(kAudioUnitProperty_ParameterList, scope, 0, &size, nullptr), noErr);
        EXPECT_EQ(size, 0u);
    }
}

TEST_P(Parameters, KeepsAnyNumberThatArrivesOutOfRangeOrNot) {
    auto host = open();
    ASSERT_TRUE(host);
    // Besides values far outside the ranges, this has negative zero and 1e-40, which is subnormal
    // and would become 0 if it were flushed on the way.
    for (const float value : {42.0f, -3.0f, 1e30f, -0.0f, 1e-40f, 16.5f}) {
        for (AudioUnitParameterID id = 0; id < 3; ++id) {
            ASSERT_EQ(host->setParameter(id, kAudioUnitScope_Global, 0, value), noErr);
            AudioUnitParameterValue read = 0.0f;
            ASSERT_EQ(host->getParameter(id, kAudioUnitScope_Global, 0, &read), noErr);
            // Compared by bytes because == takes -0.0 and 0.0 for equal and would miss a lost
            // sign.
            EXPECT_EQ(std::memcmp(&read, &value, sizeof value), 0) << value;
        }
    }
}

TEST_P(Parameters, RefusesValuesThatAreNotNumbersAndKeepsTheOldOnes) {
    auto host = open();
    ASSERT_TRUE(host);
    // None of these is a default, so a refused value that reset the parameter would be noticed as
    // well as one that was stored.
    const std::array<float, 3> before{7.0f, 0.25f, 0.75f};
    for (AudioUnitParameterID id = 0; id < 3; ++id) ASSERT_EQ(host->setParameter(id, before[id]), noErr);
    // NaN is tried with both signs, and so is infinity, since a check on one side only would let
    // the other pass.
    for (const float value : {std::nanf(""), -std::nanf(""), HUGE_VALF, -HUGE_VALF}) {
        for (AudioUnitParameterID id = 0; id < 3; ++id)
            EXPECT_EQ(host->setParameter(id, kAudioUnitScope_Global, 0, value, 0), kAudioUnitErr_InvalidParameterValue)
                << value;
    }
    for (AudioUnitParameterID id = 0; id < 3; ++id) {
        AudioUnitParameterValue read = 0.0f;
        ASSERT_EQ(host->getParameter(id, kAudioUnitScope_Global, 0, &read), noErr);
        EXPECT_EQ(read, before[id]);
    }
}

TEST_P(Parameters, RefusesParametersThatDoNotExist) {
    struct Case {
        AudioUnitParameterID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        OSStatus status;
    };
    auto host = open();
    ASSERT_TRUE(host);
    // Each case has one thing wrong. The input scope exists but holds no parameters, so the
    // parameter is at fault; scope 9 does not exist at all, so the scope is.
    for (const Case c : {Case{3, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidParameter},
                         Case{0, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidParameter},
                         Case{0, kAudioUnitScope_Global, 1, kAudioUnitErr_InvalidElement},
                         Case{0, 9, 0, kAudioUnitErr_InvalidScope}}) {
        AudioUnitParameterValue value = 0.25f;
        EXPECT_EQ(host->getParameter(c.id, c.scope, c.element, &value), c.status);
        EXPECT_EQ(host->setParameter(c.id, c.scope, c.element, 0.75f), c.status);
        // The refused read left the variable alone, so a host that ignores the status sees its own
        // old number.
        EXPECT_EQ(value, 0.25f);
    }
    AudioUnitParameterValue value = -1.0f;
    // Parameter 0 still has its default, so none of the refused calls with 0.75 reached it by way
    // of a wrong scope or element.
    ASSERT_EQ(host->getParameter(0, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 0.0f);
}

// --- saved state ---

CFPropertyListRef saveState(UnitHost& host) {
    // The caller owns the result and has to CFRelease it. It stays null if the read fails, so
    // callers assert on it before use.
    CFPropertyListRef state = nullptr;
    EXPECT_EQ(host.get(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state), noErr);
    return state;
}

SInt32 numberIn(CFPropertyListRef dictionary, const char* key) {
    CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
    // The dictionary keeps ownership of the value, so only the key made here is released. The
    // number is valid as long as the dictionary is.
    const auto value = static_cast<CFNumberRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(dictionary), name));
    CFRelease(name);
    // Stays -1 when the key is missing or is not a number; the expectation then fails and names
    // the key.
    SInt32 number = -1;
    EXPECT_TRUE(value && CFNumberGetValue(value, kCFNumberSInt32Type, &number)) << key;
    return number;
}

std::array<float, 3> values(UnitHost& host) {
    std::array<float, 3> read{};
    for (AudioUnitParameterID id = 0; id < 3; ++id)
        EXPECT_EQ(host.getParameter(id, kAudioUnitScope_Global, 0, &read[id]), noErr);
    return read;
}

TEST_P(Parameters, SavesItsIdentityAndValuesInTheClassInfo) {
    auto host = open();
    ASSERT_TRUE(host);
    // The three values are exact in binary, so they can be compared with == after the trip through
    // the saved state.
    ASSERT_EQ(host->setParameter(0, 9.0f), noErr);
    ASSERT_EQ(host->setParameter(1, 0.125f), noErr);
    ASSERT_EQ(host->setParameter(2, 0.875f), noErr);
    CFPropertyListRef state = saveState(*host);
    ASSERT_TRUE(state);
    EXPECT_EQ(numberIn(state, "version"), 0);
    EXPECT_EQ(numberIn(state, "type"), 0x61756678);  // 'aufx'
    // Four-character codes are unsigned but are read back as signed 32-bit numbers, so they are
    // cast before the comparison.
    EXPECT_EQ(static_cast<UInt32>(numberIn(state, "subtype")), plugin::auSubtype);
    EXPECT_EQ(static_cast<UInt32>(numberIn(state, "manufacturer")), plugin::auManufacturer);
    for (const char* key : {"data", "name"}) {
        CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
        // Only the presence of these two is checked; the restore below shows that the values are
        // really in the state.
        EXPECT_TRUE(CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), name)) << key;
        CFRelease(name);
    }

    // Restored into a fresh instance, through the other entry point too.
    for (const Entry entry : {Entry::componentManager, Entry::factory}) {
        auto other = UnitHost::open(entry);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->set(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state), noErr);
        EXPECT_EQ(values(*other), (std::array<float, 3>{9.0f, 0.125f, 0.875f}));
    }
    CFRelease(state);
}

// Restoring does not apply the check for real numbers that setting a parameter does, so NaN and
// infinity end up as values. Code that reads a parameter cannot rely on it being finite.
TEST_P(Parameters, ARestoredStateStillSetsAnyValue) {
    auto host = open();
    ASSERT_TRUE(host);
    const float nan = std::nanf("");
    ASSERT_EQ(restoreParameter(*host, 1, nan), noErr);
    ASSERT_EQ(restoreParameter(*host, 2, HUGE_VALF), noErr);
    const std::array<float, 3> read = values(*host);
    // NaN is unequal to itself, so only a comparison of bytes can show that it arrived.
    EXPECT_EQ(std::memcmp(&read[1], &nan, sizeof nan), 0);
    EXPECT_EQ(read[2], HUGE_VALF);
    EXPECT_EQ(read[0], 0.0f);
}

TEST_P(Parameters, RefusesAStateOfAnotherUnitAndKeepsItsValues) {
    auto host = open();
    ASSERT_TRUE(host);
    ASSERT_EQ(host->setParameter(1, 0.25f), noErr);
    CFPropertyListRef saved = saveState(*host);
    ASSERT_TRUE(saved);
    // The saved state has 0.25 and the unit now 0.75. If a refused state were applied even in
    // part, 0.25 would show up.
    ASSERT_EQ(host->setParameter(1, 0.75f), noErr);
    for (const char* key : {"subtype", "manufacturer", "version"}) {
        // A new copy for each key keeps the other identity fields correct, so the refusal can only
        // come from the one that was changed.
        CFMutableDictionaryRef changed =
            CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(saved));
        CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
        const SInt32 other = numberIn(saved, key) + 1;
        CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &other);
        CFDictionarySetValue(changed, name, number);
        CFPropertyListRef state = changed;
        EXPECT_EQ(host->set(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state),
                  kAudioUnitErr_InvalidPropertyValue)
            << key;
        EXPECT_EQ(values(*host)[1], 0.75f) << key;
        // The dictionary retains what is put into it, so the references created here are given up
        // separately from the dictionary itself.
        CFRelease(number);
        CFRelease(name);
        CFRelease(changed);
    }
    // A null state of the correct size gets the same status as one from another unit.
    CFPropertyListRef none = nullptr;
    EXPECT_EQ(host->set(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, none),
              kAudioUnitErr_InvalidPropertyValue);
    CFRelease(saved);
}

}  // namespace
}  // namespace glimmerfold::au::test
