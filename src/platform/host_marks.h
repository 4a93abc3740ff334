#pragma once
// Marks the host's frontend shows beside the terminal screen, never on its
// cells (the window's title, the border): what runs in the background; and
// for the host, whether a file transfer runs.

#include "platform/types.h"

namespace kestrel {

class HostMarks {
  public:
    virtual ~HostMarks() = default;
    // The file a session capture is appending to; empty when none runs.
    virtual void setCaptureFile(const Text& path) = 0;
    // A file transfer runs from its window's start until the protocol's
    // last word (the cancel after a failure) has gone out. A shutdown asked
    // for from outside meanwhile reaches the transfer as Esc first, so that
    // the other side hears the cancel. At the end: whether the transfer
    // completed, and a download's file that keeps the part received (empty
    // when there is none).
    virtual void transferStarted() = 0;
    virtual void transferEnded(bool completed, const Text& partialFile) = 0;
};

}  // namespace kestrel
