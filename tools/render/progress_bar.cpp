/*
 * Draws a progress line on standard error and decides whether one is worth drawing. advanceTo()
 * turns the work done into a whole percentage, does nothing while that stays the same, and
 * otherwise has progressLine() lay out the text for the current terminal width. What was last
 * shown, its percentage and its length, is kept so that the next redraw can cover it and the
 * destructor knows whether the line still needs ending.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace glimmerfold::render {

namespace {

int terminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::string timeText(double seconds) {
    const long whole = std::lround(seconds);
    char text[32];
    // 3725 seconds read 1:02:05, 65 seconds 1:05.
    if (whole >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

std::string progressLine(const std::string& label, int percent, double secondsLeft, int columns) {
    const std::size_t room = static_cast<std::size_t>(std::max(columns - 1, 1));
    char figures[64];
    std::snprintf(figures, sizeof figures, " %3d%%", percent);
    std::string tail = figures;
    if (secondsLeft >= 0 && percent < 100) tail.append("  ").append(timeText(secondsLeft)).append(" left");
    // Room for the estimate from the start, so the bar keeps its width when it appears.
    constexpr std::size_t tailWidth = 17;
    // '  42%  12:34 left' is exactly 17 characters; an estimate with hours is longer and takes its
    // room from the name or the bar.
    if (tail.size() < tailWidth) tail.resize(tailWidth, ' ');
    // The name gives way first (keeping its end), then the bar shrinks.
    constexpr std::size_t widestBar = 40, narrowestBar = 10;
    const std::size_t fixed = tail.size() + 3;  // " [", "]"
    std::string name = label;
    if (name.size() + fixed + narrowestBar > room) {
        // With 40 columns, room is 39 and fixed 20, so 9 characters are kept: '...' and the last 6
        // of the name. With 3 or fewer to keep, the name is dropped.
        const std::size_t keep = room > fixed + narrowestBar ? room - fixed - narrowestBar : 0;
        name = keep > 3 ? std::string("...").append(name, name.size() - (keep - 3)) : std::string();
    }
    const std::size_t bar = std::min(widestBar, room > name.size() + fixed ? room - name.size() - fixed : 0);
    // Needs percent in 0..100, which advanceTo() ensures; above that, bar - filled would wrap
    // around.
    const std::size_t filled = bar * static_cast<std::size_t>(percent) / 100;
    std::string line = name + " [" + std::string(filled, '#') + std::string(bar - filled, ' ') + "]" + tail;
    if (line.size() > room) line.resize(room);
    return line;
}

ProgressBar::ProgressBar(bool enabled, long long total, std::string label)
    : enabled_(enabled && total > 0), total_(total), label_(std::move(label)) {}

ProgressBar::~ProgressBar() {
    // Leave the terminal on a fresh line also when the work stopped early.
    if (enabled_ && shownPercent_ >= 0 && shownPercent_ < 100) std::fputc('\n', stderr);
}

void ProgressBar::advanceTo(long long done) {
    if (!enabled_) return;
    // enabled_ implies total_ > 0, so the division is defined.
    const int percent = static_cast<int>(std::clamp(done * 100 / total_, 0LL, 100LL));
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Estimated from the pace so far, once there is a pace to go by.
    const double secondsLeft =
        percent >= 2 ? elapsed * static_cast<double>(total_ - done) / static_cast<double>(std::max(done, 1LL)) : -1.0;
    const std::string line = progressLine(label_, percent, secondsLeft, terminalColumns());
    // Spaces over what a longer line before left behind.
    const std::size_t blank = shownWidth_ > line.size() ? shownWidth_ - line.size() : 0;
    std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(blank), "");
    // Drawn again so the cursor rests at the end of the line, not after the spaces.
    if (blank > 0) std::fprintf(stderr, "\r%s", line.c_str());
    shownWidth_ = line.size();
    // Printed once, since a repeated 100 returns early above; finish() may therefore follow a full
    // bar.
    if (percent == 100) std::fputc('\n', stderr);
    std::fflush(stderr);
}

void ProgressBar::finish() { advanceTo(total_); }

bool progressWanted(bool quiet, long long frames, double sampleRate) {
    constexpr double worthShowingSeconds = 5.0;
    return !quiet && ::isatty(STDERR_FILENO) == 1 && static_cast<double>(frames) > worthShowingSeconds * sampleRate;
}

}  // namespace glimmerfold::render
