#pragma once

// The picture of a room: how its reverb dies away at one Reso and sample rate, measured on
// the engine itself (a private instance, never the one that plays), as the room atlas
// measures it, at its Depth: Depth only scales the reverb, so the curve holds for all.

#include "plugin/band_levels.h"

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace glimmerfold::editor {

struct RoomPicture {
    double t60Seconds;                     // where the energy decay curve reaches -60 dB; negative: never
    double stepSeconds;                    // between two levels below
    std::vector<float> levelsDb;           // the energy decay curve, down to floorDb
    std::vector<plugin::BandLevel> bands;  // third-octave levels, the loudest at 0 dB
    static constexpr float floorDb = -80.0f;
};

RoomPicture measureRoom(int room, float reso, double sampleRate);

// Pictures already measured, by room, Reso and rate; measured one at a time, when the editor
// has time (its timer), the selected room first.
class RoomPictures {
public:
    const RoomPicture* find(int room, float reso, double sampleRate) const;
    // The picture at this rate whose Reso is nearest: what a room shows while its picture at
    // a new Reso is still to be measured (a Reso being dragged), rather than nothing.
    const RoomPicture* nearest(int room, float reso, double sampleRate) const;
    // Whether a room lacks its picture at this Reso and rate.
    bool missing(float reso, double sampleRate) const;
    // Measures one missing picture at this Reso and rate; false if none was missing.
    bool measureNext(int selectedRoom, float reso, double sampleRate);
    // Changes whenever a picture is added or the cache starts afresh.
    std::size_t generation() const { return generation_; }

    static constexpr std::size_t capacity = 17 * 16;

private:
    using Key = std::tuple<int, float, double>;
    std::map<Key, RoomPicture> pictures_;
    std::size_t generation_ = 0;
};

}  // namespace glimmerfold::editor
