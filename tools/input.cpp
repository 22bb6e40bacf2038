// SPDX-License-Identifier: MIT
#include "input.h"

#include "cli_options.h"
#include "std_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace tool {

namespace {

Failure cannot(const std::string &name, const char *what, int err) {
    return {kExitInput, name + ": " + what + ": " + std::strerror(err != 0 ? err : EIO)};
}

// Appends up to `n` bytes of `f` to `out`; false with errno set on a read error.
bool read_more(std::FILE *f, std::vector<uint8_t> &out, size_t n, bool &ended) {
    const size_t had = out.size();
    out.resize(had + n);
    const size_t got = std::fread(out.data() + had, 1, n, f);
    out.resize(had + got);
    ended = got < n;
    return std::ferror(f) == 0;
}

} // namespace

// The decoder reads the headers twice (query, then init) and then the pixel data once, moving
// only forward; so the kept bytes serve every read before the pixel data and a forward seek
// past them is a read that drops what it reads.
class StreamSource final : public bmp::Source {
public:
    StreamSource(std::FILE *f, std::vector<uint8_t> kept, bool ended, uint64_t limit)
        : f_(f), kept_(std::move(kept)), consumed_(kept_.size()), limit_(limit), ended_(ended) {}

    bool attach(uint32_t chunk) {
        buf_.reset(new (std::nothrow) uint8_t[chunk]);
        chunk_ = chunk;
        return buf_ != nullptr;
    }

    int32_t read(const uint8_t **buf, uint32_t *len) override {
        if (pos_ < kept_.size()) {
            const size_t n = std::min<size_t>(kept_.size() - pos_, chunk_);
            *buf = kept_.data() + pos_;
            *len = static_cast<uint32_t>(n);
            pos_ += n;
            return BMP_OK;
        }
        if (pos_ < consumed_) {
            errno_ = ESPIPE; // back into bytes already passed on and not kept
            return bmp::kHostSeekError;
        }
        while (consumed_ < pos_)
            if (pull(pos_ - consumed_) == 0) break;
        const size_t n = consumed_ < pos_ ? 0 : pull(chunk_);
        *buf = buf_.get();
        *len = static_cast<uint32_t>(n);
        pos_ += n;
        return errno_ != 0 ? bmp::kHostReadError : BMP_OK;
    }

    int32_t seek(int32_t offset, int32_t origin) override {
        if (offset < 0 || (origin != BMP_SEEK_SET && origin != BMP_SEEK_CUR))
            return bmp::kHostBadSeek;
        // Lazily: the next read drops the bytes up to the new position.
        pos_ = (origin == BMP_SEEK_SET ? 0 : pos_) + static_cast<uint64_t>(offset);
        return BMP_OK;
    }

    // Reads on to the limit, dropping the bytes, and looks one byte further for the end.
    void drain() {
        while (pull(chunk_) != 0) {
        }
        if (!ended_ && errno_ == 0 && consumed_ >= limit_ && std::fgetc(f_) == EOF)
            ended_ = std::ferror(f_) == 0;
    }

    bool ended() const { return ended_; }
    uint64_t consumed() const { return consumed_; }
    int last_errno() const { return errno_; }

private:
    // Reads up to `want` bytes (at most a buffer's worth, never past the limit) into the buffer.
    size_t pull(uint64_t want) {
        if (ended_ || errno_ != 0 || consumed_ >= limit_) return 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>({want, chunk_, limit_ - consumed_}));
        const size_t got = std::fread(buf_.get(), 1, n, f_);
        consumed_ += got;
        if (got < n) {
            if (std::ferror(f_) != 0) errno_ = errno != 0 ? errno : EIO;
            else
                ended_ = true;
        }
        return got;
    }

    std::FILE *f_;
    std::vector<uint8_t> kept_;
    std::unique_ptr<uint8_t[]> buf_;
    uint32_t chunk_ = 0;
    uint64_t pos_ = 0;      // where the decoder reads next
    uint64_t consumed_ = 0; // bytes taken from the stream
    uint64_t limit_;
    bool ended_;
    int errno_ = 0;
};

Input::Input() = default;

Input::~Input() {
    stream_.reset();
    file_.reset();
    if (owned_ != nullptr) std::fclose(owned_);
}

bmp::Source &Input::source() {
    if (file_) return *file_;
    return *stream_;
}

int Input::last_errno() const {
    if (file_) return file_->last_errno();
    return stream_ ? stream_->last_errno() : 0;
}

bool Input::learn_length() {
    if (!stream_ || facts_.length_known || !stream_->ended()) return false;
    facts_.length = stream_->consumed();
    facts_.length_known = true;
    return true;
}

void Input::measure_length() {
    if (!stream_ || facts_.length_known) return;
    stream_->drain();
    facts_.length = stream_->consumed();
    learn_length();
}

Failure Input::open(const std::string &path, uint32_t chunk) {
    const bool is_stdin = path == "-";
    name_ = input_name(path);
    if (is_stdin && started_closed(STDIN_FILENO)) return cannot(name_, "cannot read", EBADF);
    errno = 0;
    std::FILE *f = is_stdin ? stdin : std::fopen(path.c_str(), "rb");
    if (f == nullptr) return cannot(name_, "cannot open", errno);
    if (!is_stdin) owned_ = f;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0) return cannot(name_, "cannot open", errno);
    if (S_ISDIR(st.st_mode)) return cannot(name_, "cannot open", EISDIR);
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    // Standard input redirected from a file seeks like the file, when it stands at its start.
    if (S_ISREG(st.st_mode) && (!is_stdin || lseek(fileno(f), 0, SEEK_CUR) == 0)) {
        std::vector<uint8_t> head;
        bool ended = false;
        if (!read_more(f, head, kFactsPrefix, ended) || std::fseek(f, 0, SEEK_SET) != 0)
            return cannot(name_, "cannot read", errno);
        facts_ = read_facts(head.data(), head.size(), static_cast<uint64_t>(st.st_size));
        file_ = std::make_unique<bmp::FileSource>();
        if (file_->attach(f, chunk) != BMP_OK)
            return {kExitMemory, name_ + ": out of memory for a read buffer of " +
                                     std::to_string(chunk) + " bytes"};
        return {};
    }
    std::vector<uint8_t> kept;
    bool ended = false;
    if (!read_more(f, kept, kFactsPrefix, ended)) return cannot(name_, "cannot read", errno);
    facts_ = read_facts(kept.data(), kept.size(), kept.size());
    const uint64_t headers = std::min<uint64_t>(headers_and_table(facts_), kStreamKeepMax);
    const bool bmp = kept.size() >= 2 && kept[0] == 'B' && kept[1] == 'M';
    if (bmp && !ended && headers > kept.size()) {
        if (!read_more(f, kept, static_cast<size_t>(headers - kept.size()), ended))
            return cannot(name_, "cannot read", errno);
        facts_ = read_facts(kept.data(), kept.size(), kept.size());
    }
    facts_.length_known = ended;
    const uint64_t limit = std::max<uint64_t>(bytes_needed(facts_), kept.size());
    stream_ = std::make_unique<StreamSource>(f, std::move(kept), ended, limit);
    if (!stream_->attach(chunk))
        return {kExitMemory, name_ + ": out of memory for a read buffer of " +
                                 std::to_string(chunk) + " bytes"};
    return {};
}

} // namespace tool
