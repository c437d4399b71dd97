// The engine's output stages against the model's on the samples where rounding is
// decided: halfway between single-precision values, at powers of two, in the
// subnormal range and at the edge of overflow, with words across their range.
// The model forms the extended dither on the x87 unit, the engine without it (so the
// extended form is compared only where there is an x87).

#include "engine/output_stage.h"
#include "model_dither.h"
#include "seeded_draws.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

namespace gf = glimmerfold;
namespace gm = glimmerfold::model;
using gm::Draws;

// A double a few steps of its own spacing away from value.
double stepsAway(double value, int steps) {
    for (; steps > 0; --steps) value = std::nextafter(value, std::numeric_limits<double>::infinity());
    for (; steps < 0; ++steps) value = std::nextafter(value, -std::numeric_limits<double>::infinity());
    return value;
}

double drawSample(Draws& draws) {
    const double sign = draws.chance(0.5) ? 1.0 : -1.0;
    const int nearby = static_cast<int>(draws.below(9)) - 4;
    const float someFloat = std::ldexp(static_cast<float>(draws.unit()) + 0.5f, static_cast<int>(draws.below(277)) - 149);
    switch (draws.below(6)) {
        case 0: {  // anywhere in the single-precision range and a little beyond
            const double mantissa = 0.5 + 0.5 * draws.unit();
            return sign * std::ldexp(mantissa, static_cast<int>(draws.below(290)) - 160);
        }
        case 1: {  // halfway between two neighbouring single-precision values
            const double next = static_cast<double>(std::nextafter(someFloat, std::numeric_limits<float>::infinity()));
            return sign * stepsAway((static_cast<double>(someFloat) + next) / 2.0, nearby);
        }
        case 2:  // at a power of two, where the spacing changes
            return sign * stepsAway(std::ldexp(1.0, static_cast<int>(draws.below(277)) - 149), nearby);
        case 3:  // single-precision values themselves
            return sign * static_cast<double>(someFloat);
        case 4: {  // the overflow edge: FLT_MAX and the tie above it
            const double top = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
            return sign * stepsAway(draws.chance(0.5) ? top : static_cast<double>(FLT_MAX), nearby);
        }
        default: {
            const double specials[] = {0.0, std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN(), DBL_MAX, DBL_MIN,
                                       std::numeric_limits<double>::denorm_min(), 1.0 - std::ldexp(1.0, -30),
                                       0.5 + std::ldexp(1.0, -25)};
            return sign * draws.pick(specials);
        }
    }
}

std::uint32_t drawWord(Draws& draws) {
    const std::uint32_t specials[] = {1u, 2u, 2147483646u, 2147483647u, 2147483648u, 4294967294u, 4294967295u};
    return draws.chance(0.1) ? draws.pick(specials) : static_cast<std::uint32_t>(draws.bits());
}

// To the bit, NaN included: both sides store one NaN.
bool sameFloat(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

TEST(ModelEquality, OutputStagesMatchOnRoundingEdges) {
    Draws draws(20261218);
#if GLIMMERFOLD_MODEL_HAS_X87
    const gm::ExtendedPrecisionScope extended;
#endif
    for (int i = 0; i < 1000000; ++i) {
        const double outL = drawSample(draws);
        const double outR = drawSample(draws);
        // Words chosen as the frame's advance will leave them.
        const gm::Words words{gm::unstepWord(drawWord(draws)), gm::unstepWord(drawWord(draws))};

        struct Result {
            const char* form;
            gm::Frame<float> engine;
            gm::Frame<float> model;
        };
        gf::DitherState engineWords{words.wordL, words.wordR};
        gm::Words modelWords = words;
        const gf::StereoFrame<float> windowsEngine = gf::finishFrameFloat(engineWords, outL, outR);
        const gm::Frame<float> windowsModel = gm::finishFrameFloat(modelWords, outL, outR);
#if GLIMMERFOLD_MODEL_HAS_X87
        gf::DitherState engineWordsAu{words.wordL, words.wordR};
        gm::Words modelWordsAu = words;
        const gf::StereoFrame<float> auEngine = gf::finishFrameFloatExtended(engineWordsAu, outL, outR);
        const gm::Frame<float> auModel = gm::finishFrameFloatExtended(modelWordsAu, outL, outR);
        const Result results[] = {{"finishFrameFloat", {windowsEngine.left, windowsEngine.right}, windowsModel},
                                  {"finishFrameFloatExtended", {auEngine.left, auEngine.right}, auModel}};
#else
        const Result results[] = {{"finishFrameFloat", {windowsEngine.left, windowsEngine.right}, windowsModel}};
#endif
        for (const Result& r : results) {
            if (sameFloat(r.engine.left, r.model.left) && sameFloat(r.engine.right, r.model.right)) continue;
            char text[256];
            std::snprintf(text, sizeof text, "%s, case %d, words %u/%u before the advance: %a -> %08x (engine) %08x (model); %a -> %08x (engine) %08x (model)",
                          r.form, i, words.wordL, words.wordR, outL, std::bit_cast<std::uint32_t>(r.engine.left),
                          std::bit_cast<std::uint32_t>(r.model.left), outR, std::bit_cast<std::uint32_t>(r.engine.right),
                          std::bit_cast<std::uint32_t>(r.model.right));
            FAIL() << text;
        }
        ASSERT_EQ(engineWords.wordL, modelWords.wordL);
        ASSERT_EQ(engineWords.wordR, modelWords.wordR);
#if GLIMMERFOLD_MODEL_HAS_X87
        ASSERT_EQ(engineWordsAu.wordL, modelWordsAu.wordL);
        ASSERT_EQ(engineWordsAu.wordR, modelWordsAu.wordR);
#endif
    }
}

}  // namespace
