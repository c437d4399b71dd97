// What the instance answers outside processing: buses and arrangements, sample sizes,
// latency and tail, the parameters with their texts, and the state in both directions.

#include "host_test_support.h"
#include "vst3/abi/gui.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace glimmerfold::vst3host {
namespace {

// Drives a plug-in instance through its host-facing interfaces and compares the answers with exact
// values. Every test builds its own Instance, so nothing carries over from one test to the next.
// The component and the controller of an instance answer from the same parameter values: what is
// set on the controller appears in the component's saved state, and a state loaded into either is
// read back through the controller. The state tests rest on that, building byte images with
// stateBytes and reading the outcome with valuesOf. Refused calls are checked for their result
// code and, where values could have moved, for leaving them as they were.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Shifts the low byte out first, so the result is the same whatever the byte order of the machine
// running the test: 0x464D4C47 becomes 47 4C 4D 46, which reads "GLMF".
std::vector<unsigned char> littleEndian(std::initializer_list<std::uint32_t> words) {
    std::vector<unsigned char> bytes;
    for (const std::uint32_t word : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(word >> (8 * i)));
    return bytes;
}

// "GLMF", version 1, Select, Reso and Depth as float bits, then the bypass byte.
std::vector<unsigned char> stateBytes(std::uint32_t select, std::uint32_t reso, std::uint32_t depth, int bypass) {
    // Five words make 20 bytes; with the bypass byte a state is 21. A negative bypass leaves that
    // byte out, and the value isn't limited to 0 and 1, so a test can build an image with a bad
    // one.
    std::vector<unsigned char> bytes = littleEndian({0x464D4C47u, 1u, select, reso, depth});
    if (bypass >= 0) bytes.push_back(static_cast<unsigned char>(bypass));
    return bytes;
}

// Index in the array equals parameter id: Select, Reso, Depth, Bypass. It reads through the
// controller even after a load into the component, which makes it a check that both sides agree.
std::array<double, 4> valuesOf(IEditController* controller) {
    return {controller->getParamNormalized(0), controller->getParamNormalized(1), controller->getParamNormalized(2),
            controller->getParamNormalized(3)};
}

TEST(Component, OneStereoBusEachWayAndNoOtherArrangement) {
    Instance instance;
    IComponent* c = instance.component;
    IAudioProcessor* p = instance.processor;
    EXPECT_EQ(c->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(c->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(c->getBusCount(kEvent, kOutput), 0);
    for (const BusDirection dir : {kInput, kOutput}) {
        BusInfo bus{};
        ASSERT_EQ(c->getBusInfo(kAudio, dir, 0, bus), kResultTrue);
        EXPECT_EQ(bus.mediaType, kAudio);
        EXPECT_EQ(bus.direction, dir);
        EXPECT_EQ(bus.channelCount, 2);
        EXPECT_EQ(ascii(bus.name), dir == kInput ? "Stereo In" : "Stereo Out");
        EXPECT_EQ(bus.busType, kMain);
        EXPECT_EQ(bus.flags, BusInfo::kDefaultActive);
        // Index 1 is the first one past the single bus, and events have no bus at all, so even
        // index 0 is refused there. The activation calls below follow the same bounds.
        EXPECT_EQ(c->getBusInfo(kAudio, dir, 1, bus), kInvalidArgument);
        EXPECT_EQ(c->getBusInfo(kEvent, dir, 0, bus), kInvalidArgument);
        EXPECT_EQ(c->activateBus(kAudio, dir, 0, 1), kResultTrue);
        EXPECT_EQ(c->activateBus(kAudio, dir, 1, 1), kInvalidArgument);
        EXPECT_EQ(c->activateBus(kEvent, dir, 0, 1), kInvalidArgument);
    }
    RoutingInfo in{}, out{};
    EXPECT_EQ(c->getRoutingInfo(in, out), kNotImplemented);

    SpeakerArrangement stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono, none = SpeakerArr::kEmpty;
    SpeakerArrangement two[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    EXPECT_EQ(p->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
    // Two kinds of refusal are kept apart. A well-formed request the plug-in can't serve (mono, an
    // empty arrangement, two buses, no input) gets kResultFalse; a malformed one (a count of -1,
    // or a null array with a count of 1) gets kInvalidArgument. A null array with a count of 0 is
    // well formed.
    struct Refused {
        SpeakerArrangement* ins;
        int32 numIns;
        SpeakerArrangement* outs;
        int32 numOuts;
        tresult answer;
    };
    for (const Refused& r : {Refused{&mono, 1, &mono, 1, kResultFalse}, Refused{&stereo, 1, &mono, 1, kResultFalse},
                             Refused{&mono, 1, &stereo, 1, kResultFalse}, Refused{&none, 1, &stereo, 1, kResultFalse},
                             Refused{two, 2, two, 2, kResultFalse}, Refused{nullptr, 0, &stereo, 1, kResultFalse},
                             Refused{nullptr, 0, nullptr, 0, kResultFalse}, Refused{&stereo, -1, &stereo, 1, kInvalidArgument},
                             Refused{nullptr, 1, &stereo, 1, kInvalidArgument}}) {
        EXPECT_EQ(p->setBusArrangements(r.ins, r.numIns, r.outs, r.numOuts), r.answer) << r.numIns << " " << r.numOuts;
        for (const BusDirection dir : {kInput, kOutput}) {
            // Starts as something other than stereo, so the check passes only if the call really
            // writes the arrangement. Asking after every refusal shows that a refused request
            // leaves the earlier one in force.
            SpeakerArrangement kept = 0;
            EXPECT_EQ(p->getBusArrangement(dir, 0, kept), kResultTrue);
            EXPECT_EQ(kept, SpeakerArr::kStereo);
        }
    }
    SpeakerArrangement unused = 0;
    EXPECT_EQ(p->getBusArrangement(kInput, 1, unused), kInvalidArgument);
    // 2 is neither input nor output; the direction has to be checked as well as the index.
    EXPECT_EQ(p->getBusArrangement(2, 0, unused), kInvalidArgument);
}

TEST(Component, SampleSizesLatencyTailAndActivation) {
    Instance instance;
    IAudioProcessor* p = instance.processor;
    EXPECT_EQ(p->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(p->canProcessSampleSize(kSample64), kResultTrue);
    // kSample32 and kSample64 are 0 and 1, so 2 is the first value that names no sample size. The
    // setup further down is refused for the same number.
    EXPECT_EQ(p->canProcessSampleSize(2), kResultFalse);
    EXPECT_EQ(p->getLatencySamples(), 0u);
    EXPECT_EQ(instance.component->setIoMode(kSimple), kNotImplemented);
    // A scanner switches off an instance it never switched on.
    EXPECT_EQ(instance.component->setActive(0), kResultOk);

    // Only the sample size is wrong here and only the rate in the next setup, so each answer can
    // be traced to one field: an unsupported size gets kResultFalse, a rate of 0 kInvalidArgument.
    ProcessSetup wrongSize{kRealtime, 2, 512, 48000.0};
    EXPECT_EQ(p->setupProcessing(wrongSize), kResultFalse);
    ProcessSetup noRate{kRealtime, kSample32, 512, 0.0};
    EXPECT_EQ(p->setupProcessing(noRate), kInvalidArgument);
    // 20,000 network ticks: every 2 samples up to 48 kHz, 3 at 96 kHz, 5 at 192 kHz.
    for (const auto& [rate, tail] : {std::pair{44100.0, 40000u}, std::pair{48000.0, 40000u}, std::pair{96000.0, 60000u},
                                     std::pair{192000.0, 100000u}}) {
        // Setup is repeated on the same inactive instance, and the tail has to follow the latest
        // rate. At 96 kHz 20,000 ticks of 3 samples give 60,000; at 192 kHz 5 samples give
        // 100,000.
        ProcessSetup setup{kOffline, kSample64, 1024, rate};
        ASSERT_EQ(p->setupProcessing(setup), kResultOk);
        EXPECT_EQ(p->getTailSamples(), tail) << rate;
    }
    // The calls nest as a host makes them: setup first, then active, then processing, and back out
    // in the reverse order.
    EXPECT_EQ(instance.component->setActive(1), kResultOk);
    EXPECT_EQ(p->setProcessing(1), kResultOk);
    EXPECT_EQ(p->setProcessing(0), kResultOk);
    EXPECT_EQ(p->setProcessing(1), kResultOk);  // on and off without processing between
    EXPECT_EQ(p->setProcessing(0), kResultOk);
    EXPECT_EQ(instance.component->setActive(0), kResultOk);
}

TEST(Controller, FourParametersOneOfThemTheBypass) {
    Instance instance;
    IEditController* c = instance.controller;
    ASSERT_EQ(c->getParameterCount(), 4);
    struct Expected {
        ParamID id;
        const char* title;
        int32 steps;
        double defaultValue;
        int32 flags;
    };
    constexpr int32 automate = ParameterInfo::kCanAutomate;
    // A step count is one less than the number of values: 16 steps give Select the 17 rooms 0 to
    // 16, 1 step gives Bypass off and on, and 0 means continuous. The row number doubles as the
    // id, which the loop checks.
    const Expected expected[] = {{0, "Select", 16, 0.0, automate | ParameterInfo::kIsList},
                                 {1, "Reso", 0, 0.5, automate},
                                 {2, "Depth", 0, 0.5, automate},
                                 {3, "Bypass", 1, 0.0, automate | ParameterInfo::kIsBypass}};
    for (int32 i = 0; i < 4; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(c->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, expected[i].id);
        EXPECT_EQ(ascii(info.title), expected[i].title);
        EXPECT_EQ(ascii(info.shortTitle), expected[i].title);
        EXPECT_EQ(ascii(info.units), "");
        EXPECT_EQ(info.stepCount, expected[i].steps);
        EXPECT_EQ(info.defaultNormalizedValue, expected[i].defaultValue);
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_EQ(info.flags, expected[i].flags);
        // A new instance must already stand at the defaults it announces, before any state is
        // loaded. Exact comparison works because 0.0 and 0.5 have exact binary forms.
        EXPECT_EQ(c->getParamNormalized(info.id), expected[i].defaultValue);
    }
    ParameterInfo info{};
    EXPECT_EQ(c->getParameterInfo(4, info), kInvalidArgument);
    EXPECT_EQ(c->getParameterInfo(-1, info), kInvalidArgument);
    // The editor where the binary carries it (Linux); elsewhere the host shows its own controls.
    IPlugView* view = c->createView("editor");
    EXPECT_EQ(view != nullptr, bool(GLIMMERFOLD_VST3_EDITOR));
    // createView hands over a reference, so the caller has to release the view even when it is
    // never attached.
    if (view) view->release();
    // The view name is matched with its case, and a null name is answered with no view.
    EXPECT_EQ(c->createView("Editor"), nullptr);
    EXPECT_EQ(c->createView(nullptr), nullptr);
}

#if defined(__APPLE__) && GLIMMERFOLD_VST3_EDITOR
// The macOS view short of attaching it (that needs a window): an NSView and no other type,
// 640 x 420 points before and after a host's scale, which it leaves alone.
TEST(Controller, EditorViewTakesAnNsViewSizedInPoints) {
    Instance instance;
    IPlugView* view = instance.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeNSView), kResultTrue);
    // "nsview" differs from the accepted type only in case and the empty string is a prefix of
    // every type, so only a comparison of the whole string passes.
    for (const char* type : {kPlatformTypeHWND, kPlatformTypeX11EmbedWindowID, "HIView", "UIView", "nsview", ""})
        EXPECT_EQ(view->isPlatformTypeSupported(type), kResultFalse) << type;
    // The type is right, but there is no parent to attach to; the view must refuse and still
    // answer the size questions that follow.
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeNSView), kResultFalse);
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.width(), 640);
    EXPECT_EQ(size.height(), 420);
    auto* scaling = query<IPlugViewContentScaleSupport>(view);
    ASSERT_NE(scaling, nullptr);
    EXPECT_EQ(scaling->setContentScaleFactor(2.0f), kResultFalse);
    scaling->release();
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.width(), 640);
    EXPECT_EQ(size.height(), 420);
    view->release();
}
#endif

TEST(Controller, ValueTextsAndTheWayBack) {
    Instance instance;
    IEditController* c = instance.controller;
    // Worked rows: Select 5/16 x 17 = 5.3125 gives Room 5, 1.0 x 17 = 17 is held to 16, and a hair
    // below 16/17 still falls to Room 15. Reso 0.7 gives 0.64 x (1 - 0.09) = 0.5824, shown as 58
    // %. Depth 0.123456789 gives 1 - 0.8765^2, about 0.232, shown as 23 %.
    struct Text {
        ParamID id;
        double value;
        const char* text;
    };
    // Select: min(16, floor(n x 17)); Reso and Depth: the float in the fewest decimals that read
    // back as it, and its share in whole percent: Reso 0.64 x (1 - (1 - r)^2), Depth 1 - (1 - d)^2.
    for (const Text& t : {Text{0, 0.0, "Room 0"}, Text{0, 5.0 / 16, "Room 5"}, Text{0, 0.5, "Room 8"},
                          Text{0, 1.0, "Room 16"}, Text{0, 16.0 / 17 - 1e-12, "Room 15"},
                          Text{1, 0.7, "0.7 (58 % feedback)"}, Text{1, 0.0, "0 (0 % feedback)"},
                          Text{2, 1.0, "1 (100 % wet)"}, Text{2, 0.123456789, "0.12345679 (23 % wet)"},
                          Text{2, 0.5, "0.5 (75 % wet)"}, Text{3, 0.0, "Off"}, Text{3, 1.0, "On"}}) {
        String128 text{};
        ASSERT_EQ(c->getParamStringByValue(t.id, t.value, text), kResultOk);
        EXPECT_EQ(ascii(text), t.text) << t.id << " " << t.value;
    }
    String128 text{};
    // An unknown id and a value outside 0 to 1 are both refused rather than limited. NaN needs its
    // own case, since it compares false with both bounds and slips through a test written as
    // "below 0 or above 1".
    EXPECT_EQ(c->getParamStringByValue(4, 0.5, text), kInvalidArgument);
    EXPECT_EQ(c->getParamStringByValue(1, 1.5, text), kInvalidArgument);
    EXPECT_EQ(c->getParamStringByValue(1, -0.25, text), kInvalidArgument);
    EXPECT_EQ(c->getParamStringByValue(1, nan, text), kInvalidArgument);

    // Select text is a room number over 16: "12" gives 12/16 = 0.75. For Reso and Depth a leading
    // plain number is the value itself, limited to 1, and a share in brackets after it is ignored.
    // A bare percentage is turned back through the curve: 75 % wet is 1 - sqrt(1 - 0.75) = 0.5. A
    // wrong word or a stray character after the number refuses the text.
    struct Parse {
        ParamID id;
        const char16* text;
        tresult answer;
        double value;
    };
    for (const Parse& t : {Parse{0, u"Room 5", kResultOk, 5.0 / 16}, Parse{0, u"12", kResultOk, 0.75},
                           Parse{1, u"0.25", kResultOk, 0.25}, Parse{2, u"7", kResultOk, 1.0},
                           Parse{1, u"0.25 (28 % feedback)", kResultOk, 0.25}, Parse{2, u"75 % wet", kResultOk, 0.5},
                           Parse{3, u"On", kResultOk, 1.0}, Parse{1, u"loud", kResultFalse, 0.0},
                           Parse{0, u"Raum 5", kResultFalse, 0.0}, Parse{1, u"0.5\u00e9", kResultFalse, 0.0}}) {
        // The parser gets a full 128-unit buffer as a host would pass it; the zero fill supplies
        // the terminator that copy_n leaves out.
        std::array<char16, 128> units{};
        std::copy_n(t.text, std::char_traits<char16>::length(t.text), units.begin());
        ParamValue value = -1.0;
        EXPECT_EQ(c->getParamValueByString(t.id, units.data(), value), t.answer) << t.id;
        // The value counts only on success; the 0.0 in the refused rows is a filler that isn't
        // compared.
        if (t.answer == kResultOk) {
            EXPECT_EQ(value, t.value) << t.id;
        }
    }
    ParamValue value = -1.0;
    // The text "5" is valid for a known parameter, so the unknown id 9 is the one reason left to
    // refuse it.
    std::array<char16, 128> five{u'5'};
    EXPECT_EQ(c->getParamValueByString(9, five.data(), value), kInvalidArgument);

    // Plain values are room numbers for Select, 0 or 1 for Bypass and the normalized value itself
    // for Reso. Out-of-range plain input is limited, unlike normalized input to the setter: 40
    // becomes room 16, so 1.0, and -3 becomes 0.
    EXPECT_EQ(c->normalizedParamToPlain(0, 0.5), 8.0);
    EXPECT_EQ(c->normalizedParamToPlain(0, 1.0), 16.0);
    EXPECT_EQ(c->plainParamToNormalized(0, 8.0), 0.5);
    EXPECT_EQ(c->plainParamToNormalized(0, 40.0), 1.0);
    EXPECT_EQ(c->normalizedParamToPlain(1, 0.25), 0.25);
    EXPECT_EQ(c->normalizedParamToPlain(3, 0.75), 1.0);
    EXPECT_EQ(c->plainParamToNormalized(2, -3.0), 0.0);
}

TEST(Controller, ValuesAreSetWithinRangeOnlyAndNoHandlerIsCalled) {
    Instance instance;
    IEditController* c = instance.controller;
    ComponentHandler handler;
    EXPECT_EQ(c->setComponentHandler(&handler), kResultTrue);
    // One reference is the test's own, the second is the controller's for as long as it keeps the
    // handler.
    EXPECT_EQ(handler.references, 2u);
    EXPECT_EQ(c->setParamNormalized(1, 0.3), kResultOk);
    // 0.3 has no exact binary form and differs between float and double, so equality here means
    // the controller returns the double it was given, not one narrowed to float.
    EXPECT_EQ(c->getParamNormalized(1), 0.3);
    for (const double bad : {1.5, -0.1, nan}) {
        EXPECT_EQ(c->setParamNormalized(1, bad), kInvalidArgument) << bad;
        EXPECT_EQ(c->getParamNormalized(1), 0.3);
    }
    EXPECT_EQ(c->setParamNormalized(4, 0.5), kInvalidArgument);
    EXPECT_EQ(c->setParamNormalized(kNoParamId, 0.5), kInvalidArgument);
    // The getter has no result code to refuse with, so an unknown id reads as 0.0.
    EXPECT_EQ(c->getParamNormalized(4), 0.0);
    EXPECT_EQ(c->terminate(), kResultOk);
    // Keeps the instance's flag in step with the terminate call the test has just made itself.
    instance.initialized = false;
    EXPECT_EQ(handler.references, 1u) << "terminate releases the handler";
    // The handler is for edits that start in the plug-in. Calling it for values the host sets
    // would echo the host's own changes back to it.
    EXPECT_EQ(handler.calls, 0);
}

// Hosts save the processor's state without handing it the pending changes first: it holds
// what the host set last, on the controller too.
TEST(State, HoldsTheValuesSetLastAndRestoresThemThroughShortReads) {
    Instance instance;
    IEditController* c = instance.controller;
    ASSERT_EQ(c->setParamNormalized(0, 5.0 / 16), kResultOk);
    ASSERT_EQ(c->setParamNormalized(1, 0.25), kResultOk);
    ASSERT_EQ(c->setParamNormalized(2, 0.75), kResultOk);
    ASSERT_EQ(c->setParamNormalized(3, 1.0), kResultOk);
    MemoryStream saved;
    ASSERT_EQ(instance.component->getState(&saved), kResultOk);
    // Select is stored as the room number, not the normalized value: 5/16 goes in and 5.0 as a
    // float comes out.
    EXPECT_EQ(saved.bytes, stateBytes(0x40A00000, 0x3E800000, 0x3F400000, 1));  // 5, 0.25, 0.75, on
    MemoryStream controllerSaved;
    EXPECT_EQ(c->getState(&controllerSaved), kResultOk);
    // The controller has nothing of its own to save, as the component's state already carries the
    // four values. Saving still succeeds, with no bytes.
    EXPECT_TRUE(controllerSaved.bytes.empty());

    // A state written in pieces: the writer goes on until all of it is taken.
    Instance other;
    MemoryStream refusing;
    refusing.writeLimit = 7;
    EXPECT_NE(other.component->getState(&refusing), kResultOk);

    // Limits of 1 and 3 split the four-byte words across reads, so the reader has to go on after a
    // short read; 64 exceeds the 21 bytes and lets them through at once.
    for (const std::size_t limit : {std::size_t(1), std::size_t(3), std::size_t(64)}) {
        MemoryStream load(saved.bytes);
        load.readLimit = limit;
        ASSERT_EQ(other.component->setState(&load), kResultOk) << limit;
        EXPECT_EQ(valuesOf(other.controller), (std::array{5.0 / 16, 0.25, 0.75, 1.0})) << limit;
    }
    MemoryStream empty;
    // The controller's own state is empty, so an empty stream is valid here and must leave the
    // values alone. setState on the component and setComponentState refuse the same stream.
    EXPECT_EQ(other.controller->setState(&empty), kResultOk);
    EXPECT_EQ(valuesOf(other.controller), (std::array{5.0 / 16, 0.25, 0.75, 1.0}));

    // The controller's copy from the same bytes; values a host could not have set are limited.
    Instance third;
    MemoryStream odd(stateBytes(0x41C80000, 0x7FC00000, 0xBF800000, 0));  // 25, NaN, -1
    ASSERT_EQ(third.controller->setComponentState(&odd), kResultOk);
    // 25 is held to room 16, so 1.0; NaN has no nearest value and becomes the default 0.5; -1 is
    // held to 0.
    EXPECT_EQ(valuesOf(third.controller), (std::array{1.0, 0.5, 0.0, 0.0}));
    // The state of the plug-in's other formats, without the bypass byte.
    MemoryStream bare(stateBytes(0x40400000, 0x3F000000, 0x3F000000, -1));
    ASSERT_EQ(third.component->setState(&bare), kResultOk);
    // The 20 bytes without a bypass are a complete state: room 3 gives 3/16, and bypass reads as
    // off.
    EXPECT_EQ(valuesOf(third.controller), (std::array{3.0 / 16, 0.5, 0.5, 0.0}));
}

TEST(State, BrokenStreamsChangeNothingAndAreRefused) {
    Instance instance;
    IEditController* c = instance.controller;
    // 0.125 is neither the default nor the 0.25 in the broken images, so both a reset and a partly
    // applied state would show up in the comparison.
    ASSERT_EQ(c->setParamNormalized(1, 0.125), kResultOk);
    const std::vector<unsigned char> good = stateBytes(0x40A00000, 0x3E800000, 0x3F400000, 1);
    std::vector<unsigned char> wrongMagic = good, wrongVersion = good, tooLong = good, badBypass = good;
    wrongMagic[0] = 'X';
    // Byte 4 is the low byte of the version word, right after the four of the magic, so this makes
    // it version 2.
    wrongVersion[4] = 2;
    tooLong.push_back(0);
    badBypass.back() = 2;
    struct Broken {
        const char* what;
        std::vector<unsigned char> bytes;
        // The largest size_t stands for a stream that doesn't fail, so only the last two cases
        // have to set it.
        std::size_t failAfter = ~std::size_t{0};
    };
    // The cut at 13 falls one byte into Reso, after the 8 header bytes and Select. Failing after
    // 20 bytes differs from ending there: 20 bytes and a clean end are a valid state without
    // bypass, while a read error at the same place must be refused. With the extra byte or the bad
    // bypass the fault comes after good values, so nothing may be applied until the whole stream
    // has been checked.
    const Broken cases[] = {{"empty", {}},
                            {"cut inside the values", std::vector<unsigned char>(good.begin(), good.begin() + 13)},
                            {"cut inside the header", std::vector<unsigned char>(good.begin(), good.begin() + 3)},
                            {"another magic", wrongMagic},
                            {"another version", wrongVersion},
                            {"longer than a state", tooLong},
                            {"a bypass byte of 2", badBypass},
                            {"a stream that fails after 8 bytes", good, 8},
                            {"a stream that fails before the bypass byte", good, 20}};
    const std::array<double, 4> before = valuesOf(c);
    for (const Broken& broken : cases) {
        // Both ways in must refuse the same images, and the values are compared after each one, so
        // a change is pinned to the case that caused it.
        for (const bool component : {true, false}) {
            MemoryStream stream(broken.bytes);
            stream.failAfter = broken.failAfter;
            stream.readLimit = 3;
            const tresult answer = component ? instance.component->setState(&stream) : c->setComponentState(&stream);
            EXPECT_NE(answer, kResultOk) << broken.what;
            EXPECT_EQ(valuesOf(c), before) << broken.what;
        }
    }
    EXPECT_EQ(instance.component->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(c->setComponentState(nullptr), kInvalidArgument);
    EXPECT_EQ(instance.component->getState(nullptr), kInvalidArgument);
}

}  // namespace
}  // namespace glimmerfold::vst3host
