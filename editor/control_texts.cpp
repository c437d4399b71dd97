/*
 * Turns control values and decay times into short display strings through one helper, whose
 * 64-byte buffer cuts longer text.
 */
#include "control_texts.h"

#include <cmath>
#include <cstdio>

namespace glimmerfold::editor {

namespace {

template <class... Args>
std::string format(const char* pattern, Args... args) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

}  // namespace

std::string amountText(float value) { return format("%.2f", double(value)); }

// Seconds is ignored until measured is true; 0.184 then gives "0.18 s".
std::string decayText(double seconds, bool measured) {
    if (!measured) return "\xE2\x80\xA6";
    if (seconds < 0) return "long";
    return format("%.2f s", seconds);
}

}  // namespace glimmerfold::editor
