#pragma once

namespace glimmerfold {

// What the first stage of a bank takes of the other bank's last: Reso 1 gives 0.04.
constexpr double feedbackGainForReso(float reso) {
    const double r = reso;
    return (1.0 - (1.0 - r) * (1.0 - r)) * 0.04;
}

// The network's share of the mix: Depth 0.5 gives 0.75, and the dry input takes the rest.
constexpr double wetGainForDepth(float depth) {
    const double d = depth;
    return 1.0 - (1.0 - d) * (1.0 - d);
}

}  // namespace glimmerfold
