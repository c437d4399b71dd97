/*
 * Divides a fixed 640 by 420 design into rectangles, multiplies each by one limited scale, and
 * finds which of them a pointer is on. The constructor works in unscaled units throughout and
 * scales as it stores, so drawing and hit() share the same physical pixels.
 */
#include "layout.h"

#include <cmath>

namespace glimmerfold::editor {

namespace {

constexpr int roomColumns = 3;
constexpr float margin = 16, gap = 4, cellWidth = 96, cellHeight = 40, top = 44;

}  // namespace

float limitScale(double scale) {
    // The negated test also catches NaN, which compares false with everything.
    if (!(scale >= minimumScale)) return minimumScale;
    if (scale > maximumScale) return maximumScale;
    return float(scale);
}

Layout::Layout(float s) : scale(limitScale(s)) {
    width = int(std::lround(baseWidth * scale));
    height = int(std::lround(baseHeight * scale));
    const auto at = [this](float x, float y, float w, float h) {
        return Rect{x * scale, y * scale, w * scale, h * scale};
    };
    title = at(margin, 0, baseWidth - 2 * margin, top - gap);
    for (int room = 0; room < roomCount; ++room)
        rooms[room] = at(margin + float(room % roomColumns) * (cellWidth + gap),
                         top + float(room / roomColumns) * (cellHeight + gap), cellWidth, cellHeight);
    // 16 + 3 * 96 + 2 * 4 + 32 = 344, which leaves 280 for the right-hand column.
    const float right = margin + roomColumns * cellWidth + (roomColumns - 1) * gap + 2 * margin;
    const float rightWidth = baseWidth - margin - right;
    picture = at(right, top, rightWidth, 170);
    const float controlWidth = (rightWidth - 2 * gap) / 2;
    reso = at(right, top + 170 + 3 * gap, controlWidth, 78);
    depth = at(right + controlWidth + 2 * gap, top + 170 + 3 * gap, controlWidth, 78);
    // Rows round up: 17 rooms in 3 columns take 6, so this is 304, level with the foot of the two
    // controls (226 + 78).
    const float roomsBottom = top + float((roomCount + roomColumns - 1) / roomColumns) * (cellHeight + gap) - gap;
    spectrum = at(margin, roomsBottom + 3 * gap, baseWidth - 2 * margin, 64);
    footer = at(margin, baseHeight - 32, baseWidth - 2 * margin, 28);
}

// Gaps and display-only areas give Target::none.
Hit Layout::hit(float x, float y) const {
    for (int room = 0; room < roomCount; ++room)
        if (rooms[room].contains(x, y)) return {Hit::Target::room, room};
    if (reso.contains(x, y)) return {Hit::Target::reso};
    if (depth.contains(x, y)) return {Hit::Target::depth};
    return {};
}

}  // namespace glimmerfold::editor
