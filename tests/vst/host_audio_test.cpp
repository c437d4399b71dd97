// Audio through the plug-in's two processing callbacks, compared bit for bit with the
// engine linked directly into this program and driven the way the shell must drive it.

#include "host_test_support.h"

#include "engine/engine_state.h"
#include "engine/process_block.h"
#include "plugin/room_index.h"

#include "tests/support/noise_burst.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace glimmerfold::host {
namespace {

using Signal = test::NoiseBurst;

// Selects the sample type and the callback: single is float through processReplacing, twice is
// double through processDoubleReplacing.
enum class Precision { single, twice };

// A change the host makes between two blocks. kind decides which of the other fields count;
// mainsOffOn uses none of them.
struct Event {
    enum Kind { none, parameter, chunk, mainsOffOn } kind = none;
    VstInt32 index = 0;
    float value = 0.0f;                 // parameter
    // Kept as bits so that a NaN reaches the plug-in exactly as written.
    std::uint32_t stored[3] = {};       // chunk: the bits the host hands over
    float restored[3] = {};             // chunk: what the plug-in must then hold
};

// One call of a processing callback; 0 frames is allowed. The event is applied before the block,
// and {4096} alone means float, separate output buffers and no event.
struct Block {
    VstInt32 frames;
    Precision precision = Precision::single;
    bool inPlace = false;
    Event before = {};
};

// One plug-in instance and a reference engine that starts from the same dither words.
class Session {
public:
    // The second srand rewinds the C generator, so reset draws for the reference the same numbers
    // the plug-in drew when it was created. Any other rand() call between an srand and those draws
    // would shift one of the two sequences, and the outputs would stop matching.
    Session(float sampleRate, unsigned seed) : rate(sampleRate) {
        std::srand(seed);
        plugin = std::make_unique<PluginInstance>(pluginUnderTest());
        std::srand(seed);
        reference = std::make_unique<EngineState>();
        reset(*reference);
        plugin->dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
        // 4096 is the largest block the tests send.
        plugin->dispatch(effSetBlockSize, 0, 4096);
        plugin->dispatch(effOpen);
        plugin->dispatch(effMainsChanged, 0, 1);
    }

    PluginInstance& instance() { return *plugin; }

    // Changes the plug-in and, in values, the settings it should now hold; the reference learns of
    // them only as arguments of its next processBlock.
    void apply(const Event& event) {
        switch (event.kind) {
        case Event::none: break;
        case Event::parameter:
            plugin->setParameter(event.index, event.value);
            // The value is mirrored as given, without limiting, and index must be 0 to 2.
            values[event.index] = event.value;
            break;
        case Event::chunk: {
            // Three 32-bit values in a row make the 12 bytes. The mirror takes the expected
            // results from the event, so the plug-in's own limiting is tested and not copied.
            unsigned char block[12];
            std::memcpy(block, event.stored, 12);
            plugin->dispatch(effSetChunk, 0, 12, block);
            std::memcpy(values, event.restored, sizeof values);
            break;
        }
        // The reference gets no counterpart, so a plug-in that cleared or reseeded anything here
        // would fail the next comparison.
        case Event::mainsOffOn:
            plugin->dispatch(effMainsChanged, 0, 0);
            plugin->dispatch(effMainsChanged, 0, 1);
            break;
        }
    }

    // The block through both; frames are taken from the signal at offset start.
    ::testing::AssertionResult run(const Block& block, const Signal& signal, std::size_t start) {
        apply(block.before);
        return block.precision == Precision::single ? runBlock<float>(block, signal, start)
                                                    : runBlock<double>(block, signal, start);
    }

    // Sum of squares of every output sample so far, to show the comparison is not of silence.
    double energy = 0.0;

private:
    template <class Sample>
    ::testing::AssertionResult runBlock(const Block& block, const Signal& signal, std::size_t start) {
        // With 0 frames both sides are still called, but the comparison loop has nothing to check.
        const auto n = static_cast<std::size_t>(block.frames);
        // -7 marks samples the plug-in left unwritten; they then differ from the reference.
        std::vector<Sample> inL(n), inR(n), outL(n, Sample(-7)), outR(n, Sample(-7));
        for (std::size_t i = 0; i < n; ++i) {
            inL[i] = static_cast<Sample>(signal.left[start + i]);
            inR[i] = static_cast<Sample>(signal.right[start + i]);
        }
        std::vector<Sample> refL(n), refR(n);
        // Worked out anew for each block, because the room follows from the Select value held at
        // that moment.
        const std::int32_t room = plugin::roomIndexFromSelect(values[0]);
        // Widened from the float the host sent: for 44100.7f the engine must get that float's
        // exact value, not the double nearest to 44100.7.
        const double sampleRate = static_cast<double>(rate);
        // The reference must run first: in place, the plug-in overwrites inL and inR. Only the
        // float path adds finishFrameFloat, the extra stage for float output.
        if constexpr (std::is_same_v<Sample, float>) {
            processBlock(*reference, inL.data(), inR.data(), refL.data(), refR.data(), block.frames,
                         {sampleRate, room, values[1], values[2]}, FloatOutputStage::finishFrameFloat);
        } else {
            processBlock(*reference, inL.data(), inR.data(), refL.data(), refR.data(), block.frames,
                         {sampleRate, room, values[1], values[2]});
        }

        Sample* ins[2] = {inL.data(), inR.data()};
        Sample* outs[2] = {outL.data(), outR.data()};
        // In place, the plug-in gets the very same channel pointers as input and output.
        Sample** outputs = block.inPlace ? ins : outs;
        if constexpr (std::is_same_v<Sample, float>) {
            plugin->processReplacing(ins, outputs, block.frames);
        } else {
            plugin->processDoubleReplacing(ins, outputs, block.frames);
        }

        const std::vector<Sample>& gotL = block.inPlace ? inL : outL;
        const std::vector<Sample>& gotR = block.inPlace ? inR : outR;
        // Compares bytes because == would accept -0.0 for 0.0 and reject a NaN that matches
        // itself.
        for (std::size_t i = 0; i < n; ++i) {
            if (std::bit_cast<std::array<unsigned char, sizeof(Sample)>>(gotL[i]) !=
                    std::bit_cast<std::array<unsigned char, sizeof(Sample)>>(refL[i]) ||
                std::bit_cast<std::array<unsigned char, sizeof(Sample)>>(gotR[i]) !=
                    std::bit_cast<std::array<unsigned char, sizeof(Sample)>>(refR[i]))
                return ::testing::AssertionFailure() << "frame " << i << " of the block: plug-in " << gotL[i] << ", "
                                                     << gotR[i] << "; engine " << refL[i] << ", " << refR[i];
            // Taken from the reference, which at this point equals the plug-in's frame bit for
            // bit.
            energy += static_cast<double>(refL[i]) * refL[i] + static_cast<double>(refR[i]) * refR[i];
        }
        return ::testing::AssertionSuccess();
    }

    float rate;
    // Select, Reso and Depth as a fresh instance holds them; these must follow the plug-in's
    // defaults, or the first block already differs.
    float values[3] = {0.0f, 0.5f, 0.5f};
    std::unique_ptr<PluginInstance> plugin;
    std::unique_ptr<EngineState> reference;
};

Event parameter(VstInt32 index, float value) { return {Event::parameter, index, value, {}, {}}; }

// s, r and d are the bits handed over; rs, rr and rd are the values the plug-in must hold
// afterwards.
Event chunk(std::uint32_t s, std::uint32_t r, std::uint32_t d, float rs, float rr, float rd) {
    return {Event::chunk, 0, 0.0f, {s, r, d}, {rs, rr, rd}};
}

const Event mainsOffOn{Event::mainsOffOn};

struct Scenario {
    const char* what;
    float sampleRate;
    std::vector<Block> blocks;
};

TEST(Audio, BothCallbacksMatchTheEngineBitForBit) {
    constexpr auto single = Precision::single;
    constexpr auto twice = Precision::twice;
    // The blocks of a scenario run on one session, so delay lines and dither carry over from each
    // to the next. Values through setChunk are expected limited, with the NaN 0x7FC00000 becoming
    // 0.0, while setParameter's -0.06 reaches the room choice of both sides as it is.
    const Scenario scenarios[] = {
        {"44.1 kHz, float, block sizes 4096, 1, odd and 0", 44100.0f,
         {{4096}, {1}, {333}, {0}, {4096}, {1}, {1}, {4096}}},
        {"48 kHz, double, in place", 48000.0f,
         {{4096, twice, true}, {0, twice, true}, {1, twice, true}, {777, twice, true}, {4096, twice, true}}},
        {"96 kHz, the callbacks taking turns on one dither sequence", 96000.0f,
         {{1000, single}, {1001, twice}, {1, single}, {1, twice}, {4096, single, true}, {4096, twice}}},
        {"88.2 kHz, rooms changed through setParameter mid-stream", 88200.0f,
         {{1500},
          {2000, single, false, parameter(0, 0.5f)},
          {2000, twice, false, parameter(0, 1.0f)},
          {999, single, true, parameter(1, 0.95f)},
          {4096, single, false, parameter(2, 1.0f)},
          {0, single, false, parameter(0, 0.058826990f)},
          {4096, twice, false, parameter(0, -0.06f)}}},
        {"192 kHz, rooms and values changed through setChunk, limited to 0..1", 192000.0f,
         {{1500},
          {3000, single, true, chunk(0xBF000000, 0x40000000, 0x3E800000, 0.0f, 1.0f, 0.25f)},  // -0.5, 2.0, 0.25
          {4096, twice, false, chunk(0x3F400000, 0x3F000000, 0x3F7FFFFF, 0.75f, 0.5f, 0.99999994f)},
          {4096, single, false, chunk(0x7FC00000, 0x3DCCCCCD, 0x3F800000, 0.0f, 0.1f, 1.0f)}}},
        {"22.05 kHz, switched off and on mid-tail", 22050.0f,
         {{1500}, {2000, single, false, mainsOffOn}, {1, twice, false, mainsOffOn}, {4096, single, true, mainsOffOn}}},
        {"a rate that is no whole number, widened from float", 44100.7f, {{4096}, {4096, twice}, {333}}},
        {"an unusual rate above the common ones", 384000.0f, {{4096}, {4096, twice, true}}},
    };
    unsigned seed = 1;
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        std::size_t total = 0;
        for (const Block& block : scenario.blocks) total += static_cast<std::size_t>(block.frames);
        // One signal spans all blocks: the first scenario needs 4096 + 1 + 333 + 0 + 4096 + 1 + 1
        // + 4096 = 12624 frames.
        const Signal signal(total);
        // Each scenario starts from a different seed, so it runs with its own dither words.
        Session session(scenario.sampleRate, seed++);
        std::size_t start = 0;
        for (std::size_t b = 0; b < scenario.blocks.size(); ++b) {
            // Stops at the first mismatch, since later blocks would only carry the difference on.
            ASSERT_TRUE(session.run(scenario.blocks[b], signal, start)) << "block " << b;
            // A block of 0 frames leaves the position where it was, so the next block takes up the
            // signal without a gap.
            start += static_cast<std::size_t>(scenario.blocks[b].frames);
        }
        EXPECT_GT(session.energy, 1.0) << "the comparison must not be of silence";
    }
}

// An empty block still does its start-of-block work: the room changed and back again
// clears the delay lines, which a run without the empty block keeps.
TEST(Audio, AnEmptyBlockStillAppliesAChangeOfRoom) {
    const Signal signal(3000 + 4096);
    // Here the reference engine gets the empty block too, so the matches show that both sides
    // treat it alike. The sessions and the bare engine below all use seed 7, which keeps their
    // dither words equal.
    Session withEmptyBlock(44100.0f, 7);
    ASSERT_TRUE(withEmptyBlock.run({3000}, signal, 0));
    ASSERT_TRUE(withEmptyBlock.run({0, Precision::single, false, parameter(0, 0.5f)}, signal, 3000));
    ASSERT_TRUE(withEmptyBlock.run({4096, Precision::single, false, parameter(0, 0.0f)}, signal, 3000));

    // The same stream without the empty block, engine only.
    std::srand(7);
    auto engine = std::make_unique<EngineState>();
    reset(*engine);
    std::vector<float> inL(3000), inR(3000), outL(4096), outR(4096), tailL(4096), tailR(4096);
    for (std::size_t i = 0; i < 3000; ++i) {
        inL[i] = static_cast<float>(signal.left[i]);
        inR[i] = static_cast<float>(signal.right[i]);
    }
    // Input and output are the same buffers; the samples are thrown away, and only the state left
    // in the engine matters for the tail.
    processBlock(*engine, inL.data(), inR.data(), inL.data(), inR.data(), 3000, {44100.0, 0, 0.5f, 0.5f},
                 FloatOutputStage::finishFrameFloat);
    // With silence going in, the tail shows what the delay lines still hold.
    std::vector<float> silence(4096, 0.0f);
    processBlock(*engine, silence.data(), silence.data(), tailL.data(), tailR.data(), 4096, {44100.0, 0, 0.5f, 0.5f},
                 FloatOutputStage::finishFrameFloat);

    Session again(44100.0f, 7);
    ASSERT_TRUE(again.run({3000}, signal, 0));
    // From here on the plug-in is driven without its reference, which falls behind; run() could no
    // longer be used on this session.
    again.apply(parameter(0, 0.5f));
    // Marker values: a single sample written by the empty block would replace them.
    float emptyL = 3.0f, emptyR = 4.0f;
    float* ins[2] = {&emptyL, &emptyR};
    float* outs[2] = {&emptyL, &emptyR};
    again.instance().processReplacing(ins, outs, 0);
    EXPECT_EQ(emptyL, 3.0f) << "an empty block writes no sample";
    EXPECT_EQ(emptyR, 4.0f);
    again.instance().processReplacing(nullptr, nullptr, 0);  // nor needs any buffer
    // Room 0 again, as in the engine-only stream. Had the empty block been skipped, the plug-in
    // would never have seen the other room and both tails would be equal.
    again.apply(parameter(0, 0.0f));
    std::vector<float> gotL(4096), gotR(4096);
    float* tailIns[2] = {silence.data(), silence.data()};
    float* tailOuts[2] = {gotL.data(), gotR.data()};
    again.instance().processReplacing(tailIns, tailOuts, 4096);
    // One differing byte in the left channel is enough.
    EXPECT_NE(std::memcmp(gotL.data(), tailL.data(), 4096 * sizeof(float)), 0)
        << "the delay lines were cleared, so the tail differs from the uncleared one";
}

// With Depth 0 the first frame of silence comes out as the guard's replacement values,
// word x 1.18e-17, which shows the words each instance drew from this process's rand().
TEST(Audio, EachInstanceSeedsItsDitherFromTheProcessRand) {
    // Records the four numbers ahead of time; two go to each instance, 0 and 1 to the first, 2 and
    // 3 to the second.
    std::srand(1);
    std::vector<std::uint32_t> draws;
    for (int i = 0; i < 4; ++i) draws.push_back(static_cast<std::uint32_t>(std::rand()));
    // A number drawn again would shift the ones after it, and the indices below would no longer
    // fit.
    ASSERT_EQ(std::count(draws.begin(), draws.end(), 0u), 0) << "a draw of 0 would be drawn again";
#if defined(_WIN32)
    EXPECT_EQ(draws[0], 41u) << "the C runtime's own sequence";
    EXPECT_EQ(draws[1], 18467u);
#endif
    // Rewinds the generator so that the instances draw the numbers just recorded. Their order of
    // construction decides which pair each one gets.
    std::srand(1);
    PluginInstance first(pluginUnderTest());
    PluginInstance second(pluginUnderTest());  // draws on from where the first stopped
    for (const auto& [plugin, drawn] : {std::pair{&first, 0}, std::pair{&second, 2}}) {
        plugin->setParameter(2, 0.0f);
        // The outputs start at -1 so that an unwritten sample cannot pass for a result.
        double inL = 0.0, inR = 0.0, outL = -1.0, outR = -1.0;
        double* ins[2] = {&inL, &inR};
        double* outs[2] = {&outL, &outR};
        plugin->processDoubleReplacing(ins, outs, 1);
        // The word is the draw negated modulo 2^32: a draw of 41 gives 4294967255, and the sample
        // is then about 5.07e-8.
        const std::uint32_t wordL = 0u - draws[static_cast<std::size_t>(drawn)];
        const std::uint32_t wordR = 0u - draws[static_cast<std::size_t>(drawn) + 1];
        // Exact equality holds because this is the same double multiplication; the double callback
        // is used so that no rounding to float comes in between.
        EXPECT_EQ(outL, static_cast<double>(wordL) * 1.18e-17) << "instance drawing from " << drawn;
        EXPECT_EQ(outR, static_cast<double>(wordR) * 1.18e-17) << "instance drawing from " << drawn;
    }
}

TEST(Audio, TheDeprecatedProcessLeavesOutputsAndStateAlone) {
    const Signal signal(2000);
    Session session(48000.0f, 3);
    ASSERT_TRUE(session.run({1000}, signal, 0));
    // The input is not silent, so a callback that added to or replaced the outputs would disturb
    // the markers 9 and -9.
    std::vector<float> in(64, 0.25f), outL(64, 9.0f), outR(64, -9.0f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {outL.data(), outR.data()};
    // Called through the record's own pointer, as a host would.
    session.instance().effect()->process(session.instance().effect(), ins, outs, 64);
    EXPECT_EQ(outL, std::vector<float>(64, 9.0f));
    EXPECT_EQ(outR, std::vector<float>(64, -9.0f));
    // The reference never saw the 64 frames, so any step of the plug-in's dither or delay lines
    // during that call would show up here.
    EXPECT_TRUE(session.run({1000}, signal, 1000)) << "the stream goes on as if nothing had been called";
}

}  // namespace
}  // namespace glimmerfold::host
