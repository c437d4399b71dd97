#pragma once

// What the controls say about their values, in words a musician reads (the shares of Reso
// and Depth are plugin::shareText, as the formats' texts show them).

#include <string>

namespace glimmerfold::editor {

// "0.50": Reso and Depth to two decimals.
std::string amountText(float value);
// "0.18 s": a decay time; "…" while it is being measured, "long" if it never falls 60 dB.
std::string decayText(double seconds, bool measured);

}  // namespace glimmerfold::editor
