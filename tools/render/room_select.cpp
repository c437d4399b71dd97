#include "room_select.h"

#include "plugin/room_index.h"

#include <cmath>
#include <stdexcept>

namespace glimmerfold::render {

float selectForRoom(int room) {
    if (room < 0 || room > 16) throw std::out_of_range("room outside 0..16");
    // Start near room / 16.999 and walk float by float to the first value that maps to the room.
    float select = static_cast<float>(room / 16.999);
    while (plugin::roomIndexFromSelect(select) < room) select = std::nextafter(select, 2.0f);
    while (select > 0.0f && plugin::roomIndexFromSelect(std::nextafter(select, -1.0f)) == room)
        select = std::nextafter(select, -1.0f);
    return select;
}

}  // namespace glimmerfold::render
