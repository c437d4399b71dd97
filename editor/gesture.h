#pragma once

// What the editor asks of the host: every change is one gesture, begin, the values, end, so
// hosts record it (and undo it) as one step. Values are in the parameter's plain range.

namespace glimmerfold::editor {

struct GestureEvent {
    enum class Kind { begin, value, end };
    Kind kind;
    int parameter;       // plugin::ParameterIndex
    float value = 0.0f;  // for Kind::value
    bool operator==(const GestureEvent&) const = default;
};

}  // namespace glimmerfold::editor
