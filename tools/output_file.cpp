// SPDX-License-Identifier: MIT
#include "output_file.h"

#include "cli_options.h"
#include "std_streams.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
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

bool same_file(const struct stat &st, const Input &input) {
    return input.inode() != 0 && st.st_dev == input.device() && st.st_ino == input.inode();
}

Failure is_the_input(const std::string &output, const Input &input) {
    const std::string what = input.name() == "standard input" ? "the file on standard input"
                                                              : "the input " + input.name();
    return {kExitUsage, output + ": is " + what + "; not overwriting it"};
}

// A file nobody may write, as rm and editors see it: also for root, whom access() lets through.
bool read_only(const std::string &path, const struct stat &st) {
    return (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0;
}

std::string octal_mode(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", unsigned(mode & 07777));
    return buf;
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
    name_ = output_name(path);
    struct stat st {};
    if (path == "-") {
        if (started_closed(STDOUT_FILENO)) return write_error(EBADF);
        // Appending to the input (`bmpdec x.bmp - >> x.bmp`) would read back what it writes.
        if (fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && same_file(st, input))
            return is_the_input("standard output", input);
        way_ = Way::to_stdout;
        stream_ = stdout;
        return {};
    }
    target_ = resolve_links(path);
    if (stat(target_.c_str(), &st) != 0) {
        if (errno != ENOENT) return {kExitOutput, path + ": cannot write: " + std::strerror(errno)};
        return open_replacement(nullptr);
    }
    if (same_file(st, input))
        return is_the_input(path, input);
    if (S_ISDIR(st.st_mode))
        return {kExitOutput, path + ": cannot write: " + std::strerror(EISDIR)};
    if (!S_ISREG(st.st_mode)) return open_in_place(S_ISSOCK(st.st_mode));
    if (read_only(target_, st))
        return {kExitOutput, path + ": is read-only (mode " + octal_mode(st.st_mode) +
                                 "); not replacing it (make it writable, or remove it first)"};
    return open_replacement(&st);
}

Failure OutputFile::open_replacement(const struct stat *replaced) {
    const std::string tmp = target_ + ".XXXXXX";
    if (tmp.size() >= sizeof g_temp_path)
        return {kExitOutput, name_ + ": cannot write: " + std::strerror(ENAMETOOLONG)};
    std::memcpy(g_temp_path, tmp.c_str(), tmp.size() + 1);
    const int fd = mkstemp(g_temp_path);
    if (fd < 0) return {kExitOutput, name_ + ": cannot write: " + std::strerror(errno)};
    g_have_temp = 1;
    // mkstemp makes the file private: give it the replaced file's mode and owner (where the
    // caller may), or what an open would.
    mode_t mode = 0;
    if (replaced != nullptr) {
        mode = replaced->st_mode & 07777;
        // Only root may give a file away; anyone else's replacement stays their own.
        const int owner_kept = fchown(fd, replaced->st_uid, replaced->st_gid);
        (void)owner_kept;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    return attach(fd, Way::replace);
}

Failure OutputFile::attach(int fd, Way way) {
    way_ = way;
    stream_ = fdopen(fd, "wb");
    if (stream_ != nullptr) return {};
    const int err = errno;
    close(fd);
    return write_error(err);
}

Failure OutputFile::open_in_place(bool socket) {
    int fd = -1;
    if (socket) {
        // open() does not reach a listening socket; a connection does.
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (target_.size() >= sizeof addr.sun_path)
            return {kExitOutput, name_ + ": cannot write: " + std::strerror(ENAMETOOLONG)};
        std::memcpy(addr.sun_path, target_.c_str(), target_.size() + 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
            const int err = errno;
            close(fd);
            fd = -1;
            errno = err;
        }
    } else {
        // Neither O_CREAT nor O_TRUNC: a device or FIFO is written as it stands (a FIFO waits
        // for its reader, as a shell redirection does).
        fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) return {kExitOutput, name_ + ": cannot write: " + std::strerror(errno)};
    return attach(fd, Way::in_place);
}

Failure OutputFile::commit() {
    if (way_ == Way::to_stdout) {
        stream_ = nullptr;
        way_ = Way::none;
        const std::string lost = flush_standard_output();
        if (!lost.empty()) return {kExitOutput, name_ + ": cannot write: " + lost};
        return {};
    }
    errno = 0;
    const bool failed = std::ferror(stream_) != 0;
    int err = errno;
    const bool closed = std::fclose(stream_) == 0;
    if (!closed && err == 0) err = errno;
    stream_ = nullptr;
    if (failed || !closed) return write_error(err);
    if (way_ == Way::replace && std::rename(g_temp_path, target_.c_str()) != 0)
        return write_error(errno);
    g_have_temp = 0;
    way_ = Way::none;
    return {};
}

void OutputFile::abandon() {
    if (way_ == Way::to_stdout) return;
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (way_ == Way::replace && g_have_temp != 0) {
        g_have_temp = 0;
        unlink(g_temp_path);
    }
    way_ = Way::none;
}

} // namespace tool
