#pragma once

// One editor, whatever window shows it and whatever format hosts it: the window layer hands
// it input and time and shows its pixels, the format's binding passes the gestures to the
// host and the host's values back.

#include "control_input.h"
#include "font.h"
#include "layout.h"
#include "pixel_buffer.h"
#include "room_picture.h"

#include <memory>
#include <optional>

namespace glimmerfold::editor {

class Editor {
public:
    explicit Editor(double scale = 1.0, double sampleRate = 44100.0);
    ~Editor();

    void setScale(double scale);
    void setSampleRate(double sampleRate);
    const Layout& layout() const { return *layout_; }
    ControlInput& input() { return input_; }
    const ControlInput& input() const { return input_; }

    // The editor's share of the host's time (its timer): measures one room picture if one is
    // missing. Nothing to do costs nothing.
    void idle();

    // Whether idle or paint has anything to do: a picture to measure or a change to draw.
    bool busy() const;

    // Draws if anything shown has changed since the last time; true if it did. The pixels
    // stay valid until the next call.
    bool paint();
    const PixelBuffer& pixels() const { return buffer_; }

    // What the pixels show, to find what to draw again.
    struct Shown;

private:
    Shown nowShown() const;

    std::unique_ptr<Layout> layout_;
    double sampleRate_;
    ControlInput input_;
    RoomPictures pictures_;
    Font font_;
    PixelBuffer buffer_;
    std::unique_ptr<Shown> shown_;
};

}  // namespace glimmerfold::editor
