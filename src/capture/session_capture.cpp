/*
 * Appends captured bytes to a file at a position the class tracks itself; a nonzero file_ is what
 * marks a capture as running.
 */
#include "capture/session_capture.h"

#include "core/trapped.h"

namespace kestrel {

SessionCapture::SessionCapture(Dos& dos, HostMarks& marks) : dos_(dos), marks_(marks) {}

bool SessionCapture::start(const Text& name) {
    // A running capture ends first, even if the new file then fails to open.
    stop();
    FileHandle file = 0;
    int32_t length = 0;
    const bool opened = trapped(dos_, [&] {
        file = dos_.open(name, FileMode::ReadWrite);
        if (file != 0) length = dos_.length(file);
    });
    if (!opened || file == 0) {
        if (file != 0) dos_.close(file);
        return false;
    }
    file_ = file;
    // Positions count from 1, so a 300-byte file is continued at 301.
    nextPosition_ = length + 1;
    name_ = name;
    marks_.setCaptureFile(name_);
    return true;
}

void SessionCapture::stop() {
    if (file_ == 0) return;
    trapped(dos_, [&] { dos_.close(file_); });
    file_ = 0;
    name_.clear();
    marks_.setCaptureFile("");
}

bool SessionCapture::record(const Text& bytes) {
    if (file_ == 0 || bytes.empty()) return true;
    bool written = false;
    const bool ok = trapped(dos_, [&] { written = dos_.write(file_, nextPosition_, bytes); });
    // The position moves only after a successful write.
    if (!ok || !written) {
        stop();
        return false;
    }
    nextPosition_ += static_cast<int32_t>(bytes.size());
    return true;
}

}  // namespace kestrel
