#pragma once

// The CLAP plug-in: one instance behind its clap_plugin_t, with the reverb engine inline.
// Each member notes the CLAP thread it runs on; parameter values cross threads as relaxed
// atomics, and nothing that runs on the audio thread allocates, locks or calls the system.

#include "clap/abi/audio_ports.h"
#include "clap/abi/params.h"
#include "clap/abi/plugin.h"
#include "clap/abi/process.h"
#include "clap/abi/stream.h"
#include "engine/engine_state.h"
#include "plugin/aligned_allocation.h"
#include "plugin/engine_path.h"
#include "plugin/parameters.h"
#include "plugin/shared_values.h"
#if GLIMMERFOLD_CLAP_EDITOR
#include "clap/clap_gui.h"
#endif

#include <atomic>
#include <cstdint>

namespace glimmerfold::clap {

// Valid until the library's last deinit.
const clap_plugin_descriptor_t& descriptor();

class ClapShell : public plugin::AlignedAllocation<ClapShell> {
public:
    // [thread-safe] Null when the host is of an incompatible version or memory is short.
    // Calls nothing of the host.
    static const clap_plugin_t* create(const clap_host_t* host);

    // [main-thread]
    bool init();
    void destroy();
    bool activate(double sampleRate);
    void deactivate();
    void onMainThread();
    bool getParameterInfo(std::uint32_t index, clap_param_info_t& info) const;
    bool getValue(clap_id id, double& value) const;
    bool valueToText(clap_id id, double value, char* text, std::uint32_t capacity) const;
    bool textToValue(clap_id id, const char* text, double& value) const;
    bool saveState(const clap_ostream_t& stream) const;
    bool loadState(const clap_istream_t& stream);

    // [audio-thread]
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process(const clap_process_t& block);

    // [active ? audio-thread : main-thread]
    void flush(const clap_input_events_t* events, const clap_output_events_t* out);

    // [main-thread, audio-thread]
    std::uint32_t tail() const;

    static ClapShell& of(const clap_plugin_t* plugin) { return *static_cast<ClapShell*>(plugin->plugin_data); }

#if GLIMMERFOLD_CLAP_EDITOR
    // [main-thread, and pushGestures as process and flush] The editor of this instance.
    ClapGui& gui() { return userInterface; }
#endif

private:
    explicit ClapShell(const clap_host_t* host);

    // Keeps the value the plug-in plays for what the host or a state hands in.
    void store(int index, float value);

    clap_plugin_t object;
    const clap_host_t* host;
    const clap_host_params_t* hostParams = nullptr;  // from init on, if the host has it
    plugin::SharedValues values{plugin::defaultValues()};
    // Written on the main thread while inactive, read by the audio thread while active:
    // activate and deactivate order the two.
    bool active = false;
    double sampleRate = 44100.0;  // until the first activate
    // Fresh dither words for the next reset, drawn on the main thread (the C library's rand()
    // takes a lock): wordL in the low half, wordR in the high half; 0 when used up.
    std::atomic<std::uint64_t> spareDither{0};
    plugin::EnginePath path{plugin::SelectScale::roomNumber, FloatOutputStage::finishFrameFloat};
    EngineState cleared{};  // the engine as the last activate left it, for reset on the audio thread
#if GLIMMERFOLD_CLAP_EDITOR
    ClapGui userInterface{host, values};
#endif
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

}  // namespace glimmerfold::clap
