#pragma once

#include <cstdint>
#include <optional>
#include <random>

namespace glimmerfold::render {

// Float samples to the integers of an integer sample type: rounded to the nearest step
// (libsndfile's own conversion cuts toward minus infinity in most formats: a DC offset of
// half a step and truncation distortion), clipped to the type's range, and at 16 bits and
// below with triangular (TPDF) dither of one step either way first, so quiet passages and
// fades keep their detail as noise instead of distortion. The dither words come from a
// 32-bit Mersenne Twister, whose sequence the C++ standard fixes: one seed, one file.
class IntegerSamples {
public:
    // bits: 8..32; ditherSeed: none for plain rounding (dither is then never applied).
    IntegerSamples(int bits, std::optional<std::uint32_t> ditherSeed);

    // The sample as a 32-bit integer with the type's step in its top `bits` bits, as
    // libsndfile's integer interface takes it (its conversion to the type is then exact).
    std::int32_t convert(double sample);

    // The sample types held as plain integers and their bits, 0 for all others (floats,
    // lossy and companded encodings).
    static int bitsOf(int sampleType);

private:
    int shift_;
    double scale_;
    double lowest_, highest_;
    bool dither_;
    std::mt19937 words_;
};

}  // namespace glimmerfold::render
