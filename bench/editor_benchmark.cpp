// What the editor costs its host's UI thread: a frame while Depth is dragged and one in which
// the room changes (most of the window), at 100 % and 300 %; a frame in which nothing
// changed; the measurement of one room's picture.
#include "editor/editor.h"
#include "editor/room_picture.h"

#include <benchmark/benchmark.h>

namespace {

using glimmerfold::editor::Editor;

// Every room measured first, so each redraw is the editor as a user sees it.
void measureAll(Editor& editor) {
    while (editor.busy()) {
        editor.idle();
        editor.paint();
    }
}

void dragDepth(benchmark::State& state) {
    Editor editor(double(state.range(0)) / 100.0, 48000);
    measureAll(editor);
    float depth = 0.0f;
    for (auto _ : state) {
        // A new Depth each frame, as while a user drags it.
        depth = depth >= 1.0f ? 0.0f : depth + 0.001f;
        editor.input().setValue(glimmerfold::plugin::depthIndex, depth);
        benchmark::DoNotOptimize(editor.paint());
    }
}
BENCHMARK(dragDepth)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

void changeRoom(benchmark::State& state) {
    Editor editor(double(state.range(0)) / 100.0, 48000);
    measureAll(editor);
    int room = 0;
    for (auto _ : state) {
        room = (room + 1) % glimmerfold::roomCount;
        editor.input().setValue(glimmerfold::plugin::selectIndex, float(room));
        benchmark::DoNotOptimize(editor.paint());
    }
}
BENCHMARK(changeRoom)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

void unchangedFrame(benchmark::State& state) {
    Editor editor(3.0, 48000);
    measureAll(editor);
    for (auto _ : state) {
        editor.idle();
        benchmark::DoNotOptimize(editor.busy());
        benchmark::DoNotOptimize(editor.paint());
    }
}
BENCHMARK(unchangedFrame)->Unit(benchmark::kMicrosecond);

void roomPicture(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(glimmerfold::editor::measureRoom(11, 1.0f, double(state.range(0))));
}
BENCHMARK(roomPicture)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
