// SPDX-License-Identifier: MIT
// One input of the tool: a regular file read through a file stream as a device host would, or a
// stream that cannot seek (a pipe, a FIFO, a device, standard input from one of them), whose
// headers and colour table are kept so the decoder can read them twice while its pixel data
// passes through the read buffer, read no further than its headers say the picture needs.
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

// Bytes of a stream kept for the decoder to read twice: its headers and colour table, up to this.
constexpr size_t kStreamKeepMax = size_t{1} << 20;

class StreamSource;

class Input {
public:
    Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input();

    // Opens `path` ("-" is standard input) with a host read buffer of `chunk` bytes.
    Failure open(const std::string &path, uint32_t chunk);

    bmp::Source &source();
    const BmpFacts &facts() const { return facts_; }
    const std::string &name() const { return name_; }
    // The file's identity, to refuse an output that is the input (standard input's too).
    dev_t device() const { return dev_; }
    ino_t inode() const { return ino_; }
    // The errno behind the last failed read or seek, for messages.
    int last_errno() const;

    // A stream's length is known once it has ended: after decoding, or after measure_length(),
    // which reads on (dropping the bytes) as far as the picture needs. True when facts() has
    // just learnt it.
    bool learn_length();
    void measure_length();

private:
    std::string name_;
    std::FILE *owned_ = nullptr;
    std::unique_ptr<bmp::FileSource> file_;
    std::unique_ptr<StreamSource> stream_;
    BmpFacts facts_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

} // namespace tool

#endif
