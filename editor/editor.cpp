#include "editor.h"

#include "editor_drawing.h"

namespace glimmerfold::editor {

// Everything the picture depends on: drawn again only when this changes.
struct Editor::Shown {
    float scale;
    double sampleRate;
    plugin::ParameterValues values;
    std::optional<int> focused, dragged;
    float pointerX, pointerY;
    std::size_t pictures;  // their generation
    bool operator==(const Shown&) const = default;
};

Editor::Editor(double scale, double sampleRate)
    : layout_(std::make_unique<Layout>(limitScale(scale))), sampleRate_(sampleRate), input_(*layout_) {}

Editor::~Editor() = default;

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

Editor::Shown Editor::nowShown() const {
    const bool dragging = input_.dragged().has_value();
    return {layout_->scale,
            sampleRate_,
            input_.values(),
            input_.focused(),
            input_.dragged(),
            dragging ? input_.pointerX() : 0.0f,
            dragging ? input_.pointerY() : 0.0f,
            pictures_.generation()};
}

bool Editor::busy() const {
    return !(shown_ && *shown_ == nowShown()) || pictures_.missing(input_.values()[plugin::resoIndex], sampleRate_);
}

bool Editor::paint() {
    const Shown now = nowShown();
    if (shown_ && *shown_ == now) return false;
    if (buffer_.width != layout_->width || buffer_.height != layout_->height)
        buffer_ = PixelBuffer(layout_->width, layout_->height);
    drawEditor(buffer_, font_, {*layout_, input_, pictures_, sampleRate_});
    shown_ = std::make_unique<Shown>(now);
    return true;
}

}  // namespace glimmerfold::editor
