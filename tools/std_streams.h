// SPDX-License-Identifier: MIT
// The tool's standard streams. A descriptor among 0 to 2 that the tool was started without is
// opened on /dev/null before anything else, so that no file the tool opens takes its number (a
// closed standard error would otherwise receive the warnings inside the picture); such a stream
// is remembered as closed, and naming it ("-") fails as a closed descriptor does.
#ifndef BMPDEC_TOOLS_STD_STREAMS_H
#define BMPDEC_TOOLS_STD_STREAMS_H

#include <string>

namespace tool {

// Fills descriptors 0 to 2 where they are closed; false when /dev/null cannot be opened.
bool claim_standard_descriptors();

// True when the tool was started without descriptor `fd` (0 to 2).
bool started_closed(int fd);

// The name messages give an operand: "standard input" or "standard output" for "-".
std::string input_name(const std::string &operand);
std::string output_name(const std::string &operand);

// Flushes standard output; "" when everything written to it so far arrived, otherwise the
// reason ("Broken pipe", "No space left on device", "Bad file descriptor").
std::string flush_standard_output();

} // namespace tool

#endif
