// SPDX-License-Identifier: MIT
#include "std_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tool {

namespace {

// Remembers which of descriptors 0 to 2 were missing at startup, since once /dev/null fills them
// they no longer look closed. claim_standard_descriptors() must run before other files are opened;
// the later queries and the flush rely on what it recorded.
bool g_closed[3] = {};

} // namespace

bool claim_standard_descriptors() {
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free number, which is this one.
        const int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got != fd) {
            if (got >= 0) close(got);
            return false;
        }
        g_closed[fd] = true;
    }
    return true;
}

bool started_closed(int fd) { return fd >= 0 && fd < 3 && g_closed[fd]; }

std::string input_name(const std::string &operand) {
    return operand == "-" ? "standard input" : operand;
}

std::string output_name(const std::string &operand) {
    return operand == "-" ? "standard output" : operand;
}

std::string flush_standard_output() {
    if (started_closed(STDOUT_FILENO)) return std::strerror(EBADF);
    // An earlier failed write can leave the error flag set although fflush() now succeeds;
    // clearing errno keeps out a stale reason, and EIO serves when none is known.
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return "";
    return std::strerror(errno != 0 ? errno : EIO);
}

} // namespace tool
