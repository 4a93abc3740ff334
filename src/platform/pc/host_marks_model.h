#pragma once
// The marks the program sets for the frontend (a capture running) and the
// host (a transfer running, and how the last one ended), kept to be read.

#include "platform/host_marks.h"

namespace kestrel {

class HostMarksModel : public HostMarks {
  public:
    void setCaptureFile(const Text& path) override { captureFile_ = path; }
    const Text& captureFile() const { return captureFile_; }

    void transferStarted() override {
        transferRunning_ = true;
        lastCompleted_ = false;
        partialFile_.clear();
    }
    void transferEnded(bool completed, const Text& partialFile) override {
        transferRunning_ = false;
        lastCompleted_ = completed;
        partialFile_ = partialFile;
    }
    bool transferRunning() const { return transferRunning_; }
    bool lastTransferCompleted() const { return lastCompleted_; }
    const Text& partialFile() const { return partialFile_; }

  private:
    Text captureFile_;
    bool transferRunning_ = false;
    bool lastCompleted_ = false;
    Text partialFile_;
};

}  // namespace kestrel
