#pragma once

// One processing call: the audio buffers of every port and the event lists.

#include "clap/abi/core.h"
#include "clap/abi/events.h"

// Exactly one of data32 and data64 is set; data64 only for ports that declared 64-bit support.
struct clap_audio_buffer_t {
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;        // to or from the audio interface
    std::uint64_t constant_mask;  // bit n: channel n holds one value throughout (a hint)
};

struct clap_process_t {
    std::int64_t steady_time;  // -1 when the host has none
    std::uint32_t frames_count;
    const clap_event_transport_t* transport;  // null for a free-running host
    const clap_audio_buffer_t* audio_inputs;  // one per input port
    clap_audio_buffer_t* audio_outputs;       // one per output port
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};

namespace glimmerfold::clap {
static_assert(offsetof(clap_audio_buffer_t, data64) == layout(8, 4));
static_assert(offsetof(clap_audio_buffer_t, channel_count) == layout(16, 8));
static_assert(offsetof(clap_audio_buffer_t, constant_mask) == layout(24, 16));
static_assert(sizeof(clap_audio_buffer_t) == layout(32, 24));
static_assert(offsetof(clap_process_t, frames_count) == 8);
static_assert(offsetof(clap_process_t, transport) == layout(16, 12));
static_assert(offsetof(clap_process_t, audio_outputs) == layout(32, 20));
static_assert(offsetof(clap_process_t, audio_inputs_count) == layout(40, 24));
static_assert(offsetof(clap_process_t, in_events) == layout(48, 32));
static_assert(offsetof(clap_process_t, out_events) == layout(56, 36));
static_assert(sizeof(clap_process_t) == layout(64, 40));
}  // namespace glimmerfold::clap
