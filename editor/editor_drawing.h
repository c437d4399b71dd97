#pragma once

// The whole editor drawn from its state: nothing here decides anything.

#include "control_input.h"
#include "font.h"
#include "layout.h"
#include "pixel_buffer.h"
#include "room_picture.h"

namespace glimmerfold::editor {

// The colours a test or a window layer may look for.
namespace palette {
inline constexpr Colour background{24, 26, 31};
inline constexpr Colour panel{38, 41, 49};
inline constexpr Colour selected{242, 176, 64};
inline constexpr Colour text{230, 232, 236};
inline constexpr Colour dimText{150, 156, 168};
inline constexpr Colour darkText{24, 26, 31};
inline constexpr Colour track{60, 64, 74};
inline constexpr Colour focus{120, 170, 255};
}  // namespace palette

struct EditorView {
    const Layout& layout;
    const ControlInput& input;
    const RoomPictures& pictures;
    double sampleRate;
};

// Draws what lies within buffer.clip.
void drawEditor(PixelBuffer& buffer, const Font& font, const EditorView& view);

// Where the value under the pointer shows while a control is dragged; empty otherwise.
Rect dragValueBox(const Font& font, const EditorView& view);

// The track of a control's value bar: the fill covers the value's share of it from the left.
Rect valueTrack(const Rect& control, float scale);

}  // namespace glimmerfold::editor
