/*
 * Fetches a selection as text over a short-lived X connection, ending in one result code plus the
 * bytes. The public function opens the display and hands it to a Transfer, whose hidden window
 * receives the owner's property. Its read() requests the conversion, then takes either one whole
 * property or a series of pieces, measuring each before copying it. Both paths share one property
 * on that window, so a value must be consumed before the next can arrive.
 */
#include "platform/sdl/x11_selection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <memory>

namespace kestrel {

namespace {

// The longest pause between two looks at the server while waiting.
constexpr int kLook_ms = 5;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

class Transfer {
  public:
    // The callback is held by reference, so it must outlive the Transfer.
    Transfer(Display* display, const std::function<void()>& whileWaiting, int answer_ms)
        : display_(display),
          whileWaiting_(whileWaiting),
          answer_(answer_ms),
          window_(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)),
          property_(XInternAtom(display, "KESTREL_SELECTION", False)) {
        // Must precede the conversion request: the pieces of an INCR transfer are announced only
        // by PropertyNotify, which the server sends to clients that selected it.
        XSelectInput(display_, window_, PropertyChangeMask);
    }
    ~Transfer() { XDestroyWindow(display_, window_); }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    SelectionText read(Atom selection, std::size_t maxBytes) {
        SelectionText out;
        // Without an owner the server itself would answer with property None, which would then be
        // reported as Refused.
        if (XGetSelectionOwner(display_, selection) == None) {
            out.result = SelectionText::Result::NoOwner;
            return out;
        }
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        XConvertSelection(display_, selection, utf8, property_, window_, CurrentTime);
        XEvent event{};
        const auto notified = [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == window_;
        };
        // Waiting here also discards the PropertyNotify for the owner's first write, which comes
        // before SelectionNotify; left queued, it would pass for the first piece below.
        if (!waitFor(notified, event)) {
            out.result = SelectionText::Result::NoAnswer;
            return out;
        }
        if (event.xselection.property == None) {
            out.result = SelectionText::Result::Refused;
            return out;
        }
        Atom type = None;
        std::size_t size = 0;
        look(type, size);
        if (type != XInternAtom(display_, "INCR", False)) {
            // The size is tested before any content is fetched: with maxBytes 100, a property of
            // 100 bytes is taken and one of 101 is not.
            out.result = size > maxBytes        ? SelectionText::Result::TooLarge
                         : take(size, out.text) ? SelectionText::Result::Taken
                                                : SelectionText::Result::Refused;
            if (out.result != SelectionText::Result::Taken) out.text.clear();
            XDeleteProperty(display_, window_, property_);
            return out;
        }
        // Deleting the property asks for each piece; an empty one is the end.
        XDeleteProperty(display_, window_, property_);
        const auto newPiece = [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window_ &&
                   e.xproperty.atom == property_ && e.xproperty.state == PropertyNewValue;
        };
        for (;;) {
            // Each piece gets a fresh deadline, so a long transfer may last many times the answer
            // time in total.
            if (!waitFor(newPiece, event)) {
                out.result = SelectionText::Result::NoAnswer;
                out.text.clear();
                return out;
            }
            look(type, size);
            if (size == 0) {
                XDeleteProperty(display_, window_, property_);
                out.result = SelectionText::Result::Taken;
                return out;
            }
            // The limit covers the sum: 900 bytes held and a piece of 200 exceed a maxBytes of
            // 1000, and the text gathered so far is dropped.
            if (out.text.size() + size > maxBytes) {
                out.result = SelectionText::Result::TooLarge;
                out.text.clear();
                return out;
            }
            // take() also deletes the property, which prompts the owner for the next piece.
            if (!take(size, out.text)) {
                out.result = SelectionText::Result::Refused;
                out.text.clear();
                return out;
            }
        }
    }

  private:
    // The property's type and size in bytes, left in place.
    void look(Atom& type, std::size_t& size) {
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        type = None;
        size = 0;
        // Asking for zero length returns no content but reports all the bytes as remaining, so
        // `after` is the full size. A missing property leaves type None and size 0.
        if (XGetWindowProperty(display_, window_, property_, 0, 0, False, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success) {
            size = after;
        }
        if (data != nullptr) XFree(data);
    }

    // Appends the property's `size` bytes of 8-bit text and deletes it.
    bool take(std::size_t size, std::string& text) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, rounded up: 5 bytes need 2. Rounding down would
        // leave a remainder, and the server deletes the property only when nothing remains.
        const long words = static_cast<long>((size + 3) / 4);
        const bool read =
            XGetWindowProperty(display_, window_, property_, 0, words, True, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success &&
            format == 8;
        // With format 8 an item is one byte, so `items` is the byte count to append.
        if (read && data != nullptr) text.append(reinterpret_cast<const char*>(data), items);
        if (data != nullptr) XFree(data);
        return read;
    }

    // The next event that `wanted` accepts, within the owner's answer time;
    // others are passed over.
    template <typename Wanted>
    bool waitFor(const Wanted& wanted, XEvent& event) {
        const auto until = std::chrono::steady_clock::now() + answer_;
        for (;;) {
            // XPending also flushes queued requests, so the conversion or deletion really goes
            // out. The queue is emptied before poll(), which cannot see events Xlib has already
            // read from the socket.
            while (XPending(display_) > 0) {
                XNextEvent(display_, &event);
                if (wanted(event)) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            // Sleeps until data arrives, for at most 5 ms or the time left if shorter, so the
            // callback keeps running even while the server is silent.
            poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), kLook_ms)));
            if (whileWaiting_) whileWaiting_();
        }
    }

    Display* display_;
    const std::function<void()>& whileWaiting_;
    std::chrono::milliseconds answer_;
    Window window_;
    Atom property_;
};

}  // namespace

SelectionText readX11Selection(const char* selection, std::size_t maxBytes, int answer_ms,
                               const std::function<void()>& whileWaiting) {
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    // The default result is NoServer.
    if (!display) return {};
    // Declared after the display, so its window is destroyed before the connection closes.
    Transfer transfer(display.get(), whileWaiting, answer_ms);
    return transfer.read(XInternAtom(display.get(), selection, False), maxBytes);
}

}  // namespace kestrel
