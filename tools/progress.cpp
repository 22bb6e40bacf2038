// SPDX-License-Identifier: MIT
#include "progress.h"

#include <cstdio>
#include <utility>

#include <unistd.h>

namespace tool {

// Turns a count of finished steps into percentages on standard error, writing only when the
// displayed number changes. The constructor decides once whether anything shows and draws 0%; a
// zero step count turns display off, which keeps step() from dividing by zero. After finish(),
// further steps are ignored.
ProgressLine::ProgressLine(ShowProgress show, uint64_t source_pixels, std::string label,
                           uint64_t steps)
    : label_(std::move(label)), steps_(steps) {
    terminal_ = isatty(STDERR_FILENO) != 0;
    on_ = show == ShowProgress::on ||
          (show == ShowProgress::automatic && terminal_ && source_pixels >= kLargePicture);
    if (steps_ == 0) on_ = false;
    if (on_) draw(0);
}

void ProgressLine::step() {
    if (!on_) return;
    ++done_;
    auto percent = static_cast<unsigned>(done_ * 100 / steps_);
    // Elsewhere than on a terminal, a line at each tenth is enough to see it move.
    if (!terminal_) percent -= percent % 10;
    // Off a terminal with 300 steps, step 30 prints 10%, and steps 31 to 59 round down to the same
    // 10 and print nothing.
    if (percent + 1 != shown_) draw(percent);
}

void ProgressLine::draw(unsigned percent) {
    shown_ = percent + 1;
    if (terminal_) std::fprintf(stderr, "\r\033[K%s %u%%", label_.c_str(), percent);
    else
        std::fprintf(stderr, "%s %u%%\n", label_.c_str(), percent);
}

void ProgressLine::finish() {
    if (on_ && terminal_) std::fputs("\r\033[K", stderr);
    on_ = false;
}

} // namespace tool
