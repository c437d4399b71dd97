/*
 * Feeds pointer, wheel and key input to a ControlInput and compares the gestures it reports with
 * the expected list. A change made by the user comes out as begin, one or more values, then end,
 * while input that changes nothing reports nothing. Values set through setValue move the controls
 * silently. Controls are found by position, so the cases take their coordinates from the same
 * Layout that the ControlInput was built with.
 */
#include "editor/control_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace glimmerfold::editor {
namespace {

using Kind = GestureEvent::Kind;
using plugin::depthIndex;
using plugin::resoIndex;
using plugin::selectIndex;

// Compares two gesture lists event by event. The sizes must match first, because the loop indexes
// both lists; a mismatch leaves this helper only, and the caller carries on. The value is compared
// for begin and end too, so those events must carry the value that an event has when none is
// given.
void expectGestures(const std::vector<GestureEvent>& got, const std::vector<GestureEvent>& expected, const char* name) {
    ASSERT_EQ(got.size(), expected.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, expected[i].kind) << name << " event " << i;
        EXPECT_EQ(got[i].parameter, expected[i].parameter) << name << " event " << i;
        EXPECT_NEAR(got[i].value, expected[i].value, 1e-6f) << name << " event " << i;
    }
}

// A drag on a control from its centre by the given vertical offsets (negative: up).
void drag(ControlInput& input, const Rect& control, std::initializer_list<float> offsets, bool shift = false) {
    const Point c = control.centre();
    input.pointerDown(c.x, c.y, shift, 1000);
    // Offsets count from the centre, not from the previous move: -10, -30, -50 are three positions
    // on one path, 50 px in total.
    for (const float dy : offsets) input.pointerMove(c.x, c.y + dy, shift);
    input.pointerUp();
}

TEST(ControlInput, EachInputIsOneGesture) {
    struct Case {
        const char* name;
        float scale;
        std::function<void(ControlInput&, const Layout&)> act;
        std::vector<GestureEvent> expected;
    };
    // A full drag of 200 px per range at 100 %, ten times that with Shift; the wheel moves
    // 0.02 a notch, the arrow keys 0.01 and Page Up/Down 0.1; Select moves by whole rooms.
    const Case cases[] = {
        {"drag up",
         1,
         [](ControlInput& in, const Layout& l) {
             // Reso starts at 0.5 and 200 px span the range, so 10, 30 and 50 px up add 0.05, 0.15
             // and 0.25.
             drag(in, l.reso, {-10, -30, -50});
         },
         {{Kind::begin, resoIndex},
          {Kind::value, resoIndex, 0.55f},
          {Kind::value, resoIndex, 0.65f},
          {Kind::value, resoIndex, 0.75f},
          {Kind::end, resoIndex}}},
        {"drag down at 200 %",
         2,
         [](ControlInput& in, const Layout& l) { drag(in, l.depth, {100}); },
         {{Kind::begin, depthIndex}, {Kind::value, depthIndex, 0.25f}, {Kind::end, depthIndex}}},
        {"fine drag",
         1,
         [](ControlInput& in, const Layout& l) { drag(in, l.depth, {-50}, true); },
         {{Kind::begin, depthIndex}, {Kind::value, depthIndex, 0.525f}, {Kind::end, depthIndex}}},
        {"drag past the end stops there",
         1,
         [](ControlInput& in, const Layout& l) {
             // 90 px up gives 0.95; 150 px would give 1.25 and is limited to 1. The move to 400 px
             // leaves the value at 1 and so reports nothing, which makes two value events out of
             // three moves.
             drag(in, l.reso, {-90, -150, -400});
         },
         {{Kind::begin, resoIndex},
          {Kind::value, resoIndex, 0.95f},
          {Kind::value, resoIndex, 1.0f},
          {Kind::end, resoIndex}}},
        {"click without moving", 1, [](ControlInput& in, const Layout& l) { drag(in, l.reso, {0}); }, {}},
        {"wheel up",
         1,
         [](ControlInput& in, const Layout& l) { in.wheel(l.depth.centre().x, l.depth.centre().y, 1, false); },
         {{Kind::begin, depthIndex}, {Kind::value, depthIndex, 0.52f}, {Kind::end, depthIndex}}},
        {"fine wheel down",
         1,
         [](ControlInput& in, const Layout& l) { in.wheel(l.reso.centre().x, l.reso.centre().y, -1, true); },
         {{Kind::begin, resoIndex}, {Kind::value, resoIndex, 0.498f}, {Kind::end, resoIndex}}},
        {"wheel over nothing",
         1,
         [](ControlInput& in, const Layout& l) { in.wheel(l.picture.centre().x, l.picture.centre().y, 1, false); },
         {}},
        {"click a room",
         1,
         [](ControlInput& in, const Layout& l) {
             // The value sent is the index into rooms, counted from 0.
             in.pointerDown(l.rooms[7].centre().x, l.rooms[7].centre().y, false, 0);
             in.pointerUp();
         },
         {{Kind::begin, selectIndex}, {Kind::value, selectIndex, 7}, {Kind::end, selectIndex}}},
        {"click the selected room",
         1,
         [](ControlInput& in, const Layout& l) { in.pointerDown(l.rooms[0].x + 1, l.rooms[0].y + 1, false, 0); },
         {}},
        {"wheel over the rooms",
         1,
         [](ControlInput& in, const Layout& l) { in.wheel(l.rooms[3].centre().x, l.rooms[3].centre().y, 1, false); },
         {{Kind::begin, selectIndex}, {Kind::value, selectIndex, 1}, {Kind::end, selectIndex}}},
        {"double click returns to the default",
         1,
         [](ControlInput& in, const Layout& l) {
             // Moves Depth away from its default of 0.5 so that the return to it is a change that
             // gets reported. The call itself must add no gesture.
             in.setValue(depthIndex, 0.9f);
             const Point c = l.depth.centre();
             in.pointerDown(c.x, c.y, false, 1000);
             in.pointerUp();
             // The second press comes 250 after the first and a pixel or two beside it, and still
             // counts as a double click.
             in.pointerDown(c.x + 2, c.y - 1, false, 1250);
             in.pointerUp();
         },
         {{Kind::begin, depthIndex}, {Kind::value, depthIndex, 0.5f}, {Kind::end, depthIndex}}},
        {"two slow clicks are no double click",
         1,
         [](ControlInput& in, const Layout& l) {
             in.setValue(depthIndex, 0.9f);
             const Point c = l.depth.centre();
             in.pointerDown(c.x, c.y, false, 1000);
             in.pointerUp();
             // Same spot but 500 after the first press, so only the time keeps this from being a
             // double click, and Depth stays at 0.9.
             in.pointerDown(c.x, c.y, false, 1500);
             in.pointerUp();
         },
         {}},
        {"keys on the focused control",
         1,
         [](ControlInput& in, const Layout& l) {
             // A press without movement reports nothing but gives Reso the focus, which the keys
             // need. They then go from 0.5 to 0.51, down by 0.1 to 0.41, and with Shift by a tenth
             // of a step to 0.409, each as a gesture of its own.
             drag(in, l.reso, {0});
             EXPECT_TRUE(in.key(Key::up, false));
             EXPECT_TRUE(in.key(Key::pageDown, false));
             EXPECT_TRUE(in.key(Key::left, true));
         },
         {{Kind::begin, resoIndex},
          {Kind::value, resoIndex, 0.51f},
          {Kind::end, resoIndex},
          {Kind::begin, resoIndex},
          {Kind::value, resoIndex, 0.41f},
          {Kind::end, resoIndex},
          {Kind::begin, resoIndex},
          {Kind::value, resoIndex, 0.409f},
          {Kind::end, resoIndex}}},
        {"keys on the rooms",
         1,
         [](ControlInput& in, const Layout& l) {
             in.pointerDown(l.rooms[14].centre().x, l.rooms[14].centre().y, false, 0);
             in.pointerUp();
             // Page Up moves four rooms, from 14 to 18, and is limited to 16. The next key still
             // returns true although it reports nothing, so the return value means that the key
             // was used, not that a value changed.
             EXPECT_TRUE(in.key(Key::pageUp, false));  // 18 is past the last room
             EXPECT_TRUE(in.key(Key::right, false));   // already at the last: used, no change
             EXPECT_TRUE(in.key(Key::down, false));
         },
         {{Kind::begin, selectIndex},
          {Kind::value, selectIndex, 14},
          {Kind::end, selectIndex},
          {Kind::begin, selectIndex},
          {Kind::value, selectIndex, 16},
          {Kind::end, selectIndex},
          {Kind::begin, selectIndex},
          {Kind::value, selectIndex, 15},
          {Kind::end, selectIndex}}},
        {"closing mid-drag ends the gesture",
         1,
         [](ControlInput& in, const Layout& l) {
             const Point c = l.reso.centre();
             in.pointerDown(c.x, c.y, false, 0);
             in.pointerMove(c.x, c.y - 20, false);
             // cancel() must send the end itself, and the release after it must not send a second
             // one.
             in.cancel();
             in.pointerUp();
         },
         {{Kind::begin, resoIndex}, {Kind::value, resoIndex, 0.6f}, {Kind::end, resoIndex}}},
        {"Shift pressed mid-drag goes on from there",
         1,
         [](ControlInput& in, const Layout& l) {
             const Point c = l.reso.centre();
             in.pointerDown(c.x, c.y, false, 0);
             in.pointerMove(c.x, c.y - 20, false);
             // The pointer stays where it is and only Shift changes, so no value is due. If the
             // finer rate applied to the whole way from the press, the value would jump back from
             // 0.6 to 0.51 here.
             in.pointerMove(c.x, c.y - 20, true);
             // 100 px beyond the point where Shift came in, at 2000 px per range, add 0.05 to 0.6.
             in.pointerMove(c.x, c.y - 120, true);
             in.pointerUp();
         },
         {{Kind::begin, resoIndex},
          {Kind::value, resoIndex, 0.6f},
          {Kind::value, resoIndex, 0.65f},
          {Kind::end, resoIndex}}},
    };
    for (const Case& c : cases) {
        const Layout layout(c.scale);
        // A new ControlInput for each case, so that values, focus and the last click do not carry
        // over from the one before.
        ControlInput input(layout);
        c.act(input, layout);
        expectGestures(input.takeGestures(), c.expected, c.name);
        // Taking the gestures also clears them; a second call finds none.
        EXPECT_TRUE(input.takeGestures().empty()) << c.name;
    }
}

TEST(ControlInput, KeysNeedAFocusedControl) {
    const Layout layout(1);
    ControlInput input(layout);
    EXPECT_FALSE(input.key(Key::up, false));
    // The picture is no control, so pressing it gives nothing the focus.
    input.pointerDown(layout.picture.centre().x, layout.picture.centre().y, false, 0);
    EXPECT_FALSE(input.key(Key::up, false));
    EXPECT_TRUE(input.takeGestures().empty());
}

TEST(ControlInput, HostValuesMoveTheControlsButNeverTheOneBeingDragged) {
    const Layout layout(1);
    ControlInput input(layout);
    input.setValue(depthIndex, 0.3f);
    input.setValue(selectIndex, 40);           // limited to the last room
    input.setValue(resoIndex, std::nanf(""));  // the default
    // The order is Select, Reso, Depth.
    EXPECT_EQ(input.values(), (plugin::ParameterValues{16, 0.5f, 0.3f}));

    const Point c = layout.depth.centre();
    input.pointerDown(c.x, c.y, false, 0);
    // From 0.3, 40 px up add 0.2, so Depth is at 0.5 when the host's values arrive. The host's 0.9
    // must not pull it out of the user's hand, while Reso, which is not held, takes its 0.8 at
    // once.
    input.pointerMove(c.x, c.y - 40, false);
    input.setValue(depthIndex, 0.9f);
    input.setValue(resoIndex, 0.8f);
    EXPECT_FLOAT_EQ(input.values()[depthIndex], 0.5f);
    EXPECT_FLOAT_EQ(input.values()[resoIndex], 0.8f);
    EXPECT_TRUE(input.takeGestures().size() == 2);  // begin and the value, no echo of the host's
}

}  // namespace
}  // namespace glimmerfold::editor
