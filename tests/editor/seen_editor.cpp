/*
 * Samples a captured window image at places computed from the editor's layout. The layout or
 * control rectangle must have the same scale as the capture, or the points land on something else.
 */
#include "seen_editor.h"

#include "editor/editor_drawing.h"

namespace glimmerfold::editor::test {

std::uint32_t roomFill(const PixelBuffer& seen, const Layout& layout, int room) {
    // An empty capture has no pixel to read, so a polling test gets 0 and can try again.
    if (seen.width == 0) return 0;
    const Rect& r = layout.rooms[room];
    return seen.at(int(r.x + r.width) - 6, int(r.centre().y));
}

std::uint32_t barAt(const PixelBuffer& seen, const Rect& control, float scale, float share) {
    const Rect track = valueTrack(control, scale);
    return seen.at(int(track.x + share * track.width), int(track.centre().y));
}

int curvePixels(const PixelBuffer& seen, const Layout& layout) {
    int curve = 0;
    for (int y = int(layout.picture.y); y < int(layout.picture.y + layout.picture.height); ++y)
        for (int x = int(layout.picture.x); x < int(layout.picture.x + layout.picture.width); ++x)
            curve += seen.at(x, y) == packed(palette::selected) ? 1 : 0;
    return curve;
}

}  // namespace glimmerfold::editor::test
