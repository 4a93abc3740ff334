#pragma once
// The window's picture drawn straight onto its X11 window, where no GPU
// renderer draws: the scaled rows go out in bands of a few rows, through a
// small shared-memory segment when the server offers MIT-SHM on this
// connection (the server reads one band while the next ones are filled;
// a band is written again once the server says it has read it), else in
// the image requests themselves. SDL's window surface would keep an image
// of the whole window in the process (3.3 MB at 3x, 8 MB full screen on a
// 1920x1080 desktop); this keeps kSharedBands x kBandBytes.

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sdl/picture_scaling.h"
#include "platform/sdl/window_geometry.h"

namespace kestrel {

class X11Picture {
  public:
    // The most one band holds, and how many bands the shared segment
    // has: the server reads one while the next are filled.
    static constexpr int kBandBytes = 32 * 1024;
    static constexpr int kSharedBands = 8;

    // Null when the window's visual does not take 8 bits for each of red,
    // green and blue in 32-bit pixels of this host's byte order; SDL's
    // window surface converts for those.
    static std::unique_ptr<X11Picture> open(Display* display, Window window);
    ~X11Picture();
    X11Picture(const X11Picture&) = delete;
    X11Picture& operator=(const X11Picture&) = delete;

    // Draws picture rows `rows` of `source` scaled by `scaling` at `at`
    // (whose size is the scaling's); with `bars`, also fills the window
    // (outWidth x outHeight) around the picture with black. Sent before it
    // returns.
    void draw(const uint32_t* source, const PictureScaling& scaling, PictureRect at, RowSpan rows,
              bool bars, int outWidth, int outHeight);

    // Whether the band is in shared memory (for tests and measurements).
    bool sharedMemory() const { return shared_; }

  private:
    X11Picture(Display* display, Window window, Visual* visual, int depth);
    // A band `width` pixels wide; false when none can be made.
    bool ensureBand(int width);
    bool attachShared(int width, int rows);
    void releaseBand();
    void fillBars(PictureRect at, int outWidth, int outHeight);
    // Waits until the server has read the oldest band sent.
    void awaitCompletion();
    // Waits until the server has read every band sent.
    void settle();
    // Takes one of the window's completions from the queue, if there is one.
    bool takeCompletion(XEvent& event);

    Display* display_;
    Window window_;
    Visual* visual_;
    int depth_;
    GC gc_;
    uint32_t opaque_;  // the alpha bits of a 32-bit visual, else 0
    XImage* band_ = nullptr;
    // The band's pixels when no shared memory holds them.
    std::vector<char> bandPixels_;
    int bandWidth_ = 0;
    int bandRows_ = 0;
    bool shared_ = false;
    bool sharedRefused_ = false;
    XShmSegmentInfo segment_{};
    int completionEvent_ = 0;
    int nextBand_ = 0;  // the band of the segment filled next
    int sent_ = 0;      // bands sent and not known to be read yet
};

}  // namespace kestrel
