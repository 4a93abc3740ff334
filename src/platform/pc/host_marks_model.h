#pragma once
// The marks the program sets for the frontend (a capture running), kept
// for the frontend to read when it draws.

#include "platform/host_marks.h"

namespace kestrel {

class HostMarksModel : public HostMarks {
  public:
    void setCaptureFile(const Text& path) override { captureFile_ = path; }
    const Text& captureFile() const { return captureFile_; }

  private:
    Text captureFile_;
};

}  // namespace kestrel
