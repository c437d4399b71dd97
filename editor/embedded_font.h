#pragma once

// DejaVu Sans, built into the binary (editor/CMakeLists.txt makes the array from the font
// file of Debian's fonts-dejavu-core): the editor looks the same on every system.

#include <cstddef>

namespace glimmerfold::editor {

extern const unsigned char embeddedFont[];
extern const std::size_t embeddedFontSize;

}  // namespace glimmerfold::editor
