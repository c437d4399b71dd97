// The parts of glimmerfold-render that carry numbers: room selection, tail length, figures.
#include "tools/render/command_line.h"
#include "tools/render/impulse_figures.h"
#include "tools/render/output_format.h"
#include "tools/render/room_atlas.h"
#include "tools/render/room_select.h"
#include "tools/render/tail_length.h"

#include "engine/tick_rate.h"
#include "plugin/room_index.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>

namespace {

using namespace glimmerfold::render;

TEST(RoomSelect, GivesTheSmallestSelectValueOfEachRoom) {
    // The smallest Select values that reach rooms 1, 2 and 16 under trunc(select * 16.999).
    const struct {
        int room;
        float select;
    } known[] = {{0, 0.0f}, {1, 0.058826990f}, {2, 0.117653981f}, {16, 0.941231847f}};
    for (const auto& c : known) EXPECT_EQ(selectForRoom(c.room), c.select) << "room " << c.room;
    for (int room = 0; room <= 16; ++room) {
        const float select = selectForRoom(room);
        EXPECT_EQ(glimmerfold::plugin::roomIndexFromSelect(select), room);
        if (room > 0) {
            EXPECT_EQ(glimmerfold::plugin::roomIndexFromSelect(std::nextafter(select, 0.0f)), room - 1);
        }
    }
}

// Ticks of the rate reduction: 2 samples up to 88.2 kHz, 3 to 176.4 kHz, 5, then 9.
TEST(TailLength, FramesFollowTheRateReduction) {
    const struct {
        double rate;
        int samples;
    } rates[] = {{22050, 2}, {44100, 2}, {48000, 2}, {88200, 3}, {96000, 3}, {176400, 5},
                 {192000, 5}, {352800, 9}, {384000, 9}, {400000, 9}};
    for (const auto& c : rates) EXPECT_EQ(defaultTailFrames(c.rate), 28000LL * c.samples) << c.rate << " Hz";
}

// The measured constant: after anyInputTailTicks, what is left of every room's impulse response at
// Reso 1 and Depth 1, summed in magnitude over both inputs, is below -96 dBFS; and the
// constant is no more than a tenth longer than the longest room needs.
TEST(TailLength, CoversTheLongestRoomAtFullReso) {
    constexpr double rate = 44100.0;
    const long long frames = 2 * defaultTailFrames(rate);
    const double threshold = std::pow(10.0, -96.0 / 20.0);
    long long needed = 0;
    for (int room = 0; room <= 16; ++room) {
        const EngineSettings settings{selectForRoom(room), 1.0f, 1.0f};
        const StereoSignal fromLeft = impulseResponse(settings, rate, frames, true, false);
        const StereoSignal fromRight = impulseResponse(settings, rate, frames, false, true);
        double restL = 0.0, restR = 0.0;
        long long end = 0;
        for (long long i = frames; i-- > 0;) {
            const auto n = static_cast<std::size_t>(i);
            restL += std::fabs(fromLeft.left[n]) + std::fabs(fromRight.left[n]);
            restR += std::fabs(fromLeft.right[n]) + std::fabs(fromRight.right[n]);
            if (restL >= threshold || restR >= threshold) {
                end = i + 1;
                break;
            }
        }
        ASSERT_LT(end, frames) << "room " << room << " rings past the measured window";
        needed = std::max(needed, end);
    }
    const long long neededTicks = (needed + glimmerfold::samplesPerTick(rate) - 1) / glimmerfold::samplesPerTick(rate);
    EXPECT_GE(anyInputTailTicks, neededTicks);
    EXPECT_LE(anyInputTailTicks, neededTicks + neededTicks / 10);
}

// --format, else OUT's extension, else the input's format; --type, else the input's sample
// type where the format holds it, else 24-bit (Vorbis for ogg, float kept where it fits).
TEST(OutputFormat, FollowsTheOptionsThenTheExtensionThenTheInput) {
    const struct {
        const char* format;
        const char* type;
        const char* output;
        std::optional<int> input;
        int expected;
    } cases[] = {
        {"", "", "out.flac", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"", "", "out.flac", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"", "", "out.ogg", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"", "", "out.AIF", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, SF_FORMAT_AIFF | SF_FORMAT_DOUBLE},
        {"", "", "take", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"", "", "-", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"", "", "out.wav", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"", "", "out.flac", SF_FORMAT_OGG | SF_FORMAT_OPUS, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"", "", "out.mp3", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        {"opus", "", "out", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_OGG | SF_FORMAT_OPUS},
        {"", "", "out.raw", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_RAW | SF_FORMAT_FLOAT},
        {"", "", "out.wav", SF_FORMAT_OGG | SF_FORMAT_VORBIS, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"", "", "demo.wav", std::nullopt, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"", "", "demo", std::nullopt, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"caf", "", "out.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, SF_FORMAT_CAF | SF_FORMAT_DOUBLE},
        {"WAV", "Float", "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"", "pcm16", "out.au", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_AU | SF_FORMAT_PCM_16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseOutputFormat(c.format, c.type, c.output, c.input, (c.expected & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? 48000.0 : 44100.0),
                  c.expected)
            << c.format << " " << c.type << " " << c.output;
    EXPECT_THROW(chooseOutputFormat("mp9", "", "out.wav", std::nullopt, 44100.0), UsageError);
    EXPECT_THROW(chooseOutputFormat("", "pcm12", "out.wav", std::nullopt, 44100.0), UsageError);
    EXPECT_THROW(chooseOutputFormat("flac", "float", "out.flac", std::nullopt, 44100.0), UsageError);
    // An extension that names no known format is not quietly given another one.
    EXPECT_THROW(chooseOutputFormat("", "", "out.take", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100.0), UsageError);
    EXPECT_THROW(chooseOutputFormat("", "", "out.opus", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100.0), UsageError);
}

StereoSignal signalOf(double rate, std::size_t frames, double (*shape)(double t)) {
    StereoSignal signal;
    signal.sampleRate = rate;
    for (std::size_t i = 0; i < frames; ++i) {
        const double value = shape(static_cast<double>(i) / rate);
        signal.left.push_back(value);
        signal.right.push_back(value);
    }
    return signal;
}

// An exponentially decaying 1 kHz tone with known figures: amplitude e^(-alpha t) loses
// 20 alpha log10(e) dB per second, so its energy decay curve reaches -60 dB at 3 ln(10) / alpha.
TEST(ImpulseFigures, MatchTheKnownFiguresOfADecayingTone) {
    constexpr double rate = 48000.0;
    constexpr double alpha = 12.0;
    StereoSignal tone = signalOf(rate, 96000, [](double t) {
        return 0.5 * std::exp(-alpha * t) * std::cos(2.0 * std::numbers::pi * 1000.0 * t);
    });
    for (std::size_t i = 0; i < 480; ++i) tone.left[i] = tone.right[i] = 0.0;  // first arrival 10 ms
    tone.left[100] = 0.9e-5;                                                   // below -100 dBFS: not an arrival

    const ImpulseFigures figures = measureImpulse(tone);
    const double decayRate = 20.0 * alpha * std::log10(std::numbers::e);
    EXPECT_NEAR(figures.firstArrivalMs, 10.0, 1e-9);
    EXPECT_NEAR(figures.decayDbPerSecond, decayRate, decayRate * 1e-3);
    // Within one period of the tone: its energy ripples at twice its frequency.
    EXPECT_NEAR(figures.t60Seconds, 0.01 + 3.0 * std::log(10.0) / alpha, 1.0 / 1000.0);
    EXPECT_NEAR(figures.centroidHz, 1000.0, 15.0);
    EXPECT_NEAR(figures.peakDbfs, 20.0 * std::log10(0.5 * std::exp(-alpha * 0.01)), 0.01);
}

// A steady tone on an exact bin puts all the power, and so the centroid and the loudest
// third-octave band, at its frequency.
TEST(ImpulseFigures, CentroidAndBandsOfASteadyTone) {
    constexpr double rate = 44100.0;
    const StereoSignal tone = signalOf(rate, 44100, [](double t) { return std::sin(2.0 * std::numbers::pi * 2000.0 * t); });
    EXPECT_NEAR(measureImpulse(tone).centroidHz, 2000.0, 1e-6);
    const std::vector<BandLevel> bands = thirdOctaveSpectrum(tone);
    ASSERT_FALSE(bands.empty());
    EXPECT_NEAR(bands.front().centreHz, 25.0, 1e-9);
    EXPECT_LT(bands.back().centreHz * std::pow(2.0, 1.0 / 6.0), rate / 2.0);
    const auto loudest = std::max_element(bands.begin(), bands.end(),
                                          [](const BandLevel& a, const BandLevel& b) { return a.levelDb < b.levelDb; });
    EXPECT_NEAR(loudest->centreHz, 2000.0, 2000.0 * 0.13);  // the band around 2 kHz
    EXPECT_EQ(loudest->levelDb, 0.0);
}

}  // namespace
