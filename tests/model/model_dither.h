#pragma once

// The reference model's input guard, generator words and three output forms,
// each written step by step in the order the engine must follow.

#include <cstdint>
#include <cstdlib>
#include <functional>

// The extended form is computed on the x87 unit, so only x86 builds of the model have it;
// elsewhere the model holds the engine to the float and double forms.
#if defined(__x86_64__) || defined(__i386__)
#define GLIMMERFOLD_MODEL_HAS_X87 1
#else
#define GLIMMERFOLD_MODEL_HAS_X87 0
#endif

namespace glimmerfold::model {

struct Words {
    std::uint32_t wordL = 0;
    std::uint32_t wordR = 0;
};

inline constexpr double guardThreshold = 1.18e-23;
inline constexpr double guardScale = 1.18e-17;
inline constexpr double ditherCentre = 2147483647.0;
inline constexpr double ditherScale = 3.553e-44;

#if GLIMMERFOLD_MODEL_HAS_X87
// The extended dither scale, built from its 64-bit significand and biased exponent.
long double ditherScaleExtended();
#endif

// wordL, then wordR: the negated draw, drawn again while below 16386.
void seedDither(Words& words, const std::function<int()>& draw = [] { return std::rand(); });

double guardInput(double sample, std::uint32_t word);
void stepWord(std::uint32_t& word);
void advanceWords(Words& words, bool separate);
// The word that stepWord turns into the given one: lets a test pick the word a frame ends on.
std::uint32_t unstepWord(std::uint32_t word);

template <class Sample>
struct Frame {
    Sample left;
    Sample right;
};

Frame<float> finishFrameFloat(Words& words, double outL, double outR);
Frame<double> finishFrameDouble(Words& words, double outL, double outR);

#if GLIMMERFOLD_MODEL_HAS_X87
// Uses the x87 extended format; the caller holds an ExtendedPrecisionScope.
Frame<float> finishFrameFloatExtended(Words& words, double outL, double outR);

// Puts the x87 unit into 64-bit precision with round-to-nearest and restores it
// on exit: some runtimes start with 53-bit precision, which would round every
// extended step to double.
class ExtendedPrecisionScope {
public:
    ExtendedPrecisionScope();
    ~ExtendedPrecisionScope();
    ExtendedPrecisionScope(const ExtendedPrecisionScope&) = delete;
    ExtendedPrecisionScope& operator=(const ExtendedPrecisionScope&) = delete;

private:
    std::uint16_t saved_;
};
#endif

}  // namespace glimmerfold::model
