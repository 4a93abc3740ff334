#pragma once
// Marks the host's frontend shows beside the terminal screen, never on its
// cells (the window's title, the border): what runs in the background.

#include "platform/types.h"

namespace kestrel {

class HostMarks {
  public:
    virtual ~HostMarks() = default;
    // The file a session capture is appending to; empty when none runs.
    virtual void setCaptureFile(const Text& path) = 0;
};

}  // namespace kestrel
