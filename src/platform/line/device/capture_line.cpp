/*
 * Passes the wrapped line's bytes through and collects a copy for the file. The copy is written by
 * flush, which read calls when enough has come, service when the oldest byte has waited long
 * enough, and the destructor at the end. nextDeadline_us reports when that wait ends, so a caller
 * that sleeps by it wakes in time to call service. After a failed write the bytes still pass
 * through but are no longer collected.
 */
#include "platform/line/device/capture_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace kestrel {

CaptureLine::CaptureLine(std::unique_ptr<SerialLine> inner, UniqueFd fd, std::string path,
                         std::ostream& err)
    : inner_(std::move(inner)), fd_(std::move(fd)), path_(std::move(path)), err_(err) {}

// A failed write here still reports on err_, so that stream must outlive the line.
CaptureLine::~CaptureLine() {
    flush();
}

std::size_t CaptureLine::read(uint8_t* buffer, std::size_t max) {
    const std::size_t n = inner_->read(buffer, max);
    if (n > 0 && !writeFailed_) {
        // Timed from the first byte collected, so a steady trickle cannot keep putting the write
        // off.
        if (pending_.empty()) firstPending_ = std::chrono::steady_clock::now();
        pending_.insert(pending_.end(), buffer, buffer + n);
        if (pending_.size() >= kFlushSize) flush();
    }
    return n;
}

void CaptureLine::service() {
    inner_->service();
    if (!pending_.empty() && std::chrono::steady_clock::now() - firstPending_ >= kFlushDelay) {
        flush();
    }
}

int64_t CaptureLine::nextDeadline_us() {
    int64_t wait_us = inner_->nextDeadline_us();
    if (!pending_.empty()) {
        const auto due = firstPending_ + kFlushDelay - std::chrono::steady_clock::now();
        // An overdue write gives 0, because a negative result would read as no deadline.
        const int64_t flush_us = std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::microseconds>(due).count());
        // A negative wait means the wrapped line has no deadline: -1 with 150 ms left gives
        // 150000, while 50000 stays as it is.
        if (wait_us < 0 || flush_us < wait_us) wait_us = flush_us;
    }
    return wait_us;
}

void CaptureLine::flush() {
    std::size_t done = 0;
    while (done < pending_.size() && !writeFailed_) {
        // A write may take part of the bytes; the next round goes on from `done`.
        const ssize_t n = ::write(fd_.get(), pending_.data() + done, pending_.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            writeFailed_ = true;
            err_ << "kestrel: --capture=" << path_ << ": cannot write (" << std::strerror(errno)
                 << "); the rest of the session is not recorded\n"
                 << std::flush;
        }
    }
    // Cleared after a failure too, so no further write falls due.
    pending_.clear();
}

std::unique_ptr<SerialLine> makeCaptureLine(std::unique_ptr<SerialLine> inner,
                                            const std::string& path, std::ostream& err) {
    // Checked before the open, so that no file is created when there is no line to record.
    if (!inner) return inner;
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd) {
        err << "kestrel: --capture=" << path << ": cannot open (" << std::strerror(errno) << ")\n"
            << std::flush;
        return inner;
    }
    return std::make_unique<CaptureLine>(std::move(inner), std::move(fd), path, err);
}

}  // namespace kestrel
