#pragma once

#include <chrono>
#include <string>

namespace glimmerfold::render {

// A one-line bar on standard error, "NAME [#####     ]  42%  0:07 left", fitted to the
// terminal's width (read at every redraw, so a resized window is followed) and redrawn in
// place when the whole percentage changes. Silent unless enabled (standard error a terminal,
// the work long enough to wait for, no --quiet), so nothing of it reaches a pipe or a log.
class ProgressBar {
public:
    ProgressBar(bool enabled, long long total, std::string label);
    ~ProgressBar();
    void advanceTo(long long done);
    void finish();

private:
    bool enabled_;
    long long total_;
    std::string label_;
    int shownPercent_ = -1;
    std::size_t shownWidth_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Whether a bar helps: a terminal to draw on and work of more than a few seconds of audio.
bool progressWanted(bool quiet, long long frames, double sampleRate);

// The bar's line for a terminal of that many columns: never more than columns - 1 characters,
// so the terminal never wraps it. secondsLeft below 0: not known yet.
std::string progressLine(const std::string& label, int percent, double secondsLeft, int columns);

}  // namespace glimmerfold::render
