#pragma once

// The editor's input, free of any window system: pointer, wheel and keys in physical pixels
// become the controls' values and gestures for the host.

#include "gesture.h"
#include "layout.h"

#include "plugin/parameters.h"

#include <optional>
#include <vector>

namespace glimmerfold::editor {

enum class Key { left, right, up, down, pageUp, pageDown };

class ControlInput {
public:
    explicit ControlInput(const Layout& layout) : layout_(&layout) {}

    // The layout may be replaced (a new scale) at any time; it must outlive this object.
    void setLayout(const Layout& layout) { layout_ = &layout; }

    // timeMs: the event's time, for telling a double click from two clicks.
    void pointerDown(float x, float y, bool shift, double timeMs);
    void pointerMove(float x, float y, bool shift);
    void pointerUp();
    // notches > 0: away from the user (up). The control under the pointer moves.
    void wheel(float x, float y, float notches, bool shift);
    // True only if the key was used (the focused control took it).
    bool key(Key key, bool shift);
    // Ends a gesture still open (the window closes while the mouse is down).
    void cancel();

    // A value from the host (automation, a preset); starts no gesture.
    void setValue(int parameter, float value);
    const plugin::ParameterValues& values() const { return values_; }

    // The gestures since the last call, in order.
    std::vector<GestureEvent> takeGestures();

    std::optional<int> focused() const { return focus_; }
    std::optional<int> dragged() const { return drag_ ? std::optional<int>(drag_->parameter) : std::nullopt; }
    float pointerX() const { return pointerX_; }
    float pointerY() const { return pointerY_; }

    // The pixels of vertical drag that cross a control's whole range at 100 %, and how much finer Shift is.
    static constexpr float dragPixels = 200.0f;
    static constexpr float fineFactor = 10.0f;
    static constexpr float wheelStep = 0.02f;
    static constexpr float keyStep = 0.01f;
    static constexpr float pageStep = 0.1f;
    static constexpr double doubleClickMs = 400.0;

private:
    struct Drag {
        int parameter;
        float anchorY, anchorValue;
        bool fine;
        bool begun;
    };
    struct Click {
        int parameter;
        float x, y;
        double timeMs;
    };

    // One whole gesture to value (none if it changes nothing).
    void change(int parameter, float value);
    void emitValue(int parameter, float value);
    float stepped(int parameter, float value, float continuousStep, int roomSteps) const;

    const Layout* layout_;
    plugin::ParameterValues values_ = plugin::defaultValues();
    std::vector<GestureEvent> gestures_;
    std::optional<Drag> drag_;
    std::optional<Click> lastClick_;
    std::optional<int> focus_;
    float pointerX_ = 0, pointerY_ = 0;
};

// The parameter a hit on the layout moves.
std::optional<int> parameterOf(Hit hit);

}  // namespace glimmerfold::editor
