/*
 * Draws the whole editor into a pixel buffer from the layout, the input's values and the measured
 * room pictures. drawEditor() clears the clip to the background, then paints the title, rooms,
 * decay curve, spectrum, the two controls and the footer, with the drag value last so that it lies
 * on top. The parts draw through Painter, which applies the scale to sizes. The drag box's place
 * and text come from shared functions, so a caller can ask for the same rectangle that is painted.
 */
#include "editor_drawing.h"

#include "canvas.h"
#include "control_texts.h"

#include "plugin/value_text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace glimmerfold::editor {

namespace {

using plugin::depthIndex;
using plugin::resoIndex;
using plugin::selectIndex;

// Rectangles and text positions arrive in physical pixels, while radii, thicknesses and text sizes
// are given at scale 1 and multiplied here. Passing a size that is already scaled would scale it
// twice.
struct Painter {
    PixelBuffer& buffer;
    const Font& font;
    float scale;

    void box(Rect r, Colour colour, float radius = 4) const {
        fill(buffer, roundedRectangle(r, radius * scale), colour);
    }
    // A frame of the given thickness around the inside of r.
    void outline(Rect r, Colour colour, float thickness, Colour inside, float radius = 4) const {
        // Two filled shapes, the smaller over the larger, so whatever belongs inside must be drawn
        // afterwards. At scale 1.5 a thickness of 2 insets the inner shape by 3 pixels, and a
        // radius of 4 leaves an inner radius of (4 - 2) * 1.5 = 3.
        box(r, colour, radius);
        const float t = thickness * scale;
        box({r.x + t, r.y + t, r.width - 2 * t, r.height - 2 * t}, inside, std::max(0.0f, radius - thickness));
    }
    void text(float x, float baseline, const std::string& s, float size, Colour colour) const {
        font.draw(buffer, x, baseline, s, size * scale, colour);
    }
    void textRight(float right, float baseline, const std::string& s, float size, Colour colour) const {
        text(right - font.width(s, size * scale), baseline, s, size, colour);
    }
};

void drawRooms(const Painter& p, const EditorView& view) {
    const int selectedRoom = int(view.input.values()[selectIndex]);
    const float reso = view.input.values()[resoIndex];
    const bool focused = view.input.focused() == int(selectIndex);
    for (int room = 0; room < roomCount; ++room) {
        const Rect& r = view.layout.rooms[room];
        const bool isSelected = room == selectedRoom;
        if (isSelected && focused)
            p.outline(r, palette::focus, 2, palette::selected);
        else
            p.box(r, isSelected ? palette::selected : palette::panel);
        const Colour ink = isSelected ? palette::darkText : palette::text;
        // The picture may be one for another Reso than the current value; a null result shows as
        // "…" instead of a time.
        const RoomPicture* picture = view.pictures.nearest(room, reso, view.sampleRate);
        p.text(r.x + 8 * p.scale, r.y + 17 * p.scale, plugin::roomName(room), 13, ink);
        p.text(r.x + 8 * p.scale, r.y + 33 * p.scale, decayText(picture ? picture->t60Seconds : 0, picture != nullptr),
               11, isSelected ? palette::darkText : palette::dimText);
    }
}

void drawPicture(const Painter& p, const EditorView& view) {
    const Rect& r = view.layout.picture;
    p.box(r, palette::panel);
    const int room = int(view.input.values()[selectIndex]);
    const RoomPicture* picture = view.pictures.nearest(room, view.input.values()[resoIndex], view.sampleRate);
    const float s = p.scale;
    p.text(r.x + 10 * s, r.y + 18 * s, plugin::roomName(room) + " decay", 12, palette::text);
    p.textRight(r.x + r.width - 10 * s, r.y + 18 * s,
                "T60 " + decayText(picture ? picture->t60Seconds : 0, picture != nullptr), 12, palette::text);
    // The margins hold the labels: 34 on the left for the dB numbers and 10 on the right, 28 above
    // for the heading and 18 below for the times.
    const Rect plot{r.x + 34 * s, r.y + 28 * s, r.width - 44 * s, r.height - 46 * s};
    for (const int db : {0, -20, -40, -60}) {
        // Dividing by floorDb gives the share of the plot's height measured down from the top, so
        // 0 dB is the top edge. The curve below uses the same mapping and must stay in step with
        // these lines.
        const float y = plot.y + plot.height * float(db) / RoomPicture::floorDb;
        p.box({plot.x, y - 0.5f * s, plot.width, 1 * s}, palette::track, 0);
        p.textRight(plot.x - 4 * s, y + 4 * s, std::to_string(db), 9, palette::dimText);
    }
    // Without levels the panel, heading and grid remain, and the curve is left out.
    if (!picture || picture->levelsDb.empty()) return;
    // A quarter more than the decay time, so the -60 dB crossing sits well inside.
    const double shown =
        std::max(0.05, 1.25 * (picture->t60Seconds > 0 ? picture->t60Seconds
                                                       : picture->stepSeconds * double(picture->levelsDb.size())));
    // A decay time of 2 s makes shown 2.5 s, so the crossing lies at 0.8 of the width. Without a
    // positive decay time the recorded length takes its place, and shown is at least 0.05 s, which
    // keeps the division below valid. The first point is at time 0, so the curve has at least one
    // point and back() may be called.
    std::vector<Point> curve;
    for (std::size_t i = 0; i < picture->levelsDb.size(); ++i) {
        const double t = double(i) * picture->stepSeconds;
        if (t > shown) break;
        curve.push_back({plot.x + float(t / shown) * plot.width,
                         plot.y + plot.height * std::clamp(picture->levelsDb[i] / RoomPicture::floorDb, 0.0f, 1.0f)});
    }
    // The curve is closed through the plot's bottom corners, first below its last point, then at
    // the left edge.
    Contour area = curve;
    area.push_back({curve.back().x, plot.y + plot.height});
    area.push_back({plot.x, plot.y + plot.height});
    fill(p.buffer, {area}, {palette::selected.red, palette::selected.green, palette::selected.blue, 80});
    fill(p.buffer, strokedPolyline(curve, 1.5f * s), palette::selected);
    char label[32];
    std::snprintf(label, sizeof label, "%.2f s", shown);
    p.textRight(plot.x + plot.width, plot.y + plot.height + 13 * s, label, 9, palette::dimText);
    p.text(plot.x, plot.y + plot.height + 13 * s, "0", 9, palette::dimText);
}

void drawSpectrum(const Painter& p, const EditorView& view) {
    const Rect& r = view.layout.spectrum;
    p.box(r, palette::panel);
    const float s = p.scale;
    p.text(r.x + 10 * s, r.y + 18 * s, "Spectrum", 12, palette::text);
    p.text(r.x + 10 * s, r.y + 34 * s, "0 to -60 dB", 9, palette::dimText);
    const RoomPicture* picture =
        view.pictures.nearest(int(view.input.values()[selectIndex]), view.input.values()[resoIndex], view.sampleRate);
    // An empty list must stop here, since the slot width divides by the number of bands.
    if (!picture || picture->bands.empty()) return;
    const Rect plot{r.x + 90 * s, r.y + 8 * s, r.width - 100 * s, r.height - 26 * s};
    const float slot = plot.width / float(picture->bands.size());
    // A band is labelled when its centre lies within a sixth of an octave of a decade: for "1k"
    // that is from about 891 to 1122 Hz.
    for (std::size_t b = 0; b < picture->bands.size(); ++b) {
        const plugin::BandLevel& band = picture->bands[b];
        // 0 dB fills the plot's height, -15 dB gives 0.75 of it, and -60 dB or less gives none.
        const float height = plot.height * std::clamp(1.0f + float(band.levelDb) / 60.0f, 0.0f, 1.0f);
        const float x = plot.x + float(b) * slot;
        p.box({x + 1 * s, plot.y + plot.height - height, slot - 2 * s, height}, palette::selected, 1);
        // The decades, under their bands.
        for (const auto& [hz, label] : {std::pair{100.0, "100"}, std::pair{1000.0, "1k"}, std::pair{10000.0, "10k"}})
            if (std::fabs(std::log2(band.centreHz / hz)) < 1.0 / 6.0)
                p.text(x + 1 * s, plot.y + plot.height + 12 * s, label, 9, palette::dimText);
    }
}

void drawControl(const Painter& p, const EditorView& view, int parameter, const Rect& r, const std::string& meaning) {
    const float s = p.scale;
    if (view.input.focused() == parameter)
        p.outline(r, palette::focus, 2, palette::panel);
    else
        p.box(r, palette::panel);
    const float value = view.input.values()[parameter];
    p.text(r.x + 10 * s, r.y + 18 * s, std::string(plugin::parameters[parameter].name), 12, palette::dimText);
    p.textRight(r.x + r.width - 10 * s, r.y + 18 * s, meaning, 11, palette::text);
    p.text(r.x + 10 * s, r.y + 46 * s, amountText(value), 22, palette::text);
    const Rect track = valueTrack(r, s);
    p.box(track, palette::track, 2);
    // The clamp keeps the bar inside its track, whereas the number above shows the value as it is.
    p.box({track.x, track.y, track.width * std::clamp(value, 0.0f, 1.0f), track.height}, palette::selected, 2);
}

// Needs a drag in progress, as it dereferences dragged(); both callers make sure of that first.
// The room parameter gets no share after its number.
std::string dragValueLabel(const EditorView& view) {
    const int parameter = *view.input.dragged();
    const float value = view.input.values()[parameter];
    std::string label = std::string(plugin::parameters[parameter].name) + " " + amountText(value);
    if (parameter != int(selectIndex)) label += ", " + plugin::shareText(parameter, value);
    return label;
}

void drawDragValue(const Painter& p, const EditorView& view) {
    const Rect box = dragValueBox(p.font, view);
    if (box.width <= 0) return;
    p.box(box, palette::text);
    p.text(box.x + 8 * p.scale, box.y + 15 * p.scale, dragValueLabel(view), 12, palette::darkText);
}

}  // namespace

// The box sits right of and above the pointer and is pushed back inside the layout. At scale 1 a
// pointer at (100, 10) asks for y = 10 - 22 - 8 = -20, which becomes 0, and x = 112 if the box
// fits there. The clamps require a box no larger than the layout. The 16 added to the width is the
// 8 of padding on each side of the text.
Rect dragValueBox(const Font& font, const EditorView& view) {
    if (!view.input.dragged()) return {0, 0, 0, 0};
    const float s = view.layout.scale;
    const float w = font.width(dragValueLabel(view), 12 * s) + 16 * s, h = 22 * s;
    const float x = std::clamp(view.input.pointerX() + 12 * s, 0.0f, float(view.layout.width) - w);
    const float y = std::clamp(view.input.pointerY() - h - 8 * s, 0.0f, float(view.layout.height) - h);
    return {x, y, w, h};
}

// The track starts 16 above the control's bottom and is 6 high, which leaves 10 below it, the same
// as at its sides.
Rect valueTrack(const Rect& control, float scale) {
    return {control.x + 10 * scale, control.y + control.height - 16 * scale, control.width - 20 * scale, 6 * scale};
}

void drawEditor(PixelBuffer& buffer, const Font& font, const EditorView& view) {
    const Painter p{buffer, font, view.layout.scale};
    // The clip is cut to the buffer so that the fill below cannot write outside it. Clearing first
    // matters because text is blended over what is there: drawn on its own old pixels, it would
    // grow heavier with each repaint.
    const PixelRect clip = intersection(buffer.clip, buffer.whole());
    for (int y = clip.top; y < clip.bottom; ++y)
        std::fill_n(&buffer.at(clip.left, y), std::max(0, clip.right - clip.left), packed(palette::background));
    const float s = p.scale;
    p.text(view.layout.title.x, 28 * s, "Glimmerfold", 18, palette::text);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f kHz", view.sampleRate / 1000.0);
    p.textRight(view.layout.title.x + view.layout.title.width, 28 * s, rate, 12, palette::dimText);
    drawRooms(p, view);
    drawPicture(p, view);
    drawSpectrum(p, view);
    const auto& values = view.input.values();
    drawControl(p, view, resoIndex, view.layout.reso, plugin::shareText(resoIndex, values[resoIndex]));
    drawControl(p, view, depthIndex, view.layout.depth, plugin::shareText(depthIndex, values[depthIndex]));
    p.text(view.layout.footer.x, view.layout.footer.y + 18 * s,
           "Drag up or down (Shift: finer), wheel, double-click: default, arrows and Page Up/Down when chosen", 10,
           palette::dimText);
    drawDragValue(p, view);
}

}  // namespace glimmerfold::editor
