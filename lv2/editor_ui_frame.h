#pragma once

// A top-level window of the UI's own, for hosts that embed nothing and show the UI through
// ui:showInterface instead: the editor's window goes inside it. On a display connection of
// its own; the window manager's close button hides it and tells the host the UI was closed.

#include <memory>
#include <string>

namespace glimmerfold::lv2 {

class EditorUiFrame {
public:
    // Opens $DISPLAY and an unmapped top-level window named `title`. Throws
    // std::runtime_error when the display cannot be opened.
    explicit EditorUiFrame(const std::string& title);
    ~EditorUiFrame();
    EditorUiFrame(const EditorUiFrame&) = delete;
    EditorUiFrame& operator=(const EditorUiFrame&) = delete;

    unsigned long window() const;
    // The editor's size: the window takes it and the user cannot change it.
    void setSize(int width, int height);
    void show();
    void hide();
    // Handles the events waiting; true once the user has closed the window (until show).
    bool closed();

private:
    struct Connection;
    std::unique_ptr<Connection> x_;
};

}  // namespace glimmerfold::lv2
