#pragma once

// Events: the common header, the parameter value (and modulation) and gesture events, the
// transport event, and the lists through which a host hands them in and takes them back.

#include "clap/abi/core.h"

inline constexpr std::uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

struct clap_event_header_t {
    std::uint32_t size;  // the whole event, header included
    std::uint32_t time;  // frames from the block's start
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};

inline constexpr std::uint32_t CLAP_EVENT_IS_LIVE = 1u << 0;
inline constexpr std::uint32_t CLAP_EVENT_DONT_RECORD = 1u << 1;

// Types in the core space.
enum : std::uint16_t {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// A parameter's new plain value; note_id, port_index, channel and key are -1 for a global change.
struct clap_event_param_value_t {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

// The user begins or ends an edit of a parameter (CLAP_EVENT_PARAM_GESTURE_BEGIN / _END).
struct clap_event_param_gesture_t {
    clap_event_header_t header;
    clap_id param_id;
};

using clap_beattime = std::int64_t;  // fixed point, 2^31 per beat
using clap_sectime = std::int64_t;   // fixed point, 2^31 per second

struct clap_event_transport_t {
    clap_event_header_t header;
    std::uint32_t flags;
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    std::int32_t bar_number;
    std::uint16_t tsig_num;
    std::uint16_t tsig_denom;
};

// Owned by the host; the events come sorted by time.
struct clap_input_events_t {
    void* ctx;
    std::uint32_t(CLAP_ABI* size)(const clap_input_events_t* list);
    const clap_event_header_t*(CLAP_ABI* get)(const clap_input_events_t* list, std::uint32_t index);
};

// try_push copies the event; false when it could not.
struct clap_output_events_t {
    void* ctx;
    bool(CLAP_ABI* try_push)(const clap_output_events_t* list, const clap_event_header_t* event);
};

namespace glimmerfold::clap {
static_assert(sizeof(clap_event_header_t) == 16 && alignof(clap_event_header_t) == 4);
static_assert(offsetof(clap_event_header_t, space_id) == 8 && offsetof(clap_event_header_t, type) == 10);
static_assert(offsetof(clap_event_param_value_t, param_id) == 16);
static_assert(offsetof(clap_event_param_value_t, cookie) == layout(24, 20));
static_assert(offsetof(clap_event_param_value_t, note_id) == layout(32, 24));
static_assert(offsetof(clap_event_param_value_t, key) == layout(40, 32));
static_assert(offsetof(clap_event_param_value_t, value) == layout(48, 40, 36));
static_assert(sizeof(clap_event_param_value_t) == layout(56, 48, 44));
static_assert(sizeof(clap_event_param_gesture_t) == 20 && alignof(clap_event_param_gesture_t) == 4);
static_assert(offsetof(clap_event_param_gesture_t, param_id) == 16);
static_assert(offsetof(clap_event_transport_t, song_pos_beats) == layout(24, 24, 20));
static_assert(offsetof(clap_event_transport_t, bar_number) == layout(96, 96, 92));
static_assert(sizeof(clap_event_transport_t) == layout(104, 104, 100));
static_assert(offsetof(clap_input_events_t, get) == layout(16, 8));
static_assert(sizeof(clap_input_events_t) == layout(24, 12));
static_assert(sizeof(clap_output_events_t) == layout(16, 8));
}  // namespace glimmerfold::clap
