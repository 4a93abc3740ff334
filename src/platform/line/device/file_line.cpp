/*
 * Plays a file, pipe or device into the receive side of a line. makeFileLine() opens the
 * descriptor without blocking and marks all but regular files as pollable. read() copies out of
 * buffer_ and calls fill() for the next block, but gives nothing until setControl() has seen DTR.
 * A closed fd_ with buffer_ used up is the end state that read() turns into a dropped carrier.
 */
#include "platform/line/device/file_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrel {

FileLine::FileLine(UniqueFd fd, bool pollable) : fd_(std::move(fd)), pollable_(pollable) {}

void FileLine::fill() {
    if (!fd_ || next_ < buffer_.size()) return;
    buffer_.resize(kReadAhead_bytes);
    next_ = 0;
    ssize_t n = 0;
    do {
        n = ::read(fd_.get(), buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        buffer_.resize(static_cast<std::size_t>(n));
        return;
    }
    // Emptying the buffer with next_ at 0 makes the two equal, which read() and ended() take as
    // nothing left.
    buffer_.clear();
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // more may come
    fd_.reset();
}

std::size_t FileLine::read(uint8_t* buffer, std::size_t max) {
    if (!started_) return 0;
    std::size_t n = 0;
    while (n < max) {
        fill();
        if (next_ == buffer_.size()) break;
        const std::size_t take = std::min(max - n, buffer_.size() - next_);
        std::memcpy(buffer + n, buffer_.data() + next_, take);
        next_ += take;
        n += take;
    }
    // For a 5-byte file and a max of 8, the first call returns 5 with carrier still on; the next
    // returns 0 and drops it.
    if (n == 0 && ended()) carrier_ = false;
    return n;
}

void FileLine::write(const uint8_t*, std::size_t) {}

void FileLine::setControl(bool dtr, bool) {
    // Latched: lowering DTR later does not stop the stream.
    if (dtr) started_ = true;
}

ModemStatus FileLine::status() {
    return ModemStatus{carrier_, carrier_, carrier_, false};
}

void FileLine::addPollFds(std::vector<pollfd>& fds) {
    if (started_ && pollable_ && fd_ && next_ == buffer_.size())
        fds.push_back(pollfd{fd_.get(), POLLIN, 0});
}

std::unique_ptr<SerialLine> makeFileLine(const std::string& path, std::string& err) {
    const std::string label = "kestrel: file:" + path + ": ";
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        err = label + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    // A directory opens without error under O_RDONLY, so it has to be refused here.
    if (fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
        err = label + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
        return nullptr;
    }
    return std::make_unique<FileLine>(std::move(fd), !S_ISREG(st.st_mode));
}

}  // namespace kestrel
