/*
 * Turns pointer, wheel and key input into parameter values and a queue of gestures for the host.
 * Clicks on a room, double clicks, the wheel and keys go through change, which sends a whole
 * begin, value, end; a drag spreads the same sequence over pointerMove and cancel. values_ is
 * updated with each gesture, and setValue brings in the host's values without queueing any.
 */
#include "control_input.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace glimmerfold::editor {

namespace {

using plugin::parameters;
using plugin::selectIndex;

float clampToRange(int parameter, float value) {
    return std::clamp(value, parameters[parameter].minimum, parameters[parameter].maximum);
}

}  // namespace

std::optional<int> parameterOf(Hit hit) {
    switch (hit.target) {
    case Hit::Target::room: return int(selectIndex);
    case Hit::Target::reso: return int(plugin::resoIndex);
    case Hit::Target::depth: return int(plugin::depthIndex);
    case Hit::Target::none: break;
    }
    return std::nullopt;
}

void ControlInput::pointerDown(float x, float y, bool shift, double timeMs) {
    pointerX_ = x;
    pointerY_ = y;
    // A press while a drag is still open closes its gesture first, so begin and end stay paired.
    cancel();
    const Hit hit = layout_->hit(x, y);
    const std::optional<int> parameter = parameterOf(hit);
    focus_ = parameter;
    if (!parameter) return;
    if (hit.target == Hit::Target::room) {
        change(selectIndex, float(hit.room));
        return;
    }
    const float slop = 4 * layout_->scale;
    const bool second = lastClick_ && lastClick_->parameter == *parameter &&
                        timeMs - lastClick_->timeMs <= doubleClickMs && std::fabs(x - lastClick_->x) <= slop &&
                        std::fabs(y - lastClick_->y) <= slop;
    if (second) {
        // Forgotten so that a third quick click starts a new drag instead of counting as another
        // double click.
        lastClick_.reset();
        change(*parameter, parameters[*parameter].defaultValue);
        return;
    }
    lastClick_ = Click{*parameter, x, y, timeMs};
    // The gesture begins with the first change: a click that moves nothing tells the host nothing.
    drag_ = Drag{*parameter, y, values_[*parameter], shift, false};
}

void ControlInput::pointerMove(float x, float y, bool shift) {
    pointerX_ = x;
    pointerY_ = y;
    if (!drag_) return;
    // Shift pressed or let go mid-drag: carry on from here at the new rate, without a jump.
    if (shift != drag_->fine) {
        drag_->anchorY = y;
        drag_->anchorValue = values_[drag_->parameter];
        drag_->fine = shift;
    }
    // Moving up by half of pixels adds half the range, as y grows downwards. In fine mode the same
    // way counts for 1/fineFactor of that.
    const float range = parameters[drag_->parameter].maximum - parameters[drag_->parameter].minimum;
    const float pixels = dragPixels * layout_->scale * (drag_->fine ? fineFactor : 1.0f);
    const float value = clampToRange(drag_->parameter, drag_->anchorValue + (drag_->anchorY - y) / pixels * range);
    // Held at the end of the range, the pointer can move on without sending anything.
    if (value == values_[drag_->parameter]) return;
    if (!drag_->begun) gestures_.push_back({GestureEvent::Kind::begin, drag_->parameter});
    drag_->begun = true;
    emitValue(drag_->parameter, value);
}

void ControlInput::pointerUp() { cancel(); }

void ControlInput::cancel() {
    if (drag_ && drag_->begun) gestures_.push_back({GestureEvent::Kind::end, drag_->parameter});
    drag_.reset();
}

void ControlInput::wheel(float x, float y, float notches, bool shift) {
    const std::optional<int> parameter = parameterOf(layout_->hit(x, y));
    // During a drag the wheel is ignored, as change would put a second begin inside the open
    // gesture.
    if (!parameter || drag_) return;
    focus_ = parameter;
    const float step = notches * (shift ? wheelStep / fineFactor : wheelStep);
    // A room moves by one whatever the number of notches; the other parameters move in proportion
    // to it.
    change(*parameter, stepped(*parameter, values_[*parameter], step, notches > 0 ? 1 : -1));
}

bool ControlInput::key(Key key, bool shift) {
    if (!focus_ || drag_) return false;
    const float fine = shift ? 1 / fineFactor : 1.0f;
    float step = 0;
    int rooms = 0;
    switch (key) {
    case Key::up:
    case Key::right: step = keyStep * fine, rooms = 1; break;
    case Key::down:
    case Key::left: step = -keyStep * fine, rooms = -1; break;
    case Key::pageUp: step = pageStep, rooms = 4; break;
    case Key::pageDown: step = -pageStep, rooms = -4; break;
    }
    // A key that meets the end of the range changes nothing but still counts as used.
    change(*focus_, stepped(*focus_, values_[*focus_], step, rooms));
    return true;
}

float ControlInput::stepped(int parameter, float value, float continuousStep, int roomSteps) const {
    // Drops a fraction before stepping: 2.5 plus one room gives 3, not 3.5.
    if (parameter == selectIndex) return clampToRange(parameter, std::trunc(value) + float(roomSteps));
    return clampToRange(parameter, value + continuousStep);
}

void ControlInput::change(int parameter, float value) {
    // An unchanged value sends no empty begin and end pair.
    if (value == values_[parameter]) return;
    gestures_.push_back({GestureEvent::Kind::begin, parameter});
    emitValue(parameter, value);
    gestures_.push_back({GestureEvent::Kind::end, parameter});
}

void ControlInput::emitValue(int parameter, float value) {
    if (value == values_[parameter]) return;
    values_[parameter] = value;
    gestures_.push_back({GestureEvent::Kind::value, parameter, value});
}

void ControlInput::setValue(int parameter, float value) {
    if (parameter < 0 || parameter >= plugin::parameterCount) return;
    // The host echoes what a drag sends; while the drag lasts the pointer decides.
    if (drag_ && drag_->parameter == parameter) return;
    values_[parameter] = plugin::limitToRange(parameter, value);
}

// Leaves the queue empty, so each gesture is handed out once.
std::vector<GestureEvent> ControlInput::takeGestures() { return std::exchange(gestures_, {}); }

}  // namespace glimmerfold::editor
