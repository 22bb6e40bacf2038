// SPDX-License-Identifier: MIT
// How far a conversion has come, on standard error: redrawn in place on a terminal
// ("bmpdec: big.bmp: 42%"), or a line at every tenth when asked for elsewhere.
#ifndef BMPDEC_TOOLS_PROGRESS_H
#define BMPDEC_TOOLS_PROGRESS_H

#include "cli_options.h"

#include <cstdint>
#include <string>

namespace tool {

// Source pixels from which a conversion shows its progress unless told otherwise: about a
// second of a PNG preview on a desktop machine.
constexpr uint64_t kLargePicture = 16'000'000;

class ProgressLine {
public:
    // Shows nothing unless `show` asks for it, or leaves it to the picture's size and a terminal.
    ProgressLine(ShowProgress show, uint64_t source_pixels, std::string label, uint64_t steps);
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;
    ~ProgressLine() { finish(); }

    // One more of the steps done.
    void step();
    // Takes the line off a terminal, so what follows starts on a clean line.
    void finish();

private:
    void draw(unsigned percent);

    std::string label_;
    uint64_t steps_;
    uint64_t done_ = 0;
    unsigned shown_ = 0; // percent last drawn, plus 1; 0 before the first
    bool on_ = false;
    bool terminal_ = false;
};

} // namespace tool

#endif
