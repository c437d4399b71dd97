// The params and state extensions through the plug-in's function pointers: descriptions,
// values, texts both ways, flush while not processing, and the state through streams that
// trickle, fail or hold something else.

#include "test_host.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace glimmerfold::clap_host {
namespace {

// The ids equal the indexes 0 to 2 given to get_info, so 3 serves below both as the first index
// and as the first id that must be refused.
constexpr clap_id selectId = 0, resoId = 1, depthId = 2;

// The reference points at the plug-in's own table of functions. A missing extension ends the test
// with an exception from extension(), not with a call through a null pointer.
const clap_plugin_params_t& paramsOf(const Instance& instance) {
    return instance.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
}

TEST(Params, ThreeParametersWithStableIdsRangesAndFlags) {
    TestHost host;
    Instance instance(host);
    const auto& params = paramsOf(instance);
    ASSERT_EQ(params.count(instance.plugin()), 3u);
    struct Expected {
        clap_id id;
        const char* name;
        double minimum, maximum, defaultValue;
        std::uint32_t flags;
    };
    const Expected expected[] = {
        {selectId, "Select", 0.0, 16.0, 0.0, CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM | CLAP_PARAM_IS_AUTOMATABLE},
        {resoId, "Reso", 0.0, 1.0, 0.5, CLAP_PARAM_IS_AUTOMATABLE},
        {depthId, "Depth", 0.0, 1.0, 0.5, CLAP_PARAM_IS_AUTOMATABLE},
    };
    for (std::uint32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(expected[index].name);
        clap_param_info_t info;
        // Filled with a non-zero pattern, so that a field the plug-in forgets to write cannot pass
        // for an expected 0.0 or an empty module.
        std::memset(&info, 0xA5, sizeof info);
        ASSERT_TRUE(params.get_info(instance.plugin(), index, &info));
        EXPECT_EQ(info.id, expected[index].id);
        EXPECT_STREQ(info.name, expected[index].name);
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.min_value, expected[index].minimum);
        EXPECT_EQ(info.max_value, expected[index].maximum);
        EXPECT_EQ(info.default_value, expected[index].defaultValue);
        EXPECT_EQ(info.flags, expected[index].flags);
        // A fresh instance must already hold the default it describes, before any event or state
        // has reached it.
        EXPECT_EQ(instance.value(info.id), expected[index].defaultValue);
    }
    clap_param_info_t info{};
    EXPECT_FALSE(params.get_info(instance.plugin(), 3, &info));
    EXPECT_FALSE(params.get_info(instance.plugin(), 0, nullptr));
    // -1.0 lies outside all three ranges. It must still be there after the refused calls, which
    // shows that a refusal leaves the caller's variable alone.
    double value = -1.0;
    EXPECT_FALSE(params.get_value(instance.plugin(), 3, &value));
    EXPECT_FALSE(params.get_value(instance.plugin(), CLAP_INVALID_ID, &value));
    EXPECT_EQ(value, -1.0);
}

TEST(Params, ValueTextsAreTheRoomNamesAndTheValuesWithTheirShares) {
    TestHost host;
    Instance instance(host);
    const auto& params = paramsOf(instance);
    struct Case {
        clap_id id;
        double value;
        const char* text;
    };
    // Select is cut and limited before it is shown: 5.7 gives room 5, 40 gives room 16. The shares
    // by the formulas: Reso 0.7 gives 0.64 x (1 - 0.09) = 0.5824, so 58; Depth 0.25 gives 1 -
    // 0.5625 = 0.4375, so 44; Depth 1/3 gives 1 - 4/9 = 0.556, so 56.
    std::vector<Case> cases = {
        {selectId, 5.7, "Room 5"},    {selectId, 16.0, "Room 16"}, {selectId, 40.0, "Room 16"},
        {selectId, -3.0, "Room 0"},
        // The float in the fewest decimals that read back as it, and its share in whole percent:
        // Reso 0.64 x (1 - (1 - r)^2), Depth 1 - (1 - d)^2.
        {resoId, 0.7, "0.7 (58 % feedback)"}, {resoId, 0.5, "0.5 (48 % feedback)"},
        {resoId, 1.0, "1 (64 % feedback)"},   {resoId, 0.0, "0 (0 % feedback)"},
        {depthId, 0.25, "0.25 (44 % wet)"},   {depthId, 1.0 / 3.0, "0.33333334 (56 % wet)"},
    };
    // The cases added below keep bare pointers into these strings, so the vector has to stay
    // unchanged for as long as the cases are used.
    const std::vector<std::string> roomTexts = {"Room 0",  "Room 1",  "Room 2",  "Room 3",  "Room 4",  "Room 5",
                                                "Room 6",  "Room 7",  "Room 8",  "Room 9",  "Room 10", "Room 11",
                                                "Room 12", "Room 13", "Room 14", "Room 15", "Room 16"};
    for (int room = 0; room <= 16; ++room) cases.push_back({selectId, double(room), roomTexts[std::size_t(room)].c_str()});
    for (const Case& c : cases) {
        char text[64];
        // The fill holds no zero byte, so a terminating NUL found later was written by the
        // plug-in.
        std::memset(text, 0x7F, sizeof text);
        ASSERT_TRUE(params.value_to_text(instance.plugin(), c.id, c.value, text, sizeof text)) << c.value;
        EXPECT_STREQ(text, c.text) << "parameter " << c.id << " at " << c.value;
        // And back: a text reads as a value that shows the same text.
        double back = -1.0;
        // Texts are compared on the way back, not values, since a text may hold less than the
        // value did: 5.7 shows as "Room 5", and nothing in that leads back to 5.7.
        ASSERT_TRUE(params.text_to_value(instance.plugin(), c.id, text, &back)) << text;
        char again[64];
        ASSERT_TRUE(params.value_to_text(instance.plugin(), c.id, back, again, sizeof again));
        EXPECT_STREQ(again, c.text);
    }
    // A short buffer gets as much as fits and a terminating NUL, nothing past it.
    char small[8];
    std::memset(small, 0x7F, sizeof small);
    // A size of 5 leaves room for four characters and the NUL, so "Room 12" ends as "Room".
    // small[5] is the first byte past the stated size and must keep its fill.
    ASSERT_TRUE(params.value_to_text(instance.plugin(), selectId, 12.0, small, 5));
    EXPECT_STREQ(small, "Room");
    EXPECT_EQ(small[5], 0x7F);
    // With a size of 0 not even the NUL fits, so the call must fail and not report an empty text.
    EXPECT_FALSE(params.value_to_text(instance.plugin(), selectId, 12.0, small, 0));
    EXPECT_FALSE(params.value_to_text(instance.plugin(), 3, 0.5, small, sizeof small));
}

TEST(Params, TextsTypedByUsers) {
    TestHost host;
    Instance instance(host);
    const auto& params = paramsOf(instance);
    struct Case {
        clap_id id;
        const char* text;
        bool accepted;
        double value;
    };
    // A number out of range is accepted and limited ("Room 40" gives 16), while a number with
    // something unknown behind it ("0.5x") is refused. A share alone is turned back into its
    // value: 75 % wet solves 1 - (1 - d)^2 = 0.75 with d = 0.5. Where both stand, the value
    // counts: 44 % alone would give about 0.2517, not 0.25.
    const Case cases[] = {
        {selectId, "Room 5", true, 5.0}, {selectId, "12", true, 12.0},     {selectId, " Room 3 ", true, 3.0},
        {selectId, "Room 40", true, 16.0}, {selectId, "-2", true, 0.0},    {selectId, "Hall", false, 0.0},
        {selectId, "", false, 0.0},      {resoId, "0.25", true, 0.25},     {resoId, "2", true, 1.0},
        {resoId, "-1", true, 0.0},       {depthId, "0.75", true, 0.75},    {depthId, "half", false, 0.0},
        {depthId, "0.5x", false, 0.0},   {3, "0.5", false, 0.0},
        {depthId, "0.25 (44 % wet)", true, 0.25}, {depthId, "75 % wet", true, 0.5},
        {resoId, "48 % feedback", true, 0.5},
    };
    for (const Case& c : cases) {
        // -7.0 is outside each range, so it shows whether a refused text left the output
        // untouched.
        double value = -7.0;
        EXPECT_EQ(params.text_to_value(instance.plugin(), c.id, c.text, &value), c.accepted)
            << "'" << c.text << "' for " << c.id;
        EXPECT_EQ(value, c.accepted ? c.value : -7.0) << "'" << c.text << "' for " << c.id;
    }
    double value = 0.0;
    EXPECT_FALSE(params.text_to_value(instance.plugin(), selectId, nullptr, &value));
}

// The state as the plug-in description lays it out, written out independently: "GLMF",
// version 1, then Select, Reso and Depth as little-endian floats.
std::vector<unsigned char> stateBytes(std::uint32_t version, std::uint32_t select, std::uint32_t reso,
                                      std::uint32_t depth) {
    std::vector<unsigned char> bytes = {'G', 'L', 'M', 'F'};
    // Shifting puts the low byte first whatever the byte order of the test machine: 0x3F000000,
    // the float 0.5, becomes 00 00 00 3F. With the four letters and four words a state is 20 bytes
    // long.
    for (const std::uint32_t word : {version, select, reso, depth})
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(word >> (8 * i)));
    return bytes;
}

TEST(Params, FlushTakesChangesWhileNotProcessing) {
    TestHost host;
    Instance instance(host);
    EventList inactive;
    inactive.addParameter(0, selectId, 7.0);
    inactive.addParameter(0, resoId, 1.5);  // limited to the range
    inactive.addParameter(0, 99, 0.3);      // no such parameter
    // An event of a kind that is no parameter change, which flush must pass over. Its size says 40
    // bytes, the 16 of the header and 24 more, and EventList::add copies as many as the size says.
    // The header is therefore first put into an array of 40 bytes, as a lone header would be read
    // past its end.
    clap_event_header_t noteOn{sizeof(clap_event_header_t) + 24, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
    std::array<unsigned char, 40> note{};
    std::memcpy(note.data(), &noteOn, sizeof noteOn);
    inactive.add(reinterpret_cast<const clap_event_header_t*>(note.data()));
    // The second argument picks the thread the call stands for: false is the main thread with the
    // instance inactive, true the audio thread with it active.
    instance.flush(inactive.list(), false);
    EXPECT_EQ(instance.value(selectId), 7.0);
    EXPECT_EQ(instance.value(resoId), 1.0);
    // Still the default: neither the unknown id 99 nor the note may end up in another parameter.
    EXPECT_EQ(instance.value(depthId), 0.5);

    ASSERT_TRUE(instance.activate(48000.0));
    EventList active;
    active.addParameter(0, depthId, 0.125);
    active.addParameter(5, resoId, std::numeric_limits<double>::quiet_NaN());  // the default
    active.addParameter(0, selectId, 16.9);
    instance.flush(active.list(), true);
    EXPECT_EQ(instance.value(depthId), 0.125);
    // Reso stood at 1.0 before this flush, so 0.5 proves that NaN was replaced by the default and
    // not merely ignored.
    EXPECT_EQ(instance.value(resoId), 0.5);
    EXPECT_EQ(instance.value(selectId), 16.0) << "16.9 is room 16, the top of the range";
    // No event list at all must be accepted too, with nothing to apply.
    instance.flush(nullptr, true);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(host.log.ruleBreaks.empty()) << host.log.ruleBreaks.front();
}

// Select is stepped: a fraction from an event, a flush or a state is kept, shown and saved
// as the room that plays, the room number cut toward zero.
TEST(Params, SelectKeepsTheRoomThatPlays) {
    // 0.999 and 15.99 tell cutting from rounding, which would give 1 and 16.
    const struct {
        float sent;
        float room;
    } cases[] = {{5.5f, 5.0f}, {0.999f, 0.0f}, {15.99f, 15.0f}, {16.0f, 16.0f}, {2.0f, 2.0f}};
    // A new host and instance for each case, so that no room is left over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        TestHost host;
        Instance instance(host);
        const auto& state = instance.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
        EventList flushed;
        flushed.addParameter(0, selectId, c.sent);
        instance.flush(flushed.list(), false);
        EXPECT_EQ(instance.value(selectId), c.room) << "flush";
        OutputStream saved;
        ASSERT_TRUE(state.save(instance.plugin(), saved.stream()));
        // The saved word must be the whole room, not the fraction that was sent. The two
        // 0x3F000000 are Reso and Depth at their default 0.5.
        EXPECT_EQ(saved.bytes, stateBytes(1, std::bit_cast<std::uint32_t>(c.room), 0x3F000000, 0x3F000000));

        // The same fraction now comes in through a state, written with its fractional bits as
        // another writer might leave them.
        InputStream loaded(stateBytes(1, std::bit_cast<std::uint32_t>(c.sent), 0x3F000000, 0x3F000000));
        ASSERT_TRUE(state.load(instance.plugin(), loaded.stream()));
        EXPECT_EQ(instance.value(selectId), c.room) << "state";

        ASSERT_TRUE(instance.activate(48000.0));
        ASSERT_TRUE(instance.startProcessing());
        EventList events;
        // The load above has already left the expected room behind. Going to 9 first means that
        // only the second event can bring it back, and that of two events at the same frame the
        // later one counts.
        events.addParameter(0, selectId, 9.0);
        events.addParameter(0, selectId, c.sent);
        // A block of no frames and no audio buffers: its events must be applied all the same.
        clap_process_t empty{};
        empty.in_events = events.list();
        empty.out_events = refusingOutputEvents();
        EXPECT_NE(instance.process(empty), CLAP_PROCESS_ERROR);
        EXPECT_EQ(instance.value(selectId), c.room) << "event";
        instance.stopProcessing();
        instance.deactivate();
    }
}

TEST(State, SavedThroughAStreamThatTakesThreeBytesAtATime) {
    TestHost host;
    Instance instance(host);
    EventList changes;
    changes.addParameter(0, selectId, 5.0);
    changes.addParameter(0, resoId, 0.25);
    changes.addParameter(0, depthId, 1.0);
    instance.flush(changes.list(), false);
    const auto& state = instance.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    // The 20 bytes need seven calls, six of three bytes and one of two, so save has to go on from
    // the count that each write returns.
    OutputStream trickle(3);
    ASSERT_TRUE(state.save(instance.plugin(), trickle.stream()));
    // The words are the floats 5, 0.25 and 1.
    EXPECT_EQ(trickle.bytes, stateBytes(1, 0x40A00000, 0x3E800000, 0x3F800000));

    // This stream takes 3, 3, 3 and 1 bytes and then returns an error. Save must report the
    // failure although half of the state has been written.
    OutputStream failing(3, 10);
    EXPECT_FALSE(state.save(instance.plugin(), failing.stream()));
    EXPECT_FALSE(state.save(instance.plugin(), nullptr));
}

TEST(State, LoadsFromAStreamThatDeliversOneByteAtATime) {
    TestHost host;
    Instance instance(host);
    const auto& state = instance.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    // Pieces of 3 and 7 bytes cut through the four-byte words, and SIZE_MAX hands over as much as
    // each read asks for.
    for (const std::size_t perCall : {std::size_t{1}, std::size_t{3}, std::size_t{7}, SIZE_MAX}) {
        SCOPED_TRACE(perCall);
        InputStream stream(stateBytes(1, 0x41400000, 0x3F400000, 0x3DCCCCCD), perCall);  // 12, 0.75, 0.1f
        // The log adds up over the rounds, so each load is measured against the count just before
        // it.
        const int rescans = host.log.valueRescans;
        ASSERT_TRUE(state.load(instance.plugin(), stream.stream()));
        EXPECT_EQ(instance.value(selectId), 12.0);
        EXPECT_EQ(instance.value(resoId), 0.75);
        // The state holds a float, and widening 0.1f to double does not give the double 0.1.
        EXPECT_EQ(instance.value(depthId), double(0.1f));
        EXPECT_EQ(host.log.valueRescans, rescans + 1) << "the host is told the values changed";
        EventList back;
        // Moves Select away from 12, so that the next round cannot pass on the value this one
        // loaded.
        back.addParameter(0, selectId, 0.0);
        instance.flush(back.list(), false);
    }
    // Values out of range or NaN in a state of ours are limited, as from a host.
    InputStream odd(stateBytes(1, 0x42200000, 0x7FC00000, 0xBF800000));  // 40, NaN, -1
    // A state with the right form loads even if its values are unusable: 40 becomes 16, NaN
    // becomes the default 0.5 and -1 becomes 0. Reso was 0.75 before, so its 0.5 comes from this
    // load.
    ASSERT_TRUE(state.load(instance.plugin(), odd.stream()));
    EXPECT_EQ(instance.value(selectId), 16.0);
    EXPECT_EQ(instance.value(resoId), 0.5);
    EXPECT_EQ(instance.value(depthId), 0.0);
    // A rescan with other flags than the one for values would be counted here.
    EXPECT_EQ(host.log.otherRescans, 0);
}

TEST(State, BrokenDataChangesNothingAndIsRefused) {
    TestHost host;
    Instance instance(host);
    EventList changes;
    // These values differ from the defaults and from those in the good state (8, 0.5, 0.5), so
    // both a reset and a partly applied load would show.
    changes.addParameter(0, selectId, 3.0);
    changes.addParameter(0, resoId, 0.625);
    changes.addParameter(0, depthId, 0.375);
    instance.flush(changes.list(), false);
    const auto& state = instance.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    const std::vector<unsigned char> good = stateBytes(1, 0x41000000, 0x3F000000, 0x3F000000);
    const std::vector<unsigned char> truncated(good.begin(), good.end() - 1);
    std::vector<unsigned char> longer = good;
    longer.push_back(0);
    std::vector<unsigned char> otherMagic = good;
    otherMagic[0] = 'X';
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        std::size_t failAfter = SIZE_MAX;
    };
    // Each row spoils one thing. With failAfter 9 the stream delivers the magic, the version and
    // one byte of Select before the error, so the plug-in has to read to the end before it applies
    // anything.
    const Case cases[] = {
        {"empty", {}},
        {"one byte short", truncated},
        {"a byte too many", longer},
        {"another magic", otherMagic},
        {"version 2", stateBytes(2, 0x41000000, 0x3F000000, 0x3F000000)},
        {"version 0", stateBytes(0, 0x41000000, 0x3F000000, 0x3F000000)},
        {"the VST 2 chunk", {0, 0, 0, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0, 0x3F}},
        {"a read error half way", good, 9},
        {"a read error at the start", good, 0},
    };
    for (const Case& c : cases) {
        InputStream stream(c.bytes, 2, c.failAfter);
        EXPECT_FALSE(state.load(instance.plugin(), stream.stream())) << c.what;
        EXPECT_EQ(instance.value(selectId), 3.0) << c.what;
        EXPECT_EQ(instance.value(resoId), 0.625) << c.what;
        EXPECT_EQ(instance.value(depthId), 0.375) << c.what;
    }
    EXPECT_FALSE(state.load(instance.plugin(), nullptr));
    // Counted over all the cases: a refused load must not tell the host that values changed.
    EXPECT_EQ(host.log.valueRescans, 0);
}

TEST(State, SavedAndLoadedWhileProcessing) {
    TestHost host;
    Instance instance(host);
    ASSERT_TRUE(instance.activate(44100.0));
    ASSERT_TRUE(instance.startProcessing());
    const auto& state = instance.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    InputStream stream(stateBytes(1, 0x40000000, 0x3F800000, 0x00000000));  // 2, 1, 0
    // No block is processed in this test, so the loaded values must be readable, and saved again,
    // without waiting for the audio thread to take them over.
    ASSERT_TRUE(state.load(instance.plugin(), stream.stream()));
    EXPECT_EQ(instance.value(selectId), 2.0);
    OutputStream saved;
    ASSERT_TRUE(state.save(instance.plugin(), saved.stream()));
    EXPECT_EQ(saved.bytes, stateBytes(1, 0x40000000, 0x3F800000, 0x00000000));
    instance.stopProcessing();
    instance.deactivate();
    EXPECT_TRUE(host.log.ruleBreaks.empty());
}

}  // namespace
}  // namespace glimmerfold::clap_host
