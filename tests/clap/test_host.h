#pragma once

// The host side of the CLAP tests: the binary under test, opened and initialised once for
// the program; a host object that records what the plug-in asks of it and from which
// thread; instances driven through the plug-in's function pointers only; event lists and
// streams as hosts hand them over, including ones that trickle, fail or break.

#include "clap_library.h"

#include "clap/abi/audio_ports.h"
#include "clap/abi/events.h"
#include "clap/abi/gui.h"
#include "clap/abi/latency.h"
#include "clap/abi/params.h"
#include "clap/abi/plugin.h"
#include "clap/abi/posix_fd_support.h"
#include "clap/abi/process.h"
#include "clap/abi/state.h"
#include "clap/abi/stream.h"
#include "clap/abi/tail.h"
#include "clap/abi/timer_support.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace glimmerfold::clap_host {

// The binary named by GLIMMERFOLD_CLAP_PLUGIN, loaded once; its entry is initialised
// before the first test and left so (each test that deinitialises initialises it again).
const ClapLibrary& libraryUnderTest();
const clap_plugin_factory_t& factoryUnderTest();

// What the plug-in asked of its host.
struct HostLog {
    int extensionQueries = 0;
    int valueRescans = 0;
    int otherRescans = 0;
    std::atomic<int> callbacksRequested{0};
    int flushRequests = 0;
    std::vector<std::pair<clap_id, std::uint32_t>> timers;  // registered: ID and period in ms
    std::vector<int> descriptors;                           // registered for reading
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests;  // gui.request_resize
    std::vector<std::string> ruleBreaks;  // host functions called from a thread their rule forbids
};

class TestHost {
public:
    TestHost();
    const clap_host_t* host() const { return &object; }
    HostLog log;
    bool offersParams = true;
    bool offersTimers = true;  // timer-support and posix-fd-support

private:
    clap_host_t object;
};

// Calls on the audio thread are marked, so the host can tell them apart.
class AudioThreadScope {
public:
    AudioThreadScope();
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;
    static bool inside();
};

// One instance of the plug-in, created through the factory and initialised; destroyed with
// the object.
class Instance {
public:
    explicit Instance(TestHost& host);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin_t* plugin() const { return object; }
    template <class Extension>
    const Extension& extension(const char* id) const;

    bool activate(double sampleRate, std::uint32_t minFrames = 1, std::uint32_t maxFrames = 8192) const;
    void deactivate() const;
    void onMainThread() const;
    // [audio thread]
    bool startProcessing() const;
    void stopProcessing() const;
    void reset() const;
    clap_process_status process(const clap_process_t& block) const;
    // [audio thread when active, else main]
    void flush(const clap_input_events_t* events, bool active) const;
    // [main] flush with a list that takes what the plug-in pushes.
    void flushInto(const clap_input_events_t* events, const clap_output_events_t* out) const;

    double value(clap_id id) const;

private:
    const clap_plugin_t* object = nullptr;
};

// Events as a host lists them, of any type and in any order.
class EventList {
public:
    EventList();
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;
    // Copies header->size bytes.
    void add(const clap_event_header_t* header);
    void addParameter(std::uint32_t time, clap_id id, double value);
    const clap_input_events_t* list() const { return &object; }

private:
    static std::uint32_t CLAP_ABI size(const clap_input_events_t* list);
    static const clap_event_header_t* CLAP_ABI get(const clap_input_events_t* list, std::uint32_t index);
    std::vector<std::vector<std::byte>> events;  // each one's own storage, aligned as new aligns
    clap_input_events_t object;
};

clap_event_param_value_t parameterEvent(std::uint32_t time, clap_id id, double value);

// An output list that takes nothing.
const clap_output_events_t* refusingOutputEvents();

// An output list that keeps a copy of everything pushed into it.
class EventRecorder {
public:
    EventRecorder();
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;
    const clap_output_events_t* list() const { return &object; }
    std::vector<std::vector<std::byte>> events;

private:
    static bool CLAP_ABI push(const clap_output_events_t* list, const clap_event_header_t* event);
    clap_output_events_t object;
};

// A stream writing into bytes at most maxPerCall bytes a call; fails (-1) once failAfter
// bytes are written.
class OutputStream {
public:
    explicit OutputStream(std::size_t maxPerCall = SIZE_MAX, std::size_t failAfter = SIZE_MAX);
    const clap_ostream_t* stream() const { return &object; }
    std::vector<unsigned char> bytes;

private:
    static std::int64_t CLAP_ABI write(const clap_ostream_t* stream, const void* buffer, std::uint64_t size);
    std::size_t maxPerCall, failAfter;
    clap_ostream_t object;
};

// A stream reading from bytes at most maxPerCall bytes a call; answers -1 once failAfter
// bytes are read.
class InputStream {
public:
    explicit InputStream(std::vector<unsigned char> bytes, std::size_t maxPerCall = SIZE_MAX,
                         std::size_t failAfter = SIZE_MAX);
    const clap_istream_t* stream() const { return &object; }

private:
    static std::int64_t CLAP_ABI read(const clap_istream_t* stream, void* buffer, std::uint64_t size);
    std::vector<unsigned char> bytes;
    std::size_t position = 0, maxPerCall, failAfter;
    clap_istream_t object;
};

}  // namespace glimmerfold::clap_host
