// SPDX-License-Identifier: MIT
// The bmpdec tool's command line: options, operands, the help text and the exit codes.
#ifndef BMPDEC_TOOLS_CLI_OPTIONS_H
#define BMPDEC_TOOLS_CLI_OPTIONS_H

#include "bmpdec.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// Exit codes, one per kind of failure; a batch exits with the code of its first failure.
constexpr int kExitOk = 0;
constexpr int kExitDecode = 1; // the library refused or failed the file
constexpr int kExitUsage = 2;  // bad options or operands, or an output that is the input
constexpr int kExitInput = 3;  // the input could not be opened or read
constexpr int kExitOutput = 4; // the output could not be written
constexpr int kExitMemory = 5; // the picture or the input does not fit in memory

// What the tool writes: a preview the right way up, or the rows as delivered.
enum class Kind { png, ppm, raw };

// zlib's level for PNG previews unless --png-level says otherwise: fast, since previews are
// looked at once (level 6, zlib's own default, takes several times as long on a photograph).
constexpr int kDefaultPngLevel = 1;

// The largest picture held whole by default (--hold-limit).
constexpr uint64_t kDefaultHoldLimit = uint64_t{256} << 20;

// What --info prints: nothing (a conversion), the lines for a reader, or one JSON object a file.
enum class InfoForm { none, text, json };

// Whether a conversion shows its progress on standard error; automatic: for a large picture,
// when standard error is a terminal.
enum class ShowProgress { automatic, on, off };

struct Options {
    bmp::Settings settings; // the picture keeps its size unless --max is given
    uint64_t hold_limit = kDefaultHoldLimit; // bytes a bottom-up picture may hold to be turned
    uint32_t chunk = 4096;
    int png_level = -1; // --png-level, or -1: kDefaultPngLevel
    InfoForm info = InfoForm::none;
    ShowProgress progress = ShowProgress::automatic;
    bool raw = false;
    bool top_down = false; // --raw rows top row first, whatever the file's order
    bool quiet = false;
    std::string type; // png, ppm or raw; empty: from OUTPUT's name
    std::string out_dir;
    std::vector<std::string> operands;
};

// The usage text, also the source of the man page's option list.
extern const char *const kUsage;

// Parses argv; prints help or version and exits, or exits with kExitUsage on a bad command line.
Options parse_options(int argc, char **argv);

// The output kind for OUTPUT (or a batch's outputs when `out` is empty); exits on a bad name.
Kind output_kind(const std::string &out, const Options &o);

const char *format_name(int32_t format);

[[noreturn]] void usage_error(const std::string &what);

} // namespace tool

#endif
