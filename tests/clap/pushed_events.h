#pragma once

// What the plug-in pushed into an output list, read back for the editor tests.

#include "test_host.h"

#include <vector>

namespace glimmerfold::clap_host {

// One event the plug-in pushed: its type, parameter and (for a value) value.
struct Pushed {
    std::uint16_t type;
    clap_id parameter;
    double value;
    bool operator==(const Pushed&) const = default;
};

inline std::vector<Pushed> pushedBy(const EventRecorder& recorder) {
    std::vector<Pushed> pushed;
    for (const auto& bytes : recorder.events) {
        const auto* header = reinterpret_cast<const clap_event_header_t*>(bytes.data());
        if (header->type == CLAP_EVENT_PARAM_VALUE) {
            const auto* event = reinterpret_cast<const clap_event_param_value_t*>(bytes.data());
            pushed.push_back({header->type, event->param_id, event->value});
        } else {
            const auto* event = reinterpret_cast<const clap_event_param_gesture_t*>(bytes.data());
            pushed.push_back({header->type, event->param_id, 0});
        }
    }
    return pushed;
}

}  // namespace glimmerfold::clap_host
