#pragma once

// Where everything is, in physical pixels at one scale: the 17 rooms, the picture of the
// selected room (its decay curve and, across the foot, its spectrum), the Reso and Depth controls.

#include "path.h"

#include "engine/room_table.h"

#include <array>

namespace glimmerfold::editor {

// The size at 100 %.
inline constexpr int baseWidth = 640;
inline constexpr int baseHeight = 420;
inline constexpr float minimumScale = 1.0f;
inline constexpr float maximumScale = 3.0f;

struct Hit {
    enum class Target { none, room, reso, depth };
    Target target = Target::none;
    int room = -1;  // for Target::room
    bool operator==(const Hit&) const = default;
};

struct Layout {
    explicit Layout(float scale);

    float scale;
    int width, height;
    Rect title;
    std::array<Rect, roomCount> rooms;
    Rect picture;
    Rect reso, depth;
    Rect spectrum;
    Rect footer;

    Hit hit(float x, float y) const;
};

// A host's or the system's scale made safe: 100 % to 300 %, 100 % for nonsense.
float limitScale(double scale);

}  // namespace glimmerfold::editor
