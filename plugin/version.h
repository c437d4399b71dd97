#pragma once

// The one version number of every format and of the tools. CMake reads these three lines
// for the project's version, so they keep this form.
namespace glimmerfold::plugin {

inline constexpr int versionMajor = 1;
inline constexpr int versionMinor = 0;
inline constexpr int versionMicro = 0;

}  // namespace glimmerfold::plugin
