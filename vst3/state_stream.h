#pragma once

// The state hosts save through IComponent::getState and hand back through setState and
// IEditController::setComponentState: the plug-in's versioned state (Select, Reso, Depth),
// then one byte for the bypass, 0 or 1. A state without that byte, as the plug-in's other
// formats write it, restores with the bypass off.

#include "vst3/abi/base.h"

#include <array>
#include <optional>

namespace glimmerfold::vst3 {

// Normalized values by parameter slot (Select, Reso, Depth, bypass).
using NormalizedValues = std::array<double, 4>;

// Writes the state of these values; false when the stream takes less than all of it.
bool writeState(IBStream& stream, const NormalizedValues& values);

// Reads a state from a stream that may deliver a few bytes at a time; nothing for a stream
// that fails, ends early, goes on too long or holds no state of ours.
std::optional<NormalizedValues> readState(IBStream& stream);

}  // namespace glimmerfold::vst3
