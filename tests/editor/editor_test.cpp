/*
 * Drives whole editors through scripted steps and checks their pixels and their reports of work to
 * do. Input only changes state; paint() then draws what differs from the last picture and returns
 * whether it drew anything, while idle() moves the room measurements forward. A partial redraw
 * that misses an area shows up as a pixel that differs from an editor painted only once.
 */
#include "editor/editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace glimmerfold::editor {
namespace {

using plugin::depthIndex;
using plugin::resoIndex;
using plugin::selectIndex;

using Step = std::function<void(Editor&)>;

// Steps capture their arguments by value because they run long after the function that made them
// has returned.
Step hostSets(int parameter, float value) {
    return [=](Editor& e) { e.input().setValue(parameter, value); };
}
Step pressOn(Rect Layout::*control, float dy = 0) {
    return [=](Editor& e) {
        // The position is looked up when the step runs, from the layout of the editor it is given,
        // so it fits that editor's scale.
        const Point c = (e.layout().*control).centre();
        e.input().pointerDown(c.x, c.y + dy, false, 0);
    };
}
Step moveBy(Rect Layout::*control, float dy) {
    return [=](Editor& e) {
        // dy counts from the centre, so -30, -70, -10 goes up and then back down. The pointer also
        // drifts sideways by a third of dy.
        const Point c = (e.layout().*control).centre();
        e.input().pointerMove(c.x + dy / 3, c.y + dy, false);
    };
}
Step release() {
    return [](Editor& e) { e.input().pointerUp(); };
}
Step clickRoom(int room) {
    return [=](Editor& e) {
        const Point c = e.layout().rooms[room].centre();
        e.input().pointerDown(c.x, c.y, false, 0);
        e.input().pointerUp();
    };
}
Step idle() {
    return [](Editor& e) { e.idle(); };
}

TEST(Editor, DrawingOnlyWhatChangedGivesTheWholePicture) {
    // One editor draws after every step (only what changed), the other once at the end (all
    // of it); their pixels must be the same.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"pictures arrive", {idle(), idle(), idle(), idle()}},
        {"host moves every control",
         {idle(), hostSets(selectIndex, 9), idle(), hostSets(resoIndex, 0.8f), idle(), hostSets(depthIndex, 0.1f)}},
        {"a drag, still held",
         {idle(), pressOn(&Layout::depth), moveBy(&Layout::depth, -30), moveBy(&Layout::depth, -70),
          moveBy(&Layout::depth, -10)}},
        {"a drag let go", {idle(), pressOn(&Layout::reso), moveBy(&Layout::reso, 40), idle(), release()}},
        {"focus moves",
         {clickRoom(4), pressOn(&Layout::reso), release(), pressOn(&Layout::depth), release(), clickRoom(16), idle()}},
    };
    for (const Case& c : cases) {
        Editor stepwise(1.5, 44100), atOnce(1.5, 44100);
        // The first paint draws everything; without it the first step would not be tested as a
        // partial redraw.
        stepwise.paint();
        for (const Step& step : c.steps) {
            step(stepwise);
            step(atOnce);
            stepwise.paint();
        }
        ASSERT_TRUE(atOnce.paint());
        // The last step was already painted, so nothing may be left.
        EXPECT_FALSE(stepwise.paint()) << c.name;
        ASSERT_EQ(stepwise.pixels().width, atOnce.pixels().width);
        std::size_t differing = 0;
        // Counts the differences so that a failing case gives one message instead of one for each
        // pixel.
        for (std::size_t i = 0; i < atOnce.pixels().pixels.size(); ++i)
            differing += stepwise.pixels().pixels[i] != atOnce.pixels().pixels[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << c.name;
    }
}

TEST(Editor, DrawsOnlyWhenSomethingShownChanged) {
    Editor editor;
    EXPECT_TRUE(editor.busy());
    EXPECT_TRUE(editor.paint());
    EXPECT_FALSE(editor.paint());
    editor.input().setValue(depthIndex, 0.5f);  // the value it has
    EXPECT_FALSE(editor.paint());
    editor.input().setValue(depthIndex, 0.25f);
    EXPECT_TRUE(editor.busy());
    EXPECT_TRUE(editor.paint());
    // Once every room is measured there is nothing left to do.
    for (int room = 0; room < roomCount; ++room) editor.idle();
    // The measurements change what is shown, so one more paint is due before the editor comes to
    // rest.
    EXPECT_TRUE(editor.paint());
    EXPECT_FALSE(editor.busy());
    editor.idle();
    EXPECT_FALSE(editor.paint());
}

}  // namespace
}  // namespace glimmerfold::editor
