#pragma once

// What a host finds in a CLAP library: the exported data object clap_entry, the plug-in
// factory it hands out and the descriptors of the plug-ins the factory makes.

#include "clap/abi/core.h"

struct clap_host_t;
struct clap_plugin_t;

struct clap_plugin_entry_t {
    clap_version_t clap_version;
    // [any thread, never concurrently with any other call into the library] Counted: the
    // work is done on the first init and undone on the last deinit.
    bool(CLAP_ABI* init)(const char* plugin_path);
    void(CLAP_ABI* deinit)(void);
    // [thread-safe] Null for a factory ID the library does not know.
    const void*(CLAP_ABI* get_factory)(const char* factory_id);
};

inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

struct clap_plugin_descriptor_t {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;  // null-terminated
};

inline constexpr char CLAP_PLUGIN_FEATURE_AUDIO_EFFECT[] = "audio-effect";
inline constexpr char CLAP_PLUGIN_FEATURE_REVERB[] = "reverb";
inline constexpr char CLAP_PLUGIN_FEATURE_STEREO[] = "stereo";

// All three [thread-safe].
struct clap_plugin_factory_t {
    std::uint32_t(CLAP_ABI* get_plugin_count)(const clap_plugin_factory_t* factory);
    const clap_plugin_descriptor_t*(CLAP_ABI* get_plugin_descriptor)(const clap_plugin_factory_t* factory,
                                                                      std::uint32_t index);
    // Must not call the host; the object is released only through its destroy.
    const clap_plugin_t*(CLAP_ABI* create_plugin)(const clap_plugin_factory_t* factory, const clap_host_t* host,
                                                  const char* plugin_id);
};

namespace glimmerfold::clap {
static_assert(offsetof(clap_plugin_entry_t, init) == layout(16, 12));
static_assert(offsetof(clap_plugin_entry_t, deinit) == layout(24, 16));
static_assert(offsetof(clap_plugin_entry_t, get_factory) == layout(32, 20));
static_assert(sizeof(clap_plugin_entry_t) == layout(40, 24));
static_assert(offsetof(clap_plugin_descriptor_t, id) == layout(16, 12));
static_assert(offsetof(clap_plugin_descriptor_t, version) == layout(64, 36));
static_assert(offsetof(clap_plugin_descriptor_t, features) == layout(80, 44));
static_assert(sizeof(clap_plugin_descriptor_t) == layout(88, 48));
static_assert(offsetof(clap_plugin_factory_t, create_plugin) == layout(16, 8));
static_assert(sizeof(clap_plugin_factory_t) == layout(24, 12));
}  // namespace glimmerfold::clap
