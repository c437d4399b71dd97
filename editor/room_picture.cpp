#include "room_picture.h"

#include "fourier_power.h"

#include "engine/engine_state.h"
#include "engine/process_block.h"
#include "engine/room_table.h"
#include "plugin/aligned_allocation.h"
#include "plugin/decay_curve.h"
#include "plugin/parameters.h"
#include "plugin/tail.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace glimmerfold::editor {

namespace {

// Fixed dither words, so a picture never depends on which instance came first.
void seedPrivately(EngineState& state) {
    state.dither.wordL = 0x9E3779B9u;
    state.dither.wordR = 0x7F4A7C15u;
}

constexpr float atlasDepth = plugin::parameters[plugin::depthIndex].defaultValue;

}  // namespace

RoomPicture measureRoom(int room, float reso, double sampleRate) {
    // As the atlas measures a room: the response to a unit impulse less the response to
    // silence (which differs only by the input guard's tiny values), at the default Depth,
    // without the direct sound and up to where it falls silent.
    const auto struck = plugin::makeAligned<EngineState>();
    const auto quiet = plugin::makeAligned<EngineState>();
    reset(*struck);
    reset(*quiet);
    seedPrivately(*struck);
    seedPrivately(*quiet);
    const double rate = static_cast<float>(sampleRate);  // as the shells pass it
    const auto frames = static_cast<std::size_t>(plugin::tailSamples(sampleRate));
    std::vector<double> left(frames, 0.0), right(frames, 0.0);
    std::vector<double> zeros(frames, 0.0), floorL(frames), floorR(frames);
    std::vector<double> impulse(frames, 0.0);
    impulse[0] = 1.0;
    constexpr std::size_t block = 4096;
    for (std::size_t done = 0; done < frames; done += block) {
        const auto count = static_cast<std::int32_t>(std::min(block, frames - done));
        processBlock(*struck, impulse.data() + done, impulse.data() + done, left.data() + done, right.data() + done,
                     count, {rate, room, reso, atlasDepth});
        processBlock(*quiet, zeros.data() + done, zeros.data() + done, floorL.data() + done, floorR.data() + done,
                     count, {rate, room, reso, atlasDepth});
    }
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] -= floorL[i];
        right[i] -= floorR[i];
    }
    // The network's output at frame 0 is still zero: frame 0 is the direct sound alone.
    left[0] = right[0] = 0.0;
    const std::size_t audible = plugin::audibleFrames(left.data(), right.data(), frames);
    const std::vector<double> curve = plugin::energyDecayCurve(left.data(), right.data(), audible);

    const PowerSpectrum spectrum = stereoPowerSpectrum(left.data(), right.data(), audible, sampleRate);
    RoomPicture picture{plugin::t60Seconds(curve, sampleRate),
                        0.002,
                        {},
                        plugin::thirdOctaveBands(spectrum.power, spectrum.binHz, sampleRate)};
    const auto step = std::max<std::size_t>(1, static_cast<std::size_t>(picture.stepSeconds * sampleRate));
    picture.stepSeconds = static_cast<double>(step) / sampleRate;
    for (std::size_t i = 0; i < audible && curve[i] >= RoomPicture::floorDb; i += step)
        picture.levelsDb.push_back(static_cast<float>(curve[i]));
    return picture;
}

const RoomPicture* RoomPictures::find(int room, float reso, double sampleRate) const {
    const auto found = pictures_.find({room, reso, sampleRate});
    return found == pictures_.end() ? nullptr : &found->second;
}

const RoomPicture* RoomPictures::nearest(int room, float reso, double sampleRate) const {
    const RoomPicture* best = nullptr;
    float distance = 0;
    for (auto it = pictures_.lower_bound({room, -std::numeric_limits<float>::infinity(), 0.0});
         it != pictures_.end() && std::get<0>(it->first) == room; ++it) {
        if (std::get<2>(it->first) != sampleRate) continue;
        const float d = std::fabs(std::get<1>(it->first) - reso);
        if (!best || d < distance) best = &it->second, distance = d;
    }
    return best;
}

bool RoomPictures::missing(float reso, double sampleRate) const {
    for (int room = 0; room < roomCount; ++room)
        if (!find(room, reso, sampleRate)) return true;
    return false;
}

bool RoomPictures::measureNext(int selectedRoom, float reso, double sampleRate) {
    for (int i = 0; i < roomCount; ++i) {
        const int room = (selectedRoom + i) % roomCount;
        if (find(room, reso, sampleRate)) continue;
        // A long drag of Reso leaves many settings behind: start afresh rather than grow.
        if (pictures_.size() >= capacity) pictures_.clear();
        pictures_.emplace(Key{room, reso, sampleRate}, measureRoom(room, reso, sampleRate));
        ++generation_;
        return true;
    }
    return false;
}

}  // namespace glimmerfold::editor
