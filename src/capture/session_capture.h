#pragma once
// Capture of a session from inside the program: what the terminal shows of
// the BBS is appended to a file as it arrives, until it is stopped. Only the
// bytes the terminal loop displays are kept, so an XMODEM transfer's blocks
// (taken by the transfer itself) stay out of the file. While it runs, the
// frontend is told the file's name so it can show a mark.

#include <cstdint>

#include "platform/dos.h"
#include "platform/host_marks.h"
#include "platform/types.h"

namespace kestrel {

class SessionCapture {
  public:
    SessionCapture(Dos& dos, HostMarks& marks);

    // Opens `name` for appending (created when missing); false when it
    // cannot be opened.
    bool start(const Text& name);
    void stop();
    bool active() const { return file_ != 0; }
    const Text& fileName() const { return name_; }

    // Appends the bytes; false when the write failed, which stops the
    // capture.
    bool record(const Text& bytes);

  private:
    Dos& dos_;
    HostMarks& marks_;
    FileHandle file_ = 0;
    int32_t nextPosition_ = 1;
    Text name_;
};

}  // namespace kestrel
