// Audio through process in 32 and 64 bit, compared bit for bit with the engine linked
// directly into this program: parameter events at their frames against separate engine
// blocks with the values set between them, events the plug-in must pass over, blocks it
// must refuse, and the fresh dither words of activate and reset.

#include "test_host.h"

#include "engine/dither.h"
#include "engine/engine_state.h"
#include "engine/process_block.h"
#include "plugin/aligned_allocation.h"
#include "plugin/parameters.h"
#include "plugin/room_index.h"

#include "tests/support/noise_burst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace glimmerfold::clap_host {
namespace {

using Signal = test::NoiseBurst;

enum class Precision { single, twice };

// `time` counts frames from the block's start. `id` indexes the session's three values, so a
// change that reaches the reference must have an id of 0, 1 or 2.
struct Change {
    std::uint32_t time;
    clap_id id;
    double value;
};

// What a block is heard as: the engine run up to each change's frame, the value set, on
// to the next one; changes at or past the block's end take effect after it.
struct Block {
    std::uint32_t frames;
    Precision precision = Precision::single;
    // The output pointers are the input pointers, so the results are read back from the input
    // arrays.
    bool inPlace = false;
    std::vector<Change> sent = {};   // the parameter events, in the host's order
    std::vector<Change> heard = {};  // in time order, as the engine must hear them; empty: as sent
    bool foreignEvents = false;      // events of other types, spaces and parameters between them
};

// Stricter than ==, which takes 0.0 and -0.0 as equal, and kinder to NaN, which matches itself
// here if the bits agree.
template <class Sample>
bool sameBits(Sample a, Sample b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One instance under a test host, and a reference engine that starts from the same dither words.
class Session {
public:
    Session(double sampleRate, unsigned seed) : instance(host) { activate(sampleRate, seed); }

    // Processing must stop before the instance is deactivated. The log is read last so that it
    // also covers these two calls, and front() is evaluated only if the list has entries.
    ~Session() {
        instance.stopProcessing();
        instance.deactivate();
        EXPECT_TRUE(host.log.ruleBreaks.empty()) << host.log.ruleBreaks.front();
    }

    // The plug-in's activate draws the engine's words, then the spare for the next reset.
    void activate(double sampleRate, unsigned seed) {
        rate = sampleRate;
        // Both sides draw from std::rand. Seeding it the same before the plug-in's activation and
        // again before the reference's draws gives them the same words, provided the reference
        // draws in the same order: engine first, spare second.
        std::srand(seed);
        // The last two arguments are the smallest and largest block; the tests here send at most
        // 4096 frames.
        ASSERT_TRUE(instance.activate(sampleRate, 1, 8192));
        std::srand(seed);
        reset(*reference);
        seedDither(spare);
        ASSERT_TRUE(instance.startProcessing());
    }

    // Parameter values and the steady time carry over; the rate, the engine state and both sets of
    // dither words start anew.
    void reactivate(double sampleRate, unsigned seed) {
        instance.stopProcessing();
        instance.deactivate();
        activate(sampleRate, seed);
    }

    // A reset takes the spare words; a second one before the main thread drew new ones
    // lets the words run on.
    void resetTakingTheSpare() {
        const int requested = host.log.callbacksRequested;
        instance.reset();
        // The reset gives the reference dither words of its own, so the spare must be copied in
        // after it. The spare is then used up: call `mainThreadDraws` or `reactivate` before this
        // method is used again.
        reset(*reference);
        reference->dither = spare;
        EXPECT_EQ(host.log.callbacksRequested, requested + 1) << "the reset asks for the main thread";
    }

    void resetWithoutASpare() {
        const int requested = host.log.callbacksRequested;
        instance.reset();
        // Saved before the reset, which would replace the words, and put back after it. No further
        // callback may be requested, as the one from the earlier reset is still unanswered.
        const DitherState running = reference->dither;
        reset(*reference);
        reference->dither = running;
        EXPECT_EQ(host.log.callbacksRequested, requested);
    }

    // Seeds twice with one number, as `activate` does, so that the plug-in's new spare and the
    // copy kept here are equal.
    void mainThreadDraws(unsigned seed) {
        std::srand(seed);
        instance.onMainThread();
        std::srand(seed);
        seedDither(spare);
    }

    // While the spare is unused, the main thread has nothing to draw.
    void mainThreadKeepsTheSpare(unsigned seed) {
        // `spare` is left alone. With a seed other than the one it was drawn from, a plug-in that
        // drew here anyway would differ from the reference after the next reset.
        std::srand(seed);
        instance.onMainThread();
    }

    ::testing::AssertionResult run(const Block& block, const Signal& signal, std::size_t start) {
        return block.precision == Precision::single ? runBlock<float>(block, signal, start)
                                                    : runBlock<double>(block, signal, start);
    }

    Instance& plugin() { return instance; }
    // The engine's block of no frames, for blocks the plug-in refused: its changes still count.
    void hearChanges(const std::vector<Change>& changes) {
        // Changes the values alone; the engine hears them at the next `runReference`. Limiting and
        // narrowing to float happen here, so the reference gets a value in range whatever was
        // sent.
        for (const Change& change : changes) values[change.id] = plugin::limitToRange(int(change.id), float(change.value));
    }

    double energy = 0.0;  // of everything compared, to show it was not silence

private:
    template <class Sample>
    void runReference(const std::vector<Sample>& inL, const std::vector<Sample>& inR, std::vector<Sample>& outL,
                      std::vector<Sample>& outR, std::uint32_t from, std::uint32_t to) {
        // Covers empty stretches and late events. From 600 to 200 there is nothing to run, and the
        // unsigned subtraction below would wrap.
        if (to <= from) return;
        const std::int32_t room = plugin::roomIndexFromRoomNumber(values[0]);
        const auto frames = static_cast<std::int32_t>(to - from);
        // Float blocks name an output stage of their own, while double blocks use the call without
        // one. Both advance the same engine state, so precisions can alternate between blocks.
        if constexpr (std::is_same_v<Sample, float>)
            processBlock(*reference, inL.data() + from, inR.data() + from, outL.data() + from, outR.data() + from,
                         frames, {rate, room, values[1], values[2]}, FloatOutputStage::finishFrameFloat);
        else
            processBlock(*reference, inL.data() + from, inR.data() + from, outL.data() + from, outR.data() + from,
                         frames, {rate, room, values[1], values[2]});
    }

    // Runs the reference over the block, then the plug-in, and compares every frame. The signal
    // must reach at least to `start` + `block.frames`.
    template <class Sample>
    ::testing::AssertionResult runBlock(const Block& block, const Signal& signal, std::size_t start) {
        const std::size_t n = block.frames;
        // The outputs start at -7, so a frame the plug-in leaves unwritten shows up in the
        // comparison.
        std::vector<Sample> inL(n), inR(n), outL(n, Sample(-7)), outR(n, Sample(-7));
        for (std::size_t i = 0; i < n; ++i) {
            inL[i] = static_cast<Sample>(signal.left[start + i]);
            inR[i] = static_cast<Sample>(signal.right[start + i]);
        }

        // The reference has to run first: processing in place overwrites inL and inR, which it
        // reads.
        std::vector<Sample> refL(n), refR(n);
        std::uint32_t position = 0;
        // Cuts the block at each change. With 1024 frames and changes at 600, 200 and 800, the
        // engine runs 0 to 600, takes the first two values there, runs on to 800, takes the third
        // and finishes at 1024.
        for (const Change& change : block.heard.empty() ? block.sent : block.heard) {
            // A time past the end is pulled back to it: 70000 in a block of 1500 becomes 1500, so
            // the value is set after the last frame and first heard in the next block.
            const std::uint32_t at = std::min(change.time, block.frames);
            runReference(inL, inR, refL, refR, position, at);
            // Keeps a late event from moving the position back, which would run frames twice.
            position = std::max(position, at);
            hearChanges({change});
        }
        runReference(inL, inR, refL, refR, position, block.frames);

        EventList events;
        for (const Change& change : block.sent) {
            // These share the frame of the real change and come just before it in the list.
            if (block.foreignEvents) addForeignEvents(events, change.time);
            events.addParameter(change.time, change.id, change.value);
        }
        Sample* inputs[2] = {inL.data(), inR.data()};
        Sample* outputs[2] = {outL.data(), outR.data()};
        clap_audio_buffer_t in{}, out{};
        // Only the pointers of the block's own precision are set; the others stay null.
        if constexpr (std::is_same_v<Sample, float>) {
            in.data32 = inputs;
            out.data32 = block.inPlace ? inputs : outputs;
        } else {
            in.data64 = inputs;
            out.data64 = block.inPlace ? inputs : outputs;
        }
        in.channel_count = out.channel_count = 2;
        // Starts with every channel claimed constant, so a plug-in that leaves the mask untouched
        // fails the check below. A block without frames is exempt.
        out.constant_mask = ~std::uint64_t{0};
        clap_process_t process{};
        process.steady_time = steadyTime;
        process.frames_count = block.frames;
        process.audio_inputs = &in;
        process.audio_outputs = &out;
        process.audio_inputs_count = process.audio_outputs_count = 1;
        process.in_events = events.list();
        process.out_events = refusingOutputEvents();
        const clap_process_status status = instance.process(process);
        steadyTime += block.frames;
        // Any other status, errors included, fails the block before its samples are looked at.
        if (status != CLAP_PROCESS_CONTINUE && status != CLAP_PROCESS_TAIL)
            return ::testing::AssertionFailure() << "process answered " << status;
        if (n > 0 && out.constant_mask != 0) return ::testing::AssertionFailure() << "the output claims constant channels";

        const std::vector<Sample>& gotL = block.inPlace ? inL : outL;
        const std::vector<Sample>& gotR = block.inPlace ? inR : outR;
        for (std::size_t i = 0; i < n; ++i) {
            if (!sameBits(gotL[i], refL[i]) || !sameBits(gotR[i], refR[i]))
                return ::testing::AssertionFailure() << "frame " << i << " of the block: plug-in " << gotL[i] << ", "
                                                     << gotR[i] << "; engine " << refL[i] << ", " << refR[i];
            // Summed from the reference, whose samples have just been found equal to the
            // plug-in's.
            energy += static_cast<double>(refL[i]) * refL[i] + static_cast<double>(refR[i]) * refR[i];
        }
        return ::testing::AssertionSuccess();
    }

    // A note, a transport, a modulation, a value for a parameter the plug-in lacks and one
    // in another event space: none of them may change anything.
    static void addForeignEvents(EventList& events, std::uint32_t time) {
        clap_event_header_t note{40, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, CLAP_EVENT_IS_LIVE};
        // The header claims 40 bytes, so it sits at the front of a zeroed buffer of that size and
        // whoever goes by the claimed size stays inside it.
        std::vector<unsigned char> noteBytes(40);
        std::memcpy(noteBytes.data(), &note, sizeof note);
        events.add(reinterpret_cast<const clap_event_header_t*>(noteBytes.data()));
        clap_event_transport_t transport{};
        transport.header = {sizeof transport, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        transport.tempo = 120.0;
        events.add(&transport.header);
        clap_event_param_value_t modulation = parameterEvent(time, 0, 9.0);
        // Otherwise built like a value event, for a parameter that exists: the type alone sets it
        // apart.
        modulation.header.type = CLAP_EVENT_PARAM_MOD;
        events.add(&modulation.header);
        // The ids run from 0 to 2, so 3 is the first one past them.
        const clap_event_param_value_t unknown = parameterEvent(time, 3, 0.0);
        events.add(&unknown.header);
        clap_event_param_value_t elsewhere = parameterEvent(time, 1, 0.0);
        // Id and value would be valid in the core space; only the space id marks this event as
        // foreign.
        elsewhere.header.space_id = 0x7A11;
        events.add(&elsewhere.header);
        clap_event_param_value_t cut = parameterEvent(time, 2, 0.0);
        // The header takes 16 bytes and the parameter id the next 4, so 20 ends right after the
        // id.
        cut.header.size = 20;  // claims to end before its value
        events.add(&cut.header);
        clap_event_header_t future{16, time, CLAP_CORE_EVENT_SPACE_ID, 0x4242, 0};
        events.add(&future);
    }

    // Declared before `instance`, which is built with it and, in reverse order, destroyed before
    // it.
    TestHost host;
    Instance instance;
    plugin::AlignedPtr<EngineState> reference = plugin::makeAligned<EngineState>();
    // Holds the words the plug-in's next reset should take; `activate` fills it first.
    DitherState spare;
    double rate = 0.0;
    std::int64_t steadyTime = 0;
    // Indexed by parameter id, 0 being the room number. These must equal the values a new plug-in
    // starts with, or blocks sent before any change would not match.
    float values[3] = {0.0f, 0.5f, 0.5f};
};

// The blocks of a scenario play back to back on one session, so each starts from the state the
// last one left.
struct Scenario {
    const char* what;
    double sampleRate;
    std::vector<Block> blocks;
};

// Change i falls at frame i * step and goes to parameter i % 3. Parameter 0 gets whole numbers
// from 0 to 16, the others hundredths below 1: i = 18 sets parameter 0 to 1, and i = 19 sets
// parameter 1 to 0.19.
std::vector<Change> everyFrames(std::uint32_t step, std::uint32_t count) {
    std::vector<Change> changes;
    for (std::uint32_t i = 0; i < count; ++i)
        changes.push_back({i * step, i % 3, i % 3 == 0 ? double(i % 17) : 0.01 * double(i % 100)});
    return changes;
}

TEST(Audio, ProcessMatchesTheEngineBitForBit) {
    constexpr auto single = Precision::single;
    constexpr auto twice = Precision::twice;
    // A block lists its frames, precision, in-place flag, changes sent, changes heard and the
    // foreign-events flag; what is left out keeps its default. A change lists its time, id and
    // value.
    const Scenario scenarios[] = {
        {"44.1 kHz, float, block sizes 4096, 1, odd and 0", 44100.0, {{4096}, {1}, {333}, {0}, {4096}, {1}, {4096}}},
        {"48 kHz, double, in place", 48000.0, {{4096, twice, true}, {0, twice, true}, {1, twice, true}, {777, twice, true}}},
        {"96 kHz, the two precisions taking turns on one engine", 96000.0,
         {{1000, single}, {1001, twice}, {1, single}, {1, twice}, {4096, single, true}, {4096, twice}}},
        {"88.2 kHz, parameter events at frames inside the block", 88200.0,
         {{1500},
          {2000, single, false, {{0, 0, 5.0}, {1, 1, 0.95}, {1999, 2, 1.0}}},
          {2000, twice, false, {{700, 0, 16.0}, {700, 1, 0.2}, {1300, 0, 16.5}}},
          {999, single, true, {{1, 0, 3.0}, {500, 0, 3.9}, {998, 0, 11.0}}},
          {4096, twice, true, {{0, 2, 0.0}, {4095, 2, 0.75}}}}},
        {"44.1 kHz, changes at and past the block's end take effect after it", 44100.0,
         {{1500, single, false, {{100, 1, 1.0}, {1500, 0, 9.0}, {70000, 2, 0.1}}}, {512}, {512, twice, false, {{512, 1, 0.0}}}}},
        {"48 kHz, events out of order apply when met", 48000.0,
         {{1500},
          {1024, single, false, {{600, 0, 7.0}, {200, 1, 0.9}, {800, 2, 0.3}}, {{600, 0, 7.0}, {600, 1, 0.9}, {800, 2, 0.3}}},
          {1024, twice, false, {{900, 0, 2.0}, {0, 0, 4.0}}, {{900, 0, 2.0}, {900, 0, 4.0}}}}},
        {"44.1 kHz, other events among the changes change nothing", 44100.0,
         {{1500, single, false, {{0, 0, 6.0}, {300, 1, 0.8}}, {}, true},
          {2048, twice, true, {{10, 2, 0.9}, {2000, 0, 13.0}}, {}, true}}},
        {"192 kHz, more changes in one block than one pass gathers", 192000.0,
         {{4096, single, false, everyFrames(7, 300)}, {4096, twice, false, everyFrames(13, 200)}}},
        {"22.05 kHz, out-of-range and NaN values limited as from any host", 22050.0,
         {{1500, single, false, {{10, 0, -4.0}, {20, 1, 7.0}, {30, 2, std::numeric_limits<double>::quiet_NaN()}}},
          {2048, twice, false, {{0, 0, 1e30}, {1, 1, -1e300}, {2, 2, -0.0}}}}},
        {"a rate that is no whole number", 44100.7, {{4096}, {4096, twice}, {333}}},
    };
    unsigned seed = 1;
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        std::size_t total = 0;
        for (const Block& block : scenario.blocks) total += block.frames;
        // Long enough for all the blocks together, as each reads on from where the last one
        // stopped.
        const Signal signal(total);
        Session session(scenario.sampleRate, seed++);
        std::size_t position = 0;
        int index = 0;
        for (const Block& block : scenario.blocks) {
            // Stops at the first mismatch, because later blocks would start from engine states
            // that already differ.
            ASSERT_TRUE(session.run(block, signal, position)) << "block " << index;
            position += block.frames;
            ++index;
        }
        // Two silent outputs would also match bit for bit, so the comparison counts only if
        // something sounded.
        EXPECT_GT(session.energy, 0.0);
    }
}

// Events in time order, then one whose frame has passed: each applies when the block reaches
// it and the late one at once, however many come before it.
TEST(Audio, EachEventAppliesAtItsFrameHoweverManyComeFirst) {
    const struct {
        const char* what;
        std::uint32_t inOrder;
        bool late;
        Precision precision;
    } cases[] = {
        {"63 then a late one", 63, true, Precision::single},  {"64 then a late one", 64, true, Precision::twice},
        {"65 then a late one", 65, true, Precision::single},  {"128 then a late one", 128, true, Precision::twice},
        {"200 in order", 200, false, Precision::single},      {"256 in order", 256, false, Precision::twice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With a step of 15 even the longest list stays inside the block: 256 changes end at frame
        // 255 * 15 = 3825, below 4096.
        std::vector<Change> sent = everyFrames(15, c.inOrder);
        // Its frame 5 is long past when it is met. After 65 changes the last was at 64 * 15 = 960,
        // so this value holds from frame 960 on.
        if (c.late) sent.push_back({5, 1, 0.05});
        const Signal signal(1500 + 4096);
        Session session(48000.0, 31);
        ASSERT_TRUE(session.run({1500}, signal, 0));
        EXPECT_TRUE(session.run({4096, c.precision, false, sent}, signal, 1500));
    }
}

TEST(Audio, AnEmptyBlockWithoutBuffersStillTakesItsChanges) {
    const Signal signal(6000);
    Session session(48000.0, 7);
    ASSERT_TRUE(session.run({1500}, signal, 0));
    EventList events;
    events.addParameter(0, 0, 14.0);
    events.addParameter(0, 1, 1.0);
    // All zero: no frames, no ports and null buffer pointers. The event list is the one thing the
    // plug-in has to read.
    clap_process_t empty{};
    // In CLAP, -1 says that no steady time is available.
    empty.steady_time = -1;
    empty.in_events = events.list();
    empty.out_events = refusingOutputEvents();
    const clap_process_status status = session.plugin().process(empty);
    EXPECT_TRUE(status == CLAP_PROCESS_CONTINUE || status == CLAP_PROCESS_TAIL) << status;
    // Gives the reference the same values without running it, as no frame has passed.
    session.hearChanges({{0, 0, 14.0}, {0, 1, 1.0}});
    empty.in_events = nullptr;
    EXPECT_NE(session.plugin().process(empty), CLAP_PROCESS_ERROR) << "a block with no event list";
    // Shows in the audio that both changes were kept and that neither empty block moved the engine
    // on.
    ASSERT_TRUE(session.run({4096, Precision::twice}, signal, 1500));
    EXPECT_EQ(session.plugin().value(0), 14.0);
}

TEST(Audio, BlocksItCannotTakeAreRefusedAndChangeNoAudio) {
    const Signal signal(8192);
    Session session(44100.0, 11);
    ASSERT_TRUE(session.run({1500}, signal, 0));
    std::vector<float> left(256, 0.25f), right(256, -0.25f);
    std::vector<double> wideLeft(256, 1.0), wideRight(256, 1.0);
    float* floats[2] = {left.data(), right.data()};
    double* doubles[2] = {wideLeft.data(), wideRight.data()};
    float* missing[2] = {left.data(), nullptr};
    // The buffers below list 32-bit pointers, 64-bit pointers, channel count, latency and constant
    // mask. The port counts are 1 unless a row overrides them.
    struct Case {
        const char* what;
        clap_audio_buffer_t in, out;
        std::uint32_t inputs = 1, outputs = 1;
    };
    const Case cases[] = {
        {"32-bit in, 64-bit out", {floats, nullptr, 2, 0, 0}, {nullptr, doubles, 2, 0, 0}},
        {"64-bit in, 32-bit out", {nullptr, doubles, 2, 0, 0}, {floats, nullptr, 2, 0, 0}},
        {"both precisions on one buffer", {floats, doubles, 2, 0, 0}, {floats, nullptr, 2, 0, 0}},
        {"one channel", {floats, nullptr, 1, 0, 0}, {floats, nullptr, 1, 0, 0}},
        {"a channel without memory", {missing, nullptr, 2, 0, 0}, {floats, nullptr, 2, 0, 0}},
        {"no buffers", {nullptr, nullptr, 2, 0, 0}, {nullptr, nullptr, 2, 0, 0}},
        {"no input port", {floats, nullptr, 2, 0, 0}, {floats, nullptr, 2, 0, 0}, 0, 1},
        {"no output port", {floats, nullptr, 2, 0, 0}, {floats, nullptr, 2, 0, 0}, 1, 0},
    };
    // Goes up by one per case, so each refused block sends a value of its own. After the eight
    // cases it stands at 9, and the last one sent was 8.
    float value = 1.0f;
    for (const Case& c : cases) {
        const std::vector<float> leftBefore = left;
        EventList events;
        events.addParameter(3, 0, value);
        clap_process_t block{};
        block.steady_time = -1;
        block.frames_count = 256;
        block.audio_inputs = &c.in;
        // A copy, because the process struct wants an output buffer it may write to and the table
        // is const.
        clap_audio_buffer_t out = c.out;
        block.audio_outputs = &out;
        block.audio_inputs_count = c.inputs;
        block.audio_outputs_count = c.outputs;
        block.in_events = events.list();
        block.out_events = refusingOutputEvents();
        EXPECT_EQ(session.plugin().process(block), CLAP_PROCESS_ERROR) << c.what;
        EXPECT_EQ(left, leftBefore) << c.what;
        // The change is taken although the block was refused, so the reference must take it too.
        session.hearChanges({{3, 0, value}});
        value += 1.0f;
    }
    // Continues at signal frame 1500, since the refused blocks used up no input. Had one of them
    // moved the engine on, these samples would differ.
    ASSERT_TRUE(session.run({4096}, signal, 1500)) << "the refused blocks ran no audio, but kept their changes";
    EXPECT_EQ(session.plugin().value(0), double(value - 1.0f));
}

TEST(Audio, ActivateAndResetStartFromFreshDitherWords) {
    const Signal signal(40000);
    Session session(44100.0, 21);
    std::size_t position = 0;
    // The ASSERT leaves only this lambda: after a failed block the position stays put and the test
    // goes on with its next step.
    const auto run = [&](const Block& block) {
        ASSERT_TRUE(session.run(block, signal, position));
        position += block.frames;
    };
    run({1500, Precision::single, false, {{0, 0, 9.0}}});
    run({2000});
    // Takes the spare drawn at activation with seed 21.
    session.resetTakingTheSpare();
    run({3000, Precision::twice});
    // The main thread refills the spare from seed 22. The call with 23 must change nothing, so the
    // reset after it has to start from the words of 22.
    session.mainThreadDraws(22);
    session.mainThreadKeepsTheSpare(23);
    session.resetTakingTheSpare();
    run({3000});
    // The spare went to the reset before, and the main thread has not run since, so the dither
    // words carry on.
    session.resetWithoutASpare();
    run({3000, Precision::twice, true});
    session.reactivate(96000.0, 24);
    run({4096});
    // The activation with seed 24 drew a new spare as well, which this reset takes.
    session.resetTakingTheSpare();
    run({4096, Precision::twice});
    // Leaves an unused spare from seed 25. The activation after it must still start the engine
    // from words of seed 26.
    session.mainThreadDraws(25);
    session.reactivate(48000.0, 26);
    run({4096, Precision::single, true});
    EXPECT_EQ(session.plugin().value(0), 9.0) << "parameter values outlive resets and activations";
}

}  // namespace
}  // namespace glimmerfold::clap_host
