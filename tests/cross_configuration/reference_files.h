#pragma once

// Files that the x86-64 configuration writes into its build tree and every other
// configuration of the same run reads: produced and consumed together, never checked in.

#include <string>

namespace glimmerfold::testing {

// Set by the build: whether this configuration is the one that writes them, and where they are.
inline constexpr bool writesReference = GLIMMERFOLD_WRITES_REFERENCE;

inline std::string referenceFile(const char* name) { return std::string(GLIMMERFOLD_REFERENCE_DIR) + "/" + name; }

}  // namespace glimmerfold::testing
