// SPDX-License-Identifier: MIT
// An output of the tool, written all or nothing: into a temporary file beside the real target
// (a symlinked output's target, so the link stays), which takes the mode of the file it replaces
// and is renamed over it at the end. An interrupt or termination removes the temporary file.
// "-" writes standard output directly.
#ifndef BMPDEC_TOOLS_OUTPUT_FILE_H
#define BMPDEC_TOOLS_OUTPUT_FILE_H

#include "input.h"

#include <cstdio>
#include <string>

namespace tool {

// Makes SIGINT and SIGTERM remove the temporary file before the tool dies of them.
void remove_temporary_on_signals();

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile() { abandon(); }

    // Refuses an output that is the input (also through another path), then creates the
    // temporary file.
    Failure open(const std::string &path, const Input &input);
    std::FILE *stream() const { return stream_; }
    // Closes and renames into place; a failure removes the temporary file.
    Failure commit();
    // Removes the temporary file, if any.
    void abandon();

private:
    Failure write_error(int err);

    std::string name_;   // as given, for messages
    std::string target_; // the file that ends up written
    std::FILE *stream_ = nullptr;
    bool to_stdout_ = false;
};

} // namespace tool

#endif
