/*
 * Fills the two input channels with repeatable seeded noise or with silence; the outputs stay
 * untouched.
 */
#include "stereo_buffers.h"

#include <algorithm>

namespace glimmerfold::reliability {

template <class Sample>
void StereoBuffers<Sample>::fillNoise(std::uint32_t seed, double level) {
    // The added 1 keeps seed 0 from giving word 0, which the xorshift steps would never leave.
    std::uint32_t word = seed * 2654435761u + 1u;
    auto next = [&word, level] {
        word ^= word << 13;
        word ^= word >> 17;
        word ^= word << 5;
        return static_cast<Sample>(level * (static_cast<double>(word) / 2147483648.0 - 1.0));
    };
    for (std::size_t i = 0; i < inL.size(); ++i) {
        inL[i] = next();
        inR[i] = next();
    }
}

template <class Sample>
void StereoBuffers<Sample>::fillSilence() {
    std::fill(inL.begin(), inL.end(), Sample{});
    std::fill(inR.begin(), inR.end(), Sample{});
}

// The member bodies live here, so a sample type not instantiated would fail to link.
template struct StereoBuffers<float>;
template struct StereoBuffers<double>;

}  // namespace glimmerfold::reliability
