#include "platform/sdl/x11_picture.h"

#include <X11/Xutil.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace kestrel {

namespace {

constexpr unsigned long kRed = 0xFF0000;
constexpr unsigned long kGreen = 0x00FF00;
constexpr unsigned long kBlue = 0x0000FF;
constexpr int kPixelBits = 32;
constexpr int kPixelBytes = 4;
// The longest wait for the server to have read a band.
constexpr auto kCompletionWait = std::chrono::seconds(1);

// Set by the handler while an attach is tried.
bool attachRefused = false;

int noteRefusal(Display*, XErrorEvent*) {
    attachRefused = true;
    return 0;
}

// Whether an image for `visual` at `depth` on this connection takes
// render()'s 0x00RRGGBB words as they are, in this host's byte order. SDL
// gives its windows a DirectColor visual where there is one, with a
// colormap that passes each value through unchanged.
bool takesRenderPixels(Display* display, Visual* visual, int depth) {
    if ((visual->c_class != TrueColor && visual->c_class != DirectColor) ||
        visual->red_mask != kRed || visual->green_mask != kGreen || visual->blue_mask != kBlue ||
        (depth != 24 && depth != 32)) {
        return false;
    }
    XImage* probe = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 1, 1, kPixelBits, 0);
    if (probe == nullptr) return false;
    const int hostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    const bool fits = probe->bits_per_pixel == kPixelBits && probe->byte_order == hostOrder;
    XDestroyImage(probe);
    return fits;
}

}  // namespace

std::unique_ptr<X11Picture> X11Picture::open(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (display == nullptr || XGetWindowAttributes(display, window, &attributes) == 0) {
        return nullptr;
    }
    if (!takesRenderPixels(display, attributes.visual, attributes.depth)) return nullptr;
    return std::unique_ptr<X11Picture>(
        new X11Picture(display, window, attributes.visual, attributes.depth));
}

X11Picture::X11Picture(Display* display, Window window, Visual* visual, int depth)
    : display_(display),
      window_(window),
      visual_(visual),
      depth_(depth),
      gc_(XCreateGC(display, window, 0, nullptr)),
      opaque_(depth == 32 ? 0xFF000000u : 0u) {
    XSetForeground(display_, gc_, opaque_);  // black
}

X11Picture::~X11Picture() {
    releaseBand();
    XFreeGC(display_, gc_);
}

bool X11Picture::ensureBand(int width) {
    if (band_ != nullptr && bandWidth_ == width) return true;
    releaseBand();
    const int rows = std::max(1, kBandBytes / (width * kPixelBytes));
    if (!sharedRefused_ && attachShared(width, rows)) {
        shared_ = true;
    } else {
        sharedRefused_ = true;
        band_ =
            XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                         static_cast<unsigned>(width), static_cast<unsigned>(rows), kPixelBits, 0);
        if (band_ == nullptr) return false;
        // The pixels are ours; the image is given them back before it goes.
        bandPixels_.assign(static_cast<std::size_t>(band_->bytes_per_line) * band_->height, 0);
        band_->data = bandPixels_.data();
    }
    bandWidth_ = width;
    bandRows_ = rows;
    return true;
}

bool X11Picture::attachShared(int width, int rows) {
    if (XShmQueryExtension(display_) != True) return false;
    XImage* image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap,
                                    nullptr, &segment_, static_cast<unsigned>(width),
                                    static_cast<unsigned>(kSharedBands * rows));
    if (image == nullptr) return false;
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * image->height;
    segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment_.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    // shmat says no with the address (void*)-1.
    if (reinterpret_cast<std::intptr_t>(segment_.shmaddr) == -1) {
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    segment_.readOnly = False;
    // A server on another host, or one that may not read this user's
    // memory, refuses the attach with an X error, which SDL's handler would
    // take as fatal: it is caught here, and plain images are sent instead.
    XSync(display_, False);
    attachRefused = false;
    XErrorHandler previous = XSetErrorHandler(noteRefusal);
    const bool sent = XShmAttach(display_, &segment_) == True;
    XSync(display_, False);
    XSetErrorHandler(previous);
    // Removed once both sides have let go of it, however the program ends.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (!sent || attachRefused) {
        shmdt(segment_.shmaddr);
        XDestroyImage(image);  // its data is not its own
        return false;
    }
    image->data = segment_.shmaddr;
    band_ = image;
    completionEvent_ = XShmGetEventBase(display_) + ShmCompletion;
    return true;
}

void X11Picture::releaseBand() {
    if (band_ == nullptr) return;
    if (shared_) {
        settle();
        XShmDetach(display_, &segment_);
        XSync(display_, False);
        band_->data = nullptr;
        XDestroyImage(band_);
        shmdt(segment_.shmaddr);
    } else {
        band_->data = nullptr;
        XDestroyImage(band_);
        bandPixels_ = {};
    }
    band_ = nullptr;
    shared_ = false;
    bandWidth_ = bandRows_ = 0;
}

void X11Picture::fillBars(PictureRect at, int outWidth, int outHeight) {
    if (at.w <= 0 || at.h <= 0) {
        XFillRectangle(display_, window_, gc_, 0, 0, static_cast<unsigned>(std::max(outWidth, 0)),
                       static_cast<unsigned>(std::max(outHeight, 0)));
        return;
    }
    const int right = at.x + at.w;
    const int bottom = at.y + at.h;
    const struct {
        int x, y, w, h;
    } bars[] = {
        {0, 0, outWidth, at.y},
        {0, bottom, outWidth, outHeight - bottom},
        {0, at.y, at.x, at.h},
        {right, at.y, outWidth - right, at.h},
    };
    for (const auto& bar : bars) {
        if (bar.w > 0 && bar.h > 0) {
            XFillRectangle(display_, window_, gc_, bar.x, bar.y, static_cast<unsigned>(bar.w),
                           static_cast<unsigned>(bar.h));
        }
    }
}

void X11Picture::draw(const uint32_t* source, const PictureScaling& scaling, PictureRect at,
                      RowSpan rows, bool bars, int outWidth, int outHeight) {
    if (bars) fillBars(at, outWidth, outHeight);
    rows.first = std::max(rows.first, 0);
    rows.end = std::min(rows.end, scaling.height());
    if (!rows.empty() && scaling.width() > 0 && ensureBand(scaling.width())) {
        const uint32_t opaque = opaque_;
        const auto convert = [opaque](uint32_t rgb) { return rgb | opaque; };
        const auto width = static_cast<unsigned>(scaling.width());
        for (int top = rows.first; top < rows.end; top += bandRows_) {
            const int count = std::min(bandRows_, rows.end - top);
            // In shared memory a band is written again once the server has
            // read it.
            const int first = shared_ ? nextBand_ * bandRows_ : 0;
            if (shared_) {
                while (sent_ >= kSharedBands) awaitCompletion();
                nextBand_ = (nextBand_ + 1) % kSharedBands;
            }
            for (int i = 0; i < count; ++i) {
                auto* out = reinterpret_cast<uint32_t*>(
                    band_->data + static_cast<std::ptrdiff_t>(first + i) * band_->bytes_per_line);
                scaling.scaleRow(source, top + i, out, convert);
            }
            const int y = at.y + top;
            if (shared_) {
                XShmPutImage(display_, window_, gc_, band_, 0, first, at.x, y, width,
                             static_cast<unsigned>(count), True);
                ++sent_;
                XFlush(display_);  // the server reads it while the next is filled
            } else {
                XPutImage(display_, window_, gc_, band_, 0, 0, at.x, y, width,
                          static_cast<unsigned>(count));
            }
        }
        settle();
    }
    XFlush(display_);
}

bool X11Picture::takeCompletion(XEvent& event) {
    // A completion names the window where other events have theirs
    // (XShmCompletionEvent's drawable lies where XAnyEvent's window does).
    return XCheckTypedWindowEvent(display_, window_, completionEvent_, &event) == True;
}

void X11Picture::awaitCompletion() {
    const auto until = std::chrono::steady_clock::now() + kCompletionWait;
    for (;;) {
        XEvent event;
        if (takeCompletion(event)) {
            --sent_;
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
    // A put the server refused sends no completion.
    settle();
}

void X11Picture::settle() {
    if (sent_ == 0) return;
    // One round trip: the server has then read every band sent, and every
    // completion still to come is in the queue, taken here so that none is
    // left for SDL's event loop.
    XSync(display_, False);
    XEvent event;
    while (takeCompletion(event)) {
    }
    sent_ = 0;
}

}  // namespace kestrel
