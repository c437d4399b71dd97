#include "progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace glimmerfold::render {

ProgressBar::ProgressBar(bool enabled, long long total, std::string label)
    : enabled_(enabled && total > 0), total_(total), label_(std::move(label)) {}

ProgressBar::~ProgressBar() {
    // Leave the terminal on a fresh line also when the work stopped early.
    if (enabled_ && shownPercent_ >= 0 && shownPercent_ < 100) std::fputc('\n', stderr);
}

void ProgressBar::advanceTo(long long done) {
    if (!enabled_) return;
    const int percent = static_cast<int>(std::clamp(done * 100 / total_, 0LL, 100LL));
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    constexpr int width = 40;
    const int filled = percent * width / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled, "########################################",
                 width - filled, "", percent);
    if (percent == 100) std::fputc('\n', stderr);
    std::fflush(stderr);
}

void ProgressBar::finish() { advanceTo(total_); }

bool progressWanted(bool quiet, long long frames, double sampleRate) {
    constexpr double worthShowingSeconds = 5.0;
    return !quiet && ::isatty(STDERR_FILENO) == 1 && static_cast<double>(frames) > worthShowingSeconds * sampleRate;
}

}  // namespace glimmerfold::render
