/*
 * Plays a CLAP host for the plug-in binary under test: loads it, makes instances and records what
 * they ask of the host. Callbacks from the plug-in find their TestHost through host_data and write
 * to its log; event lists and streams find their objects through ctx in the same way. Instance
 * forwards to the plug-in's function pointers and marks audio-thread calls with a thread-local
 * flag, which some callbacks read to note broken thread rules. A TestHost must outlive its
 * instances, and the tests must keep the order of activate, start, stop and deactivate themselves,
 * as nothing here checks it.
 */
#include "test_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

namespace glimmerfold::clap_host {

namespace {

// Says what the current thread stands for, not what it is: a test can play both the main and the
// audio thread from a single one.
thread_local bool audioThread = false;

// Relies on host_data holding the TestHost that the constructor put there, so the host must stay
// at its address while a plug-in knows it.
TestHost& hostOf(const clap_host_t* host) { return *static_cast<TestHost*>(host->host_data); }

// Only flags equal to CLAP_PARAM_RESCAN_VALUES count as a value rescan; the same flag joined with
// another goes to otherRescans. A call on the wrong thread is noted and still counted, as a
// callback has no result to fail with.
void CLAP_ABI paramsRescan(const clap_host_t* host, std::uint32_t flags) {
    HostLog& log = hostOf(host).log;
    if (AudioThreadScope::inside()) log.ruleBreaks.push_back("params.rescan on the audio thread");
    (flags == CLAP_PARAM_RESCAN_VALUES ? log.valueRescans : log.otherRescans) += 1;
}
// Noted as a break on whichever thread it is called.
void CLAP_ABI paramsClear(const clap_host_t* host, clap_id, std::uint32_t) {
    hostOf(host).log.ruleBreaks.push_back("params.clear: the plug-in has nothing to clear");
}
void CLAP_ABI paramsRequestFlush(const clap_host_t* host) {
    // CLAP forbids this request on the audio thread, where the plug-in gets its process or flush
    // call anyway.
    if (AudioThreadScope::inside()) hostOf(host).log.ruleBreaks.push_back("params.request_flush on the audio thread");
    ++hostOf(host).log.flushRequests;
}
// The tables here are filled by position, so the functions must stand in the order of the CLAP
// struct's members.
const clap_host_params_t hostParams = {paramsRescan, paramsClear, paramsRequestFlush};

// Timers and descriptors are only recorded: a test runs the loop that calls them back.
bool CLAP_ABI registerTimer(const clap_host_t* host, std::uint32_t periodMs, clap_id* id) {
    HostLog& log = hostOf(host).log;
    if (AudioThreadScope::inside()) log.ruleBreaks.push_back("timer-support on the audio thread");
    // A refused timer leaves neither an id nor an entry in the log.
    if (!id || periodMs == 0) return false;
    // Shared by all hosts in the process, so an id from one test's host does not turn up again in
    // another's. The plain counter expects calls from one thread at a time.
    static clap_id next = 100;
    *id = next++;
    log.timers.emplace_back(*id, periodMs);
    return true;
}
bool CLAP_ABI unregisterTimer(const clap_host_t* host, clap_id id) {
    auto& timers = hostOf(host).log.timers;
    // Entries are pairs of id and period, and the id alone identifies a timer. Removing it a
    // second time finds nothing and returns false.
    const auto found = std::find_if(timers.begin(), timers.end(), [id](const auto& timer) { return timer.first == id; });
    if (found == timers.end()) return false;
    timers.erase(found);
    return true;
}
const clap_host_timer_support_t hostTimers = {registerTimer, unregisterTimer};

bool CLAP_ABI registerFd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
    auto& descriptors = hostOf(host).log.descriptors;
    // Accepts a descriptor for reading only, and only once; the log thus holds no duplicates and
    // unregisterFd can stop at the first match.
    if (flags != CLAP_POSIX_FD_READ || std::find(descriptors.begin(), descriptors.end(), fd) != descriptors.end())
        return false;
    descriptors.push_back(fd);
    return true;
}
bool CLAP_ABI modifyFd(const clap_host_t*, int, clap_posix_fd_flags_t) { return false; }
bool CLAP_ABI unregisterFd(const clap_host_t* host, int fd) {
    auto& descriptors = hostOf(host).log.descriptors;
    const auto found = std::find(descriptors.begin(), descriptors.end(), fd);
    if (found == descriptors.end()) return false;
    descriptors.erase(found);
    return true;
}
const clap_host_posix_fd_support_t hostFds = {registerFd, modifyFd, unregisterFd};

// The gui's window: it takes every size the plug-in asks for.
void CLAP_ABI guiResizeHintsChanged(const clap_host_t*) {}
// Says yes and notes the size, but resizes nothing: a test that wants the new size to take effect
// has to act on the log.
bool CLAP_ABI guiRequestResize(const clap_host_t* host, std::uint32_t width, std::uint32_t height) {
    hostOf(host).log.resizeRequests.emplace_back(width, height);
    return true;
}
bool CLAP_ABI guiRequestShowOrHide(const clap_host_t*) { return false; }
void CLAP_ABI guiClosed(const clap_host_t*, bool) {}
// One refusing function fills two places, the request to show and the request to hide.
const clap_host_gui_t hostGui = {guiResizeHintsChanged, guiRequestResize, guiRequestShowOrHide, guiRequestShowOrHide,
                                 guiClosed};

const void* CLAP_ABI hostGetExtension(const clap_host_t* host, const char* id) {
    // Counts each query, also those answered with null.
    ++hostOf(host).log.extensionQueries;
    // A string_view compares the characters; comparing the bare pointers would fail for an id
    // string that lies in the plug-in's own binary.
    const std::string_view wanted = id;
    // The switches let a test play a host without these extensions. Timers and descriptors are
    // offered or withheld together.
    if (wanted == CLAP_EXT_PARAMS && hostOf(host).offersParams) return &hostParams;
    if (wanted == CLAP_EXT_TIMER_SUPPORT && hostOf(host).offersTimers) return &hostTimers;
    if (wanted == CLAP_EXT_POSIX_FD_SUPPORT && hostOf(host).offersTimers) return &hostFds;
    if (wanted == CLAP_EXT_GUI) return &hostGui;
    return nullptr;
}
void CLAP_ABI hostRequestRestart(const clap_host_t*) {}
void CLAP_ABI hostRequestProcess(const clap_host_t*) {}
// Only counted. A test has to call onMainThread itself to give the plug-in the callback it asked
// for.
void CLAP_ABI hostRequestCallback(const clap_host_t* host) { ++hostOf(host).log.callbacksRequested; }

bool CLAP_ABI refusePush(const clap_output_events_t*, const clap_event_header_t*) { return false; }
const clap_output_events_t refusing = {nullptr, refusePush};

}  // namespace

const ClapLibrary& libraryUnderTest() {
    // Loaded at the first use and shared by all tests after that. If the variable is missing, the
    // exception leaves the static unset, so the next call tries again.
    static const ClapLibrary library([] {
        const char* path = std::getenv("GLIMMERFOLD_CLAP_PLUGIN");
        if (!path) throw std::runtime_error("set GLIMMERFOLD_CLAP_PLUGIN to the plug-in binary to test");
        return std::string(path);
    }());
    return library;
}

const clap_plugin_factory_t& factoryUnderTest() {
    const clap_plugin_entry_t& entry = libraryUnderTest().entry();
    // init runs once however many instances are made. A false result is kept, so later calls throw
    // as well without trying again.
    static const bool initialised = entry.init(libraryUnderTest().path().c_str());
    if (!initialised) throw std::runtime_error("clap_entry.init failed");
    const void* factory = entry.get_factory(CLAP_PLUGIN_FACTORY_ID);
    if (!factory) throw std::runtime_error("the entry hands out no plug-in factory");
    return *static_cast<const clap_plugin_factory_t*>(factory);
}

// Stores its own address in host_data, which is how the callbacks above get back to the log and
// the switches.
TestHost::TestHost()
    : object{CLAP_VERSION,       this,
             "glimmerfold tests", "fennelcove",
             "",                 "1.0.0",
             hostGetExtension,   hostRequestRestart,
             hostRequestProcess, hostRequestCallback} {}

AudioThreadScope::AudioThreadScope() { audioThread = true; }
// Clears the flag and does not restore an earlier state, so scopes must not be nested: the end of
// an inner one would end the outer one too.
AudioThreadScope::~AudioThreadScope() { audioThread = false; }
bool AudioThreadScope::inside() { return audioThread; }

Instance::Instance(TestHost& host) {
    const clap_plugin_factory_t& factory = factoryUnderTest();
    const clap_plugin_descriptor_t* descriptor = factory.get_plugin_descriptor(&factory, 0);
    if (!descriptor) throw std::runtime_error("the factory has no plug-in 0");
    // The plug-in receives the host's address here and may use it until it is destroyed, which is
    // why the TestHost has to live longer.
    object = factory.create_plugin(&factory, host.host(), descriptor->id);
    if (!object) throw std::runtime_error("create_plugin made no instance");
    if (!object->init(object)) {
        // A constructor that throws gets no destructor call, so the half-made instance is
        // destroyed here or not at all.
        object->destroy(object);
        throw std::runtime_error("the instance's init failed");
    }
}

// Only destroys: stopping and deactivating are left to the test.
Instance::~Instance() { object->destroy(object); }

// The cast is unchecked, so the type asked for must belong to the id. As the body is visible in
// this source only, each extension type needs its instantiation in the list below, or a test that
// uses it will not link.
template <class Extension>
const Extension& Instance::extension(const char* id) const {
    const void* found = object->get_extension(object, id);
    if (!found) throw std::runtime_error(std::string("the plug-in has no extension ") + id);
    return *static_cast<const Extension*>(found);
}
template const clap_plugin_audio_ports_t& Instance::extension(const char*) const;
template const clap_plugin_params_t& Instance::extension(const char*) const;
template const clap_plugin_state_t& Instance::extension(const char*) const;
template const clap_plugin_latency_t& Instance::extension(const char*) const;
template const clap_plugin_tail_t& Instance::extension(const char*) const;
template const clap_plugin_gui_t& Instance::extension(const char*) const;
template const clap_plugin_timer_support_t& Instance::extension(const char*) const;
template const clap_plugin_posix_fd_support_t& Instance::extension(const char*) const;

// Runs without an AudioThreadScope, as activation belongs to the main thread. The plug-in's answer
// is passed on for the test to check.
bool Instance::activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames) const {
    return object->activate(object, sampleRate, minFrames, maxFrames);
}
void Instance::deactivate() const { object->deactivate(object); }
void Instance::onMainThread() const { object->on_main_thread(object); }

bool Instance::startProcessing() const {
    // The scope lasts until the result has been computed, so it covers the whole call and ends on
    // return.
    const AudioThreadScope audio;
    return object->start_processing(object);
}
void Instance::stopProcessing() const {
    const AudioThreadScope audio;
    object->stop_processing(object);
}
void Instance::reset() const {
    const AudioThreadScope audio;
    object->reset(object);
}
clap_process_status Instance::process(const clap_process_t& block) const {
    const AudioThreadScope audio;
    return object->process(object, &block);
}
void Instance::flush(const clap_input_events_t* events, bool active) const {
    // Looked up before the scope opens, so that only the flush itself counts as an audio-thread
    // call. CLAP puts flush on the audio thread while the plug-in is active and on the main thread
    // otherwise.
    const auto& params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (active) {
        const AudioThreadScope audio;
        params.flush(object, events, refusingOutputEvents());
    } else {
        params.flush(object, events, refusingOutputEvents());
    }
}

// For tests that want to see what the plug-in pushes. It opens no scope, so the call counts as one
// from the main thread.
void Instance::flushInto(const clap_input_events_t* events, const clap_output_events_t* out) const {
    extension<clap_plugin_params_t>(CLAP_EXT_PARAMS).flush(object, events, out);
}

double Instance::value(clap_id id) const {
    // Far outside the parameter ranges, so a get_value that returns true without writing shows up
    // in the comparison.
    double value = -12345.0;
    if (!extension<clap_plugin_params_t>(CLAP_EXT_PARAMS).get_value(object, id, &value))
        throw std::runtime_error("get_value refused parameter " + std::to_string(id));
    return value;
}

EventList::EventList() : object{this, size, get} {}

void EventList::add(const clap_event_header_t* header) {
    // Copies the whole event, not only its header, so the caller's event may go afterwards.
    // header->size bytes must really be readable from the header on; the storage holds at least a
    // full header even if the size says less.
    std::vector<std::byte> storage(std::max<std::size_t>(header->size, sizeof *header));
    std::memcpy(storage.data(), header, header->size);
    events.push_back(std::move(storage));
}

void EventList::addParameter(std::uint32_t time, clap_id id, double value) {
    const clap_event_param_value_t event = parameterEvent(time, id, value);
    add(&event.header);
}

std::uint32_t CLAP_ABI EventList::size(const clap_input_events_t* list) {
    return static_cast<std::uint32_t>(static_cast<const EventList*>(list->ctx)->events.size());
}

// An index past the end gives null. Otherwise the pointer leads into the list's own storage and
// lasts no longer than the list.
const clap_event_header_t* CLAP_ABI EventList::get(const clap_input_events_t* list, std::uint32_t index) {
    const auto& events = static_cast<const EventList*>(list->ctx)->events;
    return index < events.size() ? reinterpret_cast<const clap_event_header_t*>(events[index].data()) : nullptr;
}

clap_event_param_value_t parameterEvent(std::uint32_t time, clap_id id, double value) {
    clap_event_param_value_t event{};
    event.header = {sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = id;
    // -1 is CLAP's wildcard for note, port, channel and key, so the change is meant for the
    // parameter as a whole and not for a single note.
    event.note_id = -1;
    event.port_index = event.channel = event.key = -1;
    event.value = value;
    return event;
}

// One list without state serves all callers. It refuses each event, so the plug-in has to cope
// with a host that takes nothing.
const clap_output_events_t* refusingOutputEvents() { return &refusing; }

EventRecorder::EventRecorder() : object{this, push} {}

bool CLAP_ABI EventRecorder::push(const clap_output_events_t* list, const clap_event_header_t* event) {
    auto& events = static_cast<EventRecorder*>(list->ctx)->events;
    const auto* bytes = reinterpret_cast<const std::byte*>(event);
    // Copied at once with the full size from its header, since the event belongs to the plug-in
    // and need not outlive the call.
    events.emplace_back(bytes, bytes + event->size);
    return true;
}

OutputStream::OutputStream(std::size_t maxPerCall_, std::size_t failAfter_)
    : maxPerCall(maxPerCall_), failAfter(failAfter_), object{this, write} {}

std::int64_t CLAP_ABI OutputStream::write(const clap_ostream_t* stream, const void* buffer, std::uint64_t size) {
    auto& self = *static_cast<OutputStream*>(stream->ctx);
    // The error comes only once the limit is reached; the call before it may still take a shorter
    // piece up to it. The early return also keeps the subtraction below from wrapping round.
    if (self.bytes.size() >= self.failAfter) return -1;
    const std::size_t moved = std::min({static_cast<std::size_t>(size), self.maxPerCall, self.failAfter - self.bytes.size()});
    const auto* source = static_cast<const unsigned char*>(buffer);
    self.bytes.insert(self.bytes.end(), source, source + moved);
    return static_cast<std::int64_t>(moved);
}

InputStream::InputStream(std::vector<unsigned char> bytes_, std::size_t maxPerCall_, std::size_t failAfter_)
    : bytes(std::move(bytes_)), maxPerCall(maxPerCall_), failAfter(failAfter_), object{this, read} {}

std::int64_t CLAP_ABI InputStream::read(const clap_istream_t* stream, void* buffer, std::uint64_t size) {
    auto& self = *static_cast<InputStream*>(stream->ctx);
    // An error gives -1, while reading past the last byte gives 0, the end of the stream, because
    // nothing is left in the minimum below. With failAfter 0 the first read already fails.
    if (self.position >= self.failAfter) return -1;
    const std::size_t moved = std::min({static_cast<std::size_t>(size), self.maxPerCall, self.bytes.size() - self.position,
                                        self.failAfter - self.position});
    // Skipped for an empty piece, as the data pointer of an empty vector may be null and memcpy
    // must not be given one.
    if (moved > 0) std::memcpy(buffer, self.bytes.data() + self.position, moved);
    // Moves on by what was delivered, so it cannot pass the end of the bytes, and the difference
    // taken from it above stays at zero or more.
    self.position += moved;
    return static_cast<std::int64_t>(moved);
}

}  // namespace glimmerfold::clap_host
