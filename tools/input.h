// SPDX-License-Identifier: MIT
// One input of the tool: a regular file read through a file stream as a device host would, or
// standard input and other unseekable files (pipes) read whole into memory so seeks work.
#ifndef BMPDEC_TOOLS_INPUT_H
#define BMPDEC_TOOLS_INPUT_H

#include "bmp_facts.h"
#include "bmpdec.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tool {

struct Failure {
    int exit_code = 0;
    std::string message; // the error line, without the tool's name and the newline
};

class Input {
public:
    Input() = default;
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input();

    // Opens `path` ("-" is standard input) with a host read buffer of `chunk` bytes.
    Failure open(const std::string &path, uint32_t chunk);

    bmp::Source &source();
    const BmpFacts &facts() const { return facts_; }
    const std::string &name() const { return name_; }
    // The file's identity, to refuse an output that is the input; 0 for standard input.
    dev_t device() const { return dev_; }
    ino_t inode() const { return ino_; }
    // The errno behind the last failed read or seek, for messages.
    int last_errno() const { return file_ ? file_->last_errno() : 0; }

private:
    std::string name_;
    std::FILE *owned_ = nullptr;
    std::unique_ptr<bmp::FileSource> file_;
    std::vector<uint8_t> bytes_; // the whole input, for unseekable files
    std::unique_ptr<bmp::MemorySource> memory_;
    BmpFacts facts_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

} // namespace tool

#endif
