// No heap call and no mutex lock in anything the plug-in does on the audio thread: the
// binary is loaded as a host loads it, with the counting forwarders of
// tests/reliability/realtime_probe.cpp in front of the allocator and the mutex functions.

#include "test_host.h"

#include "realtime_probe.h"

#include <gtest/gtest.h>

#if GLIMMERFOLD_CLAP_EDITOR
#include "editor/layout.h"
#include "xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#endif

#include <array>
#include <mutex>
#include <vector>

namespace glimmerfold::clap_host {
namespace {

using reliability::RealtimeCounts;
using reliability::RealtimeProbe;

::testing::AssertionResult nothingCounted(const RealtimeCounts& counts) {
    // Releases count as much as allocations, since freeing memory enters the allocator too.
    if (counts.allocations == 0 && counts.releases == 0 && counts.mutexLocks == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << counts.allocations << " allocations, " << counts.releases << " releases, "
                                         << counts.mutexLocks << " mutex locks";
}

// The probe must see what it is meant to catch, or a zero from it proves nothing.
TEST(RealtimeProbe, SeesAllocationsAndLocks) {
    std::mutex mutex;
    RealtimeCounts counts;
    {
        RealtimeProbe probe;
        // The volatile pointer keeps the compiler from dropping the new and delete pair, which it
        // may do when the result is not observed.
        int* volatile number = new int(1);
        delete number;
        mutex.lock();
        mutex.unlock();
        // Read while the probe is still in place and checked after it has gone, so that the
        // checks' own use of the heap cannot enter the counts.
        counts = probe.counts();
    }
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.releases, 1);
    EXPECT_EQ(counts.mutexLocks, 1);
}

TEST(Realtime, AudioThreadCallsAllocateAndLockNothing) {
    TestHost host;
    Instance instance(host);
    ASSERT_TRUE(instance.activate(48000.0));
    // Both tables are fetched before the probe starts, which leaves only the calls meant for the
    // audio thread under it.
    const auto& params = instance.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    const auto& tail = instance.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL);

    std::vector<float> left(4096, 0.1f), right(4096, -0.1f);
    std::vector<double> wideLeft(4096, 0.1), wideRight(4096, -0.1);
    float* floats[2] = {left.data(), right.data()};
    double* doubles[2] = {wideLeft.data(), wideRight.data()};
    EventList changes;  // every block changes the room, at frames inside it, and more than one pass gathers
    // The 200 events lie 17 frames apart, from frame 0 to 3383, all inside a block of 4096. The
    // ids go round 0, 1, 2; Select gets whole rooms from 0 to 16, the other two get 0.3.
    for (std::uint32_t i = 0; i < 200; ++i) changes.addParameter(i * 17, i % 3, i % 3 == 0 ? double(i % 17) : 0.3);
    EventList flushed;
    flushed.addParameter(0, 0, 12.0);
    // The format is chosen by which of the two pointers is set; the other one is null.
    clap_audio_buffer_t in32{floats, nullptr, 2, 0, 0}, in64{nullptr, doubles, 2, 0, 0};
    // The result keeps the addresses of both buffers, so they must be named variables that outlive
    // the blocks, not temporaries.
    const auto block = [&](std::uint32_t frames, const clap_audio_buffer_t& buffers, clap_audio_buffer_t& out) {
        clap_process_t process{};
        process.steady_time = -1;
        process.frames_count = frames;
        process.audio_inputs = &buffers;
        process.audio_outputs = &out;
        process.audio_inputs_count = process.audio_outputs_count = 1;
        process.in_events = changes.list();
        process.out_events = refusingOutputEvents();
        return process;
    };
    // The copies hold the same channel pointers as the inputs, so the plug-in writes over what it
    // reads.
    clap_audio_buffer_t out32 = in32, out64 = in64;  // in place
    // Built ahead of the probe: long, single-frame and empty blocks in float, then a long and an
    // odd length in double.
    const clap_process_t blocks[] = {block(4096, in32, out32), block(1, in32, out32), block(0, in32, out32),
                                     block(4096, in64, out64), block(333, in64, out64)};

    for (int round = 0; round < 2; ++round) {  // the second round after the engine has run
        RealtimeCounts counts;
        {
            const AudioThreadScope audio;
            RealtimeProbe probe;
            // The plug-in's pointers are called directly here. Instance's wrappers each open an
            // AudioThreadScope of their own, whose end would clear the flag for the calls that
            // follow.
            instance.plugin()->start_processing(instance.plugin());
            for (const clap_process_t& process : blocks) instance.plugin()->process(instance.plugin(), &process);
            instance.plugin()->reset(instance.plugin());
            instance.plugin()->reset(instance.plugin());  // the second without fresh words
            params.flush(instance.plugin(), flushed.list(), refusingOutputEvents());
            tail.get(instance.plugin());
            instance.plugin()->stop_processing(instance.plugin());
            counts = probe.counts();
        }
        EXPECT_TRUE(nothingCounted(counts)) << "round " << round;
        // Gives the plug-in its turn on the main thread between the rounds, outside the probe,
        // where it may use the heap.
        instance.onMainThread();
    }
    instance.deactivate();
}

#if GLIMMERFOLD_CLAP_EDITOR
// Takes what the plug-in pushes without touching the heap: the types, in room kept beforehand.
class FixedOutput {
public:
    // The list carries the address of this object as its context, so a copy's list would still
    // fill the original.
    FixedOutput() : object{this, push} {}
    const clap_output_events_t* list() const { return &object; }
    std::array<std::uint16_t, 64> types{};
    std::size_t count = 0;

private:
    static bool CLAP_ABI push(const clap_output_events_t* list, const clap_event_header_t* event) {
        auto& self = *static_cast<FixedOutput*>(list->ctx);
        // A full array refuses the event and does not grow, as growing would be counted against
        // the plug-in.
        if (self.count == self.types.size()) return false;
        self.types[self.count++] = event->type;
        return true;
    }
    clap_output_events_t object;
};

TEST(Realtime, TheAudioThreadHandsOnTheEditorsGesturesAllocatingAndLockingNothing) {
    const std::string& name = editor::test::sharedServer().display();
    ASSERT_FALSE(name.empty()) << "Xvfb did not start";
    // Xlib looks up DISPLAY when a connection is opened without a name, so it is set before the
    // plug-in makes its editor.
    setenv("DISPLAY", name.c_str(), 1);
    Display* display = XOpenDisplay(name.c_str());
    ASSERT_NE(display, nullptr);
    const unsigned long parent = editor::test::createHostWindow(display);

    TestHost host;
    Instance instance(host);
    ASSERT_TRUE(instance.activate(48000.0));
    const auto& gui = instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    const auto& timers = instance.extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
    ASSERT_TRUE(gui.create(instance.plugin(), CLAP_WINDOW_API_X11, false));
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE(gui.set_parent(instance.plugin(), &window));
    ASSERT_TRUE(gui.show(instance.plugin()));
    // No event loop runs in this test. The one timer registered is called by hand below to let the
    // editor work.
    ASSERT_EQ(host.log.timers.size(), 1u);

    // Wheel notches over Depth until the editor has queued gestures for the host.
    const editor::Layout layout(1.0);
    // Wheel events go to the window under the pointer, so the pointer is moved first. The layout's
    // coordinates are used as screen coordinates, which fits only while the editor sits in the top
    // left corner of the screen.
    XTestFakeMotionEvent(display, DefaultScreen(display), int(layout.depth.centre().x), int(layout.depth.centre().y),
                         CurrentTime);
    int flushes = host.log.flushRequests;
    // Button 4 is the wheel turned up. XSync only makes sure that the server has handled the
    // notch; the editor may see it in a later timer call, hence up to 500 rounds until a flush is
    // requested.
    for (int round = 0; round < 500 && host.log.flushRequests == flushes; ++round) {
        XTestFakeButtonEvent(display, 4, True, CurrentTime);
        XTestFakeButtonEvent(display, 4, False, CurrentTime);
        XSync(display, False);
        timers.on_timer(instance.plugin(), host.log.timers.front().first);
    }
    ASSERT_GT(host.log.flushRequests, flushes);

    std::vector<float> left(256, 0.1f), right(256, -0.1f);
    float* floats[2] = {left.data(), right.data()};
    clap_audio_buffer_t in{floats, nullptr, 2, 0, 0}, out = in;
    EventList none;
    // EventRecorder would not do here: it copies each event into a vector, and that allocation
    // would be counted.
    FixedOutput pushed;
    clap_process_t process{};
    process.steady_time = -1;
    process.frames_count = 256;
    process.audio_inputs = &in;
    process.audio_outputs = &out;
    process.audio_inputs_count = process.audio_outputs_count = 1;
    // With no input events, whatever is pushed comes from the gestures queued by the editor.
    process.in_events = none.list();
    process.out_events = pushed.list();
    RealtimeCounts counts;
    {
        const AudioThreadScope audio;
        RealtimeProbe probe;
        instance.plugin()->start_processing(instance.plugin());
        instance.plugin()->process(instance.plugin(), &process);
        instance.plugin()->stop_processing(instance.plugin());
        counts = probe.counts();
    }
    EXPECT_TRUE(nothingCounted(counts));
    // A gesture begins before its first value; fewer than three events would mean that the queue
    // was not handed on.
    ASSERT_GE(pushed.count, 3u);
    EXPECT_EQ(pushed.types[0], CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(pushed.types[1], CLAP_EVENT_PARAM_VALUE);

    // The editor goes before the parent window that holds it, and the connection is closed last.
    gui.destroy(instance.plugin());
    instance.deactivate();
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}
#endif

}  // namespace
}  // namespace glimmerfold::clap_host
