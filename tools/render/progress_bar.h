#pragma once

#include <string>

namespace glimmerfold::render {

// A one-line bar on standard error, redrawn when the whole percentage changes. Silent
// unless enabled (standard error a terminal, the work long enough to wait for, no --quiet).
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
};

// Whether a bar helps: a terminal to draw on and work of more than a few seconds of audio.
bool progressWanted(bool quiet, long long frames, double sampleRate);

}  // namespace glimmerfold::render
