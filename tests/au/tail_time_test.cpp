// The tail the unit reports against the tail the engine actually rings for: a full-scale
// impulse at "Reso" 1 and full "Depth", in every room, until it stays below -120 dBFS.

#include "reference_engine.h"
#include "unit_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace glimmerfold::au::test {
namespace {

constexpr double minus120dB = 1e-6;

// Ticks from the impulse to the last sample at or above -120 dBFS, the slowest room and
// the slower of a left-only and a two-channel impulse. Near the threshold the dither words
// decide the last crossing, so several seedings are measured.
std::int32_t ringingTicks(double sampleRate, int samplesPerTick) {
    const std::int32_t frames = 24000 * samplesPerTick;
    std::int32_t longest = 0;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::srand(seed);
        for (std::int32_t room = 0; room < 17; ++room) {
            for (bool bothChannels : {false, true}) {
                Stereo in(static_cast<std::size_t>(frames)), out(static_cast<std::size_t>(frames));
                in.left[0] = 1.0f;
                if (bothChannels) in.right[0] = 1.0f;
                ReferenceEngine engine;
                engine.reset();
                engine.process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), frames, sampleRate,
                               room, 1.0f, 1.0f);
                std::int32_t last = 0;
                for (std::int32_t i = 0; i < frames; ++i)
                    if (std::fabs(out.left[i]) >= minus120dB || std::fabs(out.right[i]) >= minus120dB) last = i;
                EXPECT_LT(last, frames - 2000 * samplesPerTick) << "room " << room << ": render longer to see the end";
                longest = std::max(longest, last / samplesPerTick + 1);
            }
        }
    }
    return longest;
}

struct TailCase {
    double sampleRate;
    int samplesPerTick;   // the engine's tick rhythm at this rate
    double modelSeconds;  // the figure measured with an independent model
};

class TailTime : public ::testing::TestWithParam<TailCase> {};

TEST_P(TailTime, ReportedTailCoversTheRingingAndNotMuchMore) {
    const TailCase c = GetParam();
    const std::int32_t ticks = ringingTicks(c.sampleRate, c.samplesPerTick);
    const double ringingSeconds = double(ticks) * c.samplesPerTick / c.sampleRate;
    EXPECT_NEAR(ringingSeconds, c.modelSeconds, 0.03 * c.modelSeconds);

    auto host = UnitHost::open(Entry::factory);
    ASSERT_TRUE(host);
    ASSERT_EQ(host->setSampleRate(c.sampleRate), noErr);
    Float64 reported = -1.0;
    ASSERT_EQ(host->get(kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, reported), noErr);
    EXPECT_GE(reported, ringingSeconds);
    EXPECT_LE(reported, ringingSeconds * 1.15);
    std::printf("%.0f Hz: rings %d ticks = %.4f s, reported %.4f s\n", c.sampleRate, ticks, ringingSeconds, reported);
}

INSTANTIATE_TEST_SUITE_P(Rates, TailTime,
                         ::testing::Values(TailCase{44100.0, 2, 0.88}, TailCase{48000.0, 2, 0.81},
                                           TailCase{96000.0, 3, 0.57}));

}  // namespace
}  // namespace glimmerfold::au::test
