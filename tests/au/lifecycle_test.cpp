// Opening, initialising, resetting and closing the unit as a host does, through each entry.

#include "host_fixture.h"

#include "au/platform/component_arguments.h"

namespace glimmerfold::au::test {
namespace {

class Lifecycle : public EachEntry {};
GLIMMERFOLD_FOR_EACH_ENTRY(Lifecycle);

TEST_P(Lifecycle, OpensAnswersItsVersionAndCloses) {
    auto host = open();
    ASSERT_TRUE(host);
    // The major version sits in the upper sixteen bits, then one byte each for minor and micro, so
    // this is 1.0.0.
    EXPECT_EQ(host->version(), 0x00010000);
    EXPECT_EQ(host->close(), noErr);
}

TEST_P(Lifecycle, RefusesToRenderBeforeInitialize) {
    auto host = open();
    ASSERT_TRUE(host);
    ASSERT_EQ(host->useInputFeed(), noErr);
    std::vector<float> l(64), r(64);
    // The same arrays serve as input and output, so this asks for an in-place render.
    EXPECT_EQ(host->renderStereo(l.data(), r.data(), l.data(), r.data(), 64, 0.0), kAudioUnitErr_Uninitialized);
    // The refusal has to come before the unit asks the host for input, so the feed must not have
    // been pulled.
    EXPECT_EQ(host->feed().pulls, 0);
}

// The status is what initialize must return; setting the two stream formats has to succeed in each
// case.
struct ChannelCase {
    UInt32 inputs, outputs;
    OSStatus status;
};

class ChannelConfigurations : public ::testing::TestWithParam<std::tuple<Entry, ChannelCase>> {};

TEST_P(ChannelConfigurations, InitializeAcceptsOnlyTwoInTwoOut) {
    const auto [entry, c] = GetParam();
    auto host = UnitHost::open(entry);
    ASSERT_TRUE(host);
    // Odd channel counts are accepted here, one scope at a time. The pair is judged only at
    // initialize, when both sides are known.
    ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Input, 44100.0, c.inputs), noErr);
    ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Output, 44100.0, c.outputs), noErr);
    ASSERT_EQ(host->useInputFeed(), noErr);
    EXPECT_EQ(host->initialize(), c.status);
    if (c.status != noErr) {
        // Still uninitialised: a render is refused.
        std::vector<float> l(8), r(8);
        EXPECT_EQ(host->renderStereo(l.data(), r.data(), l.data(), r.data(), 8, 0.0), kAudioUnitErr_Uninitialized);
    }
}

// Four in and four out shows that equal counts are not enough, and the two mixed cases show that
// each side is checked by itself.
INSTANTIATE_TEST_SUITE_P(Entries, ChannelConfigurations,
                         ::testing::Combine(::testing::Values(Entry::componentManager, Entry::factory),
                                            ::testing::Values(ChannelCase{2, 2, noErr},
                                                              ChannelCase{1, 2, kAudioUnitErr_FormatNotSupported},
                                                              ChannelCase{2, 1, kAudioUnitErr_FormatNotSupported},
                                                              ChannelCase{1, 1, kAudioUnitErr_FormatNotSupported},
                                                              ChannelCase{4, 4, kAudioUnitErr_FormatNotSupported})));

// A block of audio, a lifecycle step, another block: the unit against the engine with the
// same step where it resets (or not).
struct StepCase {
    const char* name;
    // Runs between the two renders of one unit. The flag below says whether the reference engine
    // is reset at the same point.
    std::function<void(UnitHost&)> step;
    bool resets;
};

// The int is an index into steps(), so that a case can be run and named by its position.
class LifecycleSteps : public ::testing::TestWithParam<std::tuple<Entry, int>> {};

// The list is built on first use, so the test bodies and the name generator below can both index
// it. Its length must match the Range in the instantiation: an eighth case would not run until
// that bound is raised.
const std::vector<StepCase>& steps() {
    static const std::vector<StepCase> cases = {
        {"SecondInitialize", [](UnitHost& h) { EXPECT_EQ(h.initialize(), noErr); }, false},
        {"HostReset", [](UnitHost& h) { EXPECT_EQ(h.reset(), noErr); }, true},
        {"HostResetOfTheInputScope", [](UnitHost& h) { EXPECT_EQ(h.reset(kAudioUnitScope_Input, 0), noErr); }, true},
        {"UninitializeThenInitialize",
         [](UnitHost& h) {
             // Unlike the plain second initialize above, which must leave the tail ringing, an
             // initialize that follows an uninitialize starts afresh.
             EXPECT_EQ(h.uninitialize(), noErr);
             EXPECT_EQ(h.initialize(), noErr);
         },
         true},
        {"ParameterChange", [](UnitHost& h) { EXPECT_EQ(h.setParameter(1, 0.5f), noErr); }, false},
        {"BypassOnAndOff",
         [](UnitHost& h) {
             // Nothing is rendered while bypass is on, so the change of state alone has to clear
             // the tail. The last case writes off over off, which is no change and must keep it.
             EXPECT_EQ(h.set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}), noErr);
             EXPECT_EQ(h.set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{0}), noErr);
         },
         true},
        {"BypassOffWhileOff",
         [](UnitHost& h) {
             EXPECT_EQ(h.set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{0}), noErr);
         },
         false},
    };
    return cases;
}

TEST_P(LifecycleSteps, ResetOnlyWhereTheLifecycleSaysSo) {
    const auto [entry, index] = GetParam();
    const StepCase& c = steps()[static_cast<std::size_t>(index)];
    SCOPED_TRACE(c.name);
    const Settings settings{44100.0, 3.0f, 0.9f, 0.7f};
    // 812 frames carry signal and the 1024 after them are silent, 1836 in total. The uneven block
    // of 300 puts the step at a frame that is no multiple of 512.
    const std::vector<UInt32> first{512, 300}, second{512, 512};
    Stereo in = testSignal(total(first) + total(second), 7);
    // Silence after the first part: what follows is the tail, or nothing after a reset.
    std::fill(in.left.begin() + total(first), in.left.end(), 0.0f);
    std::fill(in.right.begin() + total(first), in.right.end(), 0.0f);

    auto host = UnitHost::open(entry);
    ASSERT_TRUE(host);
    ASSERT_EQ(host->useInputFeed(), noErr);
    applySettings(*host, settings);
    // Seeded right before initialize and again before the reference engine is made, so that both
    // take the same dither words from std::rand. Without that the outputs could not match bit for
    // bit.
    std::srand(11);
    ASSERT_EQ(host->initialize(), noErr);
    double time = 0.0;
    Stereo unitFirst = renderUnit(*host, in, first, time);
    c.step(*host);
    // The ParameterChange step leaves Reso at 0.5. Putting 0.9 back before the next render lets
    // the reference run with one set of settings, so a difference can only come from state the
    // step cleared or kept.
    applySettings(*host, settings);
    Stereo unitSecond = renderUnit(*host, in, second, time, total(first));

    std::srand(11);
    ReferenceEngine engine;
    engine.reset();
    Stereo referenceFirst = renderReference(engine, in, first, settings);
    if (c.resets) engine.reset();
    Stereo referenceSecond = renderReference(engine, in, second, settings, total(first));

    // Each render fills only its own part of a full-length buffer, so the first pair is compared
    // over frames 0 to 811 and the second from 812 on.
    EXPECT_TRUE(sameBits(unitFirst, referenceFirst, 0, total(first)));
    EXPECT_TRUE(sameBits(unitSecond, referenceSecond, total(first)));
}

// The range covers the seven entries of steps(), and the test name joins the entry's name with the
// step's.
INSTANTIATE_TEST_SUITE_P(Entries, LifecycleSteps,
                         ::testing::Combine(::testing::Values(Entry::componentManager, Entry::factory),
                                            ::testing::Range(0, 7)),
                         [](const auto& test) {
                             return entryName(std::get<0>(test.param)) +
                                    steps()[static_cast<std::size_t>(std::get<1>(test.param))].name;
                         });

TEST_P(Lifecycle, AResetStartsFromSilentDelayLines) {
    // After the reset the tail is gone: silence in gives only the guard's and the dither's
    // last-bit noise, far below the ringing the same input leaves without a reset.
    const Settings settings{44100.0, 11.0f, 1.0f, 1.0f};
    auto host = openInitialized(3, settings);
    ASSERT_TRUE(host);
    Stereo impulse = testSignal(1024, 1);
    double time = 0.0;
    renderUnit(*host, impulse, {1024}, time);
    Stereo silence(2048);
    Stereo ringing = renderUnit(*host, silence, {1024}, time);
    ASSERT_EQ(host->reset(), noErr);
    // Starts at frame 1024, so the output lands in the second half of the buffer. That is why the
    // second peak loop below runs from 1024 to 2047.
    Stereo afterReset = renderUnit(*host, silence, {1024}, time, 1024);
    float ringingPeak = 0.0f, resetPeak = 0.0f;
    for (std::size_t i = 0; i < 1024; ++i) ringingPeak = std::max(ringingPeak, std::fabs(ringing.left[i]));
    for (std::size_t i = 1024; i < 2048; ++i) resetPeak = std::max(resetPeak, std::fabs(afterReset.left[i]));
    // Guards the check after it: had the room not been ringing before the reset, a quiet output
    // afterwards would prove nothing.
    EXPECT_GT(ringingPeak, 1e-3f);
    EXPECT_LT(resetPeak, 1e-6f);
}

TEST(TwoInstances, DrawTheirDitherWordsOneAfterTheOther) {
    const Settings settings{48000.0, 5.0f, 0.8f, 0.6f};
    Stereo in = testSignal(700, 5);
    std::vector<UInt32> blocks{700};
    // Both units draw from the one std::rand sequence. They are opened and initialised first, then
    // second, and the reference engines below are made and reset in that same order, so each pair
    // gets the same words.
    std::srand(99);
    auto first = UnitHost::open(Entry::componentManager);
    auto second = UnitHost::open(Entry::factory);
    ASSERT_TRUE(first && second);
    for (UnitHost* host : {first.get(), second.get()}) {
        ASSERT_EQ(host->useInputFeed(), noErr);
        ASSERT_EQ(host->setSampleRate(settings.sampleRate), noErr);
        applySettings(*host, settings);
    }
    ASSERT_EQ(first->initialize(), noErr);
    ASSERT_EQ(second->initialize(), noErr);
    double time = 0.0, time2 = 0.0;
    Stereo firstOut = renderUnit(*first, in, blocks, time);
    Stereo secondOut = renderUnit(*second, in, blocks, time2);

    std::srand(99);
    ReferenceEngine firstEngine, secondEngine;
    firstEngine.reset();
    secondEngine.reset();
    // If the two words were equal, the comparisons below could not tell whether the units had
    // drawn in the right order.
    EXPECT_NE(firstEngine.engine().dither.wordL, secondEngine.engine().dither.wordL);
    EXPECT_TRUE(sameBits(firstOut, renderReference(firstEngine, in, blocks, settings)));
    EXPECT_TRUE(sameBits(secondOut, renderReference(secondEngine, in, blocks, settings)));
}

TEST(ComponentManagerEntry, AnswersWhichSelectorsItKnows) {
    const ComponentRoutine entry = UnitLibrary::get().entry;
    for (const SInt16 selector : {kComponentOpenSelect, kComponentCloseSelect, kComponentVersionSelect,
                                  kAudioUnitInitializeSelect, kAudioUnitRenderSelect}) {
        // The instance and the storage are both null: the question must be answerable before a
        // unit is open. The selector asked about travels as the call's parameter.
        ComponentCall canDo(kComponentCanDoSelect, ComponentInstance{nullptr}, selector);
        EXPECT_EQ(entry(canDo.record(), nullptr), 1) << selector;
    }
    ComponentCall canDo(kComponentCanDoSelect, ComponentInstance{nullptr}, SInt16{100});
    EXPECT_EQ(entry(canDo.record(), nullptr), 0);
}

TEST(ComponentManagerEntry, RefusesUnknownSelectorsAndMissingInstances) {
    auto host = UnitHost::open(Entry::componentManager);
    ASSERT_TRUE(host);
    const ComponentRoutine entry = UnitLibrary::get().entry;
    // The storage is valid here, so the selector alone is at fault. The next call turns this
    // round, with a known selector but no storage.
    ComponentCall unknown(SInt16{100}, host->unit());
    EXPECT_EQ(entry(unknown.record(), host->unit()->storage), badComponentSelector);
    ComponentCall version(kComponentVersionSelect, host->unit());
    EXPECT_EQ(entry(version.record(), nullptr), badComponentInstance);
    // Open is the one call here that rightly comes without storage, so what it is refused for is
    // the missing instance. A null record gets the same status.
    ComponentCall openWithoutInstance(kComponentOpenSelect, ComponentInstance{nullptr});
    EXPECT_EQ(entry(openWithoutInstance.record(), nullptr), paramErr);
    EXPECT_EQ(entry(nullptr, nullptr), paramErr);
}

TEST(FactoryEntry, LooksUpNoMethodItDoesNotHave) {
    auto host = UnitHost::open(Entry::factory);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->unit()->plugIn->Lookup(100), nullptr);
    // Open is a member of the plug-in interface itself and is called directly, so Lookup has no
    // method for its selector.
    EXPECT_EQ(host->unit()->plugIn->Lookup(kComponentOpenSelect), nullptr);
}

}  // namespace
}  // namespace glimmerfold::au::test
