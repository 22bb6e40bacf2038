// SPDX-License-Identifier: MIT
#include "output_file.h"

#include "cli_options.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace tool {

namespace {

namespace fs = std::filesystem;

// The temporary file's name, for the signal handler: a fixed buffer, since the handler may only
// make async-signal-safe calls.
char g_temp_path[PATH_MAX + 16];
volatile std::sig_atomic_t g_have_temp = 0;

extern "C" void on_fatal_signal(int sig) {
    if (g_have_temp != 0) unlink(g_temp_path);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Follows `path` through symbolic links to the file that is really written; a dangling link
// gives the file it names.
std::string resolve_links(const std::string &path) {
    fs::path p = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) break;
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) break;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p.string();
}

} // namespace

void remove_temporary_on_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller ignores (nohup, a background job of a script) stays ignored.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &sa, nullptr);
    }
}

Failure OutputFile::write_error(int err) {
    abandon();
    return {kExitOutput,
            name_ + ": cannot write: " + (err != 0 ? std::strerror(err) : "write failed")};
}

Failure OutputFile::open(const std::string &path, const Input &input) {
    name_ = path;
    if (path == "-") {
        to_stdout_ = true;
        stream_ = stdout;
        return {};
    }
    target_ = resolve_links(path);
    struct stat st {};
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && input.inode() != 0 && st.st_dev == input.device() && st.st_ino == input.inode())
        return {kExitUsage, path + ": is the input " + input.name() + "; not overwriting it"};
    if (exists && S_ISDIR(st.st_mode))
        return {kExitOutput, path + ": cannot write: " + std::strerror(EISDIR)};

    const std::string tmp = target_ + ".XXXXXX";
    if (tmp.size() >= sizeof g_temp_path)
        return {kExitOutput, path + ": cannot write: " + std::strerror(ENAMETOOLONG)};
    std::memcpy(g_temp_path, tmp.c_str(), tmp.size() + 1);
    const int fd = mkstemp(g_temp_path);
    if (fd < 0) return {kExitOutput, path + ": cannot write: " + std::strerror(errno)};
    g_have_temp = 1;
    // mkstemp makes the file private: give it the replaced file's mode, or what an open would.
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        const int err = errno;
        close(fd);
        return write_error(err);
    }
    return {};
}

Failure OutputFile::commit() {
    if (to_stdout_) {
        stream_ = nullptr;
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
            return {kExitOutput,
                    "standard output: cannot write: " + std::string(std::strerror(errno))};
        return {};
    }
    errno = 0;
    const bool failed = std::ferror(stream_) != 0;
    int err = errno;
    const bool closed = std::fclose(stream_) == 0;
    if (!closed && err == 0) err = errno;
    stream_ = nullptr;
    if (failed || !closed) return write_error(err);
    if (std::rename(g_temp_path, target_.c_str()) != 0) return write_error(errno);
    g_have_temp = 0;
    return {};
}

void OutputFile::abandon() {
    if (to_stdout_) return;
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (g_have_temp != 0) {
        g_have_temp = 0;
        unlink(g_temp_path);
    }
}

} // namespace tool
