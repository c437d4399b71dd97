#pragma once

namespace glimmerfold {

// The network's share of the mix: Depth 0.5 gives 0.75, and the dry input takes the rest.
constexpr double wetGainForDepth(float depth) {
    const double d = depth;
    return 1.0 - (1.0 - d) * (1.0 - d);
}

}  // namespace glimmerfold
