/*
 * Keeps a pixel buffer in step with the controls, the room pictures and the sample rate by
 * comparing snapshots of them. paint() takes a fresh Shown, returns early if it equals the last
 * painted one, and otherwise redraws the areas that differ, or the whole buffer on the first call
 * and after a change of scale or rate. idle() measures pictures, and their generation is part of
 * the snapshot, so a new generation leads to a repaint. busy() reports whether either has work
 * left.
 */
#include "editor.h"

#include "editor_drawing.h"

#include <algorithm>
#include <vector>

namespace glimmerfold::editor {

// Everything the picture depends on: drawn again only when this changes.
struct Editor::Shown {
    float scale;
    double sampleRate;
    plugin::ParameterValues values;
    std::optional<int> focused, dragged;
    float pointerX, pointerY;
    std::size_t pictures;  // their generation
    Rect dragBox;          // where the value under the pointer was drawn
    // dragBox is left out: nowShown() leaves it empty, so comparing it would make every check
    // during a drag report a change.
    bool operator==(const Shown& other) const {
        return scale == other.scale && sampleRate == other.sampleRate && values == other.values &&
               focused == other.focused && dragged == other.dragged && pointerX == other.pointerX &&
               pointerY == other.pointerY && pictures == other.pictures;
    }
};

namespace {

Rect unite(Rect a, Rect b) {
    const float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.width, b.x + b.width) - left, std::max(a.y + a.height, b.y + b.height) - top};
}

// What shows a parameter's value.
Rect areaOf(const Layout& layout, int parameter) {
    if (parameter == plugin::resoIndex) return layout.reso;
    if (parameter == plugin::depthIndex) return layout.depth;
    // Any parameter other than Reso and Depth gets the smallest rectangle around the rooms.
    Rect rooms = layout.rooms.front();
    for (const Rect& room : layout.rooms) rooms = unite(rooms, room);
    return rooms;
}

// The areas that show what differs between two states at one scale and rate.
std::vector<Rect> changedAreas(const Layout& layout, const Editor::Shown& before, const Editor::Shown& now) {
    std::vector<Rect> areas;
    const auto& was = before.values;
    const auto& is = now.values;
    // The room, its Reso and their pictures show in the rooms' times, the picture and the spectrum.
    if (was[plugin::selectIndex] != is[plugin::selectIndex] || was[plugin::resoIndex] != is[plugin::resoIndex] ||
        before.pictures != now.pictures) {
        areas.push_back(areaOf(layout, plugin::selectIndex));
        areas.push_back(layout.picture);
        areas.push_back(layout.spectrum);
    }
    for (const int parameter : {int(plugin::resoIndex), int(plugin::depthIndex)})
        if (was[parameter] != is[parameter]) areas.push_back(areaOf(layout, parameter));
    // Both states count: the old focus frame and drag box must be painted over, the new ones
    // drawn.
    for (const Editor::Shown* state : {&before, &now}) {
        if (state->focused) areas.push_back(areaOf(layout, *state->focused));
        if (state->dragBox.width > 0) areas.push_back(state->dragBox);
    }
    return areas;
}

}  // namespace

Editor::Editor(double scale, double sampleRate)
    : layout_(std::make_unique<Layout>(limitScale(scale))), sampleRate_(sampleRate), input_(*layout_) {}

Editor::~Editor() = default;

// The scale is compared after limiting, so a request that ends at the current scale leaves an open
// gesture alone. The input gets the new layout before the move destroys the old one it pointed to.
void Editor::setScale(double scale) {
    if (limitScale(scale) == layout_->scale) return;
    input_.cancel();
    auto layout = std::make_unique<Layout>(limitScale(scale));
    input_.setLayout(*layout);
    layout_ = std::move(layout);
}

void Editor::setSampleRate(double sampleRate) {
    if (sampleRate > 0) sampleRate_ = sampleRate;
}

void Editor::idle() {
    const auto& values = input_.values();
    pictures_.measureNext(int(values[plugin::selectIndex]), values[plugin::resoIndex], sampleRate_);
}

// The pointer counts during a drag alone; otherwise each mouse move over the editor would cause a
// repaint.
Editor::Shown Editor::nowShown() const {
    const bool dragging = input_.dragged().has_value();
    return {layout_->scale,
            sampleRate_,
            input_.values(),
            input_.focused(),
            input_.dragged(),
            dragging ? input_.pointerX() : 0.0f,
            dragging ? input_.pointerY() : 0.0f,
            pictures_.generation(),
            {0, 0, 0, 0}};
}

bool Editor::busy() const {
    return !(shown_ && *shown_ == nowShown()) || pictures_.missing(input_.values()[plugin::resoIndex], sampleRate_);
}

bool Editor::paint() {
    Shown now = nowShown();
    if (shown_ && *shown_ == now) return false;
    const EditorView view{*layout_, input_, pictures_, sampleRate_};
    // Set after the comparison and kept in shown_, so the next paint knows which pixels this box
    // covered.
    now.dragBox = dragValueBox(font_, view);
    std::vector<PixelRect> dirty;
    // A new rate repaints everything because its text stands in the title, which changedAreas()
    // does not cover.
    if (!shown_ || shown_->scale != now.scale || shown_->sampleRate != now.sampleRate) {
        buffer_ = PixelBuffer(layout_->width, layout_->height);
        dirty.push_back(buffer_.whole());
    } else {
        for (const Rect& area : changedAreas(*layout_, *shown_, now)) dirty.push_back(touchedPixels(area));
    }
    // Everything is drawn again in each area, in order, so what overlaps comes out right.
    for (const PixelRect& area : dirty) {
        buffer_.clip = area;
        drawEditor(buffer_, font_, view);
    }
    buffer_.clip = buffer_.whole();
    shown_ = std::make_unique<Shown>(now);
    return true;
}

}  // namespace glimmerfold::editor
