// The extended output form where its rounding is hardest, answered by the x87 unit itself:
// the x86-64 configuration computes each case on the x87 (the model's extended form) and
// writes sample, word and stored bits to a file; configurations without an x87 (arm64)
// read it and hold the engine's portable path to every line.

#include "engine/output_stage.h"
#include "model_dither.h"
#include "reference_files.h"
#include "tests/engine/inverse_step.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#if GLIMMERFOLD_MODEL_HAS_X87
#include "seeded_draws.h"

#include <cfloat>
#include <cmath>
#include <limits>
#endif

namespace glimmerfold::testing {
namespace {

const char* const vectorFileName = "extended-hard-cases.txt";

struct HardCase {
    std::uint64_t sampleBits;
    std::uint32_t word;  // after the frame's advance
    std::uint32_t stored;
};

// Both channels carry the case with the same word: the form has no separation step.
StereoFrame<float> engineStores(const HardCase& c) {
    DitherState dither = wordsBeforeFrame(c.word, c.word);
    const double sample = std::bit_cast<double>(c.sampleBits);
    return finishFrameFloatExtended(dither, sample, sample);
}

std::string describe(const HardCase& c) {
    std::ostringstream text;
    text << std::hex << std::setfill('0') << "sample 0x" << std::setw(16) << c.sampleBits << " ("
         << std::hexfloat << std::bit_cast<double>(c.sampleBits) << std::defaultfloat << "), word 0x" << std::setw(8)
         << c.word << ": expected 0x" << std::setw(8) << c.stored;
    return text.str();
}

// Checks the engine against every case; the first few differences are reported.
void expectEngineAgrees(const std::vector<HardCase>& cases) {
    int differing = 0;
    for (const HardCase& c : cases) {
        const StereoFrame<float> stored = engineStores(c);
        const auto left = std::bit_cast<std::uint32_t>(stored.left);
        const auto right = std::bit_cast<std::uint32_t>(stored.right);
        if (left == c.stored && right == c.stored) continue;
        if (++differing <= 10)
            ADD_FAILURE() << describe(c) << ", engine 0x" << std::hex << left << " / 0x" << right;
    }
    EXPECT_EQ(differing, 0) << "of " << cases.size() << " hard cases";
}

#if GLIMMERFOLD_MODEL_HAS_X87
namespace gm = glimmerfold::model;

// A double a few steps of its own spacing away from value.
double stepsAway(double value, int steps) {
    for (; steps > 0; --steps) value = std::nextafter(value, std::numeric_limits<double>::infinity());
    for (; steps < 0; ++steps) value = std::nextafter(value, -std::numeric_limits<double>::infinity());
    return value;
}

double drawSample(gm::Draws& draws) {
    const double sign = draws.chance(0.5) ? 1.0 : -1.0;
    // A float anywhere from the smallest subnormal to the largest.
    const float someFloat = std::ldexp(static_cast<float>(draws.unit()) + 0.5f, static_cast<int>(draws.below(277)) - 149);
    const double next = static_cast<double>(std::nextafter(someFloat, std::numeric_limits<float>::infinity()));
    const double halfway = (static_cast<double>(someFloat) + next) / 2.0;
    switch (draws.below(8)) {
        case 0:
        case 1:
        case 2:  // near a halfway point, within the reach of the dither (about 2^-51 of the sample)
            return sign * (halfway + std::ldexp(draws.symmetric(), std::ilogb(halfway) - 50));
        case 3:  // a few double steps from a halfway point
            return sign * stepsAway(halfway, static_cast<int>(draws.below(9)) - 4);
        case 4:  // near a power of two, where the float spacing changes
            return sign * stepsAway(std::ldexp(1.0, static_cast<int>(draws.below(280)) - 151), static_cast<int>(draws.below(9)) - 4);
        case 5:  // tiny: below the float range, down to the double's subnormals
            return sign * std::ldexp(0.5 + 0.5 * draws.unit(), -static_cast<int>(draws.below(930)) - 150);
        case 6: {  // huge: the float overflow edge and the tie above it, and the double's top
            const double edges[] = {static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103),
                                    std::ldexp(1.0, 128), DBL_MAX, std::ldexp(1.0, 1023)};
            return sign * stepsAway(draws.pick(edges), static_cast<int>(draws.below(9)) - 4);
        }
        default: {  // both ends of the exponent range, zero, infinities, NaN
            const double specials[] = {0.0,
                                       std::numeric_limits<double>::denorm_min(),
                                       DBL_MIN,
                                       std::nextafter(DBL_MIN, 0.0),
                                       DBL_MAX,
                                       std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::bit_cast<double>(std::uint64_t{0x7FF0000000000001u}),
                                       std::bit_cast<double>(std::uint64_t{0x7FF8000000012345u})};
            return std::copysign(draws.pick(specials), sign);  // a product would keep a NaN's sign
        }
    }
}

std::uint32_t drawWord(gm::Draws& draws) {
    const std::uint32_t specials[] = {1u, 2u, 2147483646u, 2147483647u, 2147483648u, 4294967294u, 4294967295u};
    return draws.chance(0.1) ? draws.pick(specials) : static_cast<std::uint32_t>(draws.bits() | 1u);
}

std::vector<HardCase> x87HardCases(int count) {
    gm::Draws draws(16);
    const gm::ExtendedPrecisionScope extended;
    std::vector<HardCase> cases;
    for (int i = 0; i < count; ++i) {
        const double sample = drawSample(draws);
        const std::uint32_t word = drawWord(draws);
        gm::Words words{gm::unstepWord(word), gm::unstepWord(word)};
        const gm::Frame<float> stored = gm::finishFrameFloatExtended(words, sample, sample);
        cases.push_back({std::bit_cast<std::uint64_t>(sample), word, std::bit_cast<std::uint32_t>(stored.left)});
    }
    return cases;
}
#endif

TEST(CrossConfiguration, ExtendedFormAgreesWithTheX87OnHardCases) {
    const std::string path = referenceFile(vectorFileName);
    if (writesReference) {
#if GLIMMERFOLD_MODEL_HAS_X87
        const std::vector<HardCase> cases = x87HardCases(100000);
        std::ofstream file(path + ".partial");
        file << std::hex << std::setfill('0');
        for (const HardCase& c : cases)
            file << std::setw(16) << c.sampleBits << ' ' << std::setw(8) << c.word << ' ' << std::setw(8) << c.stored << '\n';
        file.close();
        ASSERT_TRUE(file) << "cannot write " << path;
        ASSERT_EQ(std::rename((path + ".partial").c_str(), path.c_str()), 0) << "cannot write " << path;
        std::printf("wrote %zu hard cases of the x87 to %s\n", cases.size(), path.c_str());
        expectEngineAgrees(cases);
#else
        GTEST_SKIP() << "the reference configuration has no x87 to answer the hard cases";
#endif
        return;
    }
    std::ifstream file(path);
    if (!file)
        GTEST_SKIP() << "no hard cases at " << path
                     << ": the default configuration writes them, run first in the same run (scripts/test)";
    std::vector<HardCase> cases;
    file >> std::hex;
    for (HardCase c{}; file >> c.sampleBits >> c.word >> c.stored;) cases.push_back(c);
    ASSERT_TRUE(file.eof()) << path << " is damaged after line " << cases.size();
    ASSERT_FALSE(cases.empty()) << path << " is empty";
    expectEngineAgrees(cases);
}

}  // namespace
}  // namespace glimmerfold::testing
