#pragma once

// What the controls say about their values, in words a musician reads.

#include <string>

namespace glimmerfold::editor {

// "0.50": Reso and Depth to two decimals.
std::string amountText(float value);
// "75 % wet": the network's share of the mix at this Depth.
std::string wetShareText(float depth);
// "0.18 s": a decay time; "…" while it is being measured, "long" if it never falls 60 dB.
std::string decayText(double seconds, bool measured);

}  // namespace glimmerfold::editor
