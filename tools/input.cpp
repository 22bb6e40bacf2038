// SPDX-License-Identifier: MIT
#include "input.h"

#include "cli_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <sys/stat.h>

namespace tool {

namespace {

Failure cannot(const std::string &name, const char *what, int err) {
    return {kExitInput, name + ": " + what + ": " + std::strerror(err != 0 ? err : EIO)};
}

// Reads the rest of `f` into `out`; false with errno set on a read error or a failed allocation.
bool slurp(std::FILE *f, std::vector<uint8_t> &out, bool &no_memory) {
    uint8_t buf[65536];
    for (;;) {
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        try {
            out.insert(out.end(), buf, buf + n);
        } catch (const std::bad_alloc &) {
            no_memory = true;
            return false;
        }
        if (n < sizeof buf) return std::ferror(f) == 0;
    }
}

} // namespace

Input::~Input() {
    file_.reset();
    if (owned_ != nullptr) std::fclose(owned_);
}

bmp::Source &Input::source() {
    if (file_) return *file_;
    return *memory_;
}

Failure Input::open(const std::string &path, uint32_t chunk) {
    const bool is_stdin = path == "-";
    name_ = is_stdin ? "standard input" : path;
    errno = 0;
    std::FILE *f = is_stdin ? stdin : std::fopen(path.c_str(), "rb");
    if (f == nullptr) return cannot(name_, "cannot open", errno);
    struct stat st {};
    if (fstat(fileno(f), &st) != 0) {
        const int err = errno;
        if (!is_stdin) std::fclose(f);
        return cannot(name_, "cannot open", err);
    }
    if (S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return cannot(name_, "cannot open", EISDIR);
    }
    if (!is_stdin) {
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    }
    std::vector<uint8_t> head;
    if (S_ISREG(st.st_mode) && !is_stdin) {
        head.resize(kFactsPrefix);
        head.resize(std::fread(head.data(), 1, head.size(), f));
        const bool bad = std::ferror(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0;
        if (bad) {
            const int err = errno;
            std::fclose(f);
            return cannot(name_, "cannot read", err);
        }
        facts_ = read_facts(head.data(), head.size(), static_cast<uint64_t>(st.st_size));
        owned_ = f;
        file_ = std::make_unique<bmp::FileSource>();
        const int32_t rc = file_->attach(f, chunk);
        if (rc != BMP_OK)
            return {kExitMemory, name_ + ": out of memory for a read buffer of " +
                                     std::to_string(chunk) + " bytes"};
        return {};
    }
    bool no_memory = false;
    const bool ok = slurp(f, bytes_, no_memory);
    const int err = errno;
    if (!is_stdin) std::fclose(f);
    if (no_memory)
        return {kExitMemory, name_ + ": out of memory after " + std::to_string(bytes_.size()) +
                                 " bytes of input"};
    if (!ok) return cannot(name_, "cannot read", err);
    facts_ = read_facts(bytes_.data(), bytes_.size(), bytes_.size());
    memory_ = std::make_unique<bmp::MemorySource>(bytes_.data(), bytes_.size(), chunk);
    return {};
}

} // namespace tool
