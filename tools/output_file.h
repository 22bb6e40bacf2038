// SPDX-License-Identifier: MIT
// An output of the tool. A regular file, or a name that does not exist yet, is written all or
// nothing: into a temporary file beside the real target (a symlinked output's target, so the link
// stays), which takes the mode and owner of the file it replaces and is renamed over it at the
// end; an interrupt or termination removes the temporary file. Anything else that exists (a
// character or block device such as a framebuffer, a FIFO, a socket) is opened and written in
// place, never replaced. "-" writes standard output directly.
#ifndef BMPDEC_TOOLS_OUTPUT_FILE_H
#define BMPDEC_TOOLS_OUTPUT_FILE_H

#include "input.h"

#include <cstdio>
#include <string>

#include <sys/stat.h>

namespace tool {

// Makes SIGINT and SIGTERM remove the temporary file before the tool dies of them.
void remove_temporary_on_signals();

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile() { abandon(); }

    // Refuses an output that is the input (also through another path or as standard input), a
    // directory and a read-only file; then creates the temporary file or opens the node.
    Failure open(const std::string &path, const Input &input);
    std::FILE *stream() const { return stream_; }
    // Closes, and renames a temporary file into place; a failure removes the temporary file.
    Failure commit();
    // Closes, and removes the temporary file, if any.
    void abandon();

private:
    enum class Way { none, to_stdout, replace, in_place };

    Failure write_error(int err);
    Failure open_replacement(const struct stat *replaced);
    Failure open_in_place(bool socket);
    // Makes the stream over `fd`, written the given way.
    Failure attach(int fd, Way way);

    std::string name_;   // as given, for messages
    std::string target_; // the file that ends up written
    std::FILE *stream_ = nullptr;
    Way way_ = Way::none;
};

} // namespace tool

#endif
