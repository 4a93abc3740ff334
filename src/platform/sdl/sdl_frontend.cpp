#include "platform/sdl/sdl_frontend.h"

#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clipboard/cell_selection.h"
#include "platform/clipboard/notices.h"
#include "platform/clipboard/paste_pacer.h"
#include "platform/pc/dos_services.h"
#include "platform/pc/keyboard_queue.h"
#include "platform/pc/machine.h"
#include "platform/pc/shown_adapter.h"
#include "platform/pc/speaker_model.h"
#include "platform/pc/video_bios_model.h"
#include "platform/sdl/key_mapping.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/sdl/window_shell.h"
#include "platform/sdl/x11_selection.h"
#include "platform/snapshot/screen_dump.h"

namespace kestrel {

namespace {

// Blinking characters: on and off for 16 frames each of a 60 Hz display.
constexpr int64_t kBlinkHalfPeriod_us = 266667;
// While the shell runs, the window is looked after at this pace.
constexpr int kAwayWait_ms = 20;
// How long the owner of a selection may take for each step of handing it
// over.
constexpr int kSelectionAnswer_ms = 2000;
// Attribute bit 7: blinking while blinking is enabled.
constexpr uint8_t kBlinkBit = 0x80;

bool hasBlinkingCells(const TextAdapter& adapter) {
    if (!adapter.blinkEnabled) return false;
    const int cells = adapter.columns() * TextAdapter::kRows;
    for (int i = 0; i < cells; ++i) {
        // A cell is two bytes, character then attribute, so cell 3 has its attribute at index 7.
        if ((adapter.text[static_cast<std::size_t>(i) * 2 + 1] & kBlinkBit) != 0) return true;
    }
    return false;
}

class SdlFrontend : public Frontend {
  public:
    SdlFrontend(Machine& machine, const SdlSettings& settings, std::ostream& err)
        : machine_(machine),
          settings_(settings),
          err_(err),
          audio_(std::make_unique<SdlAudio>(machine.clock())),
          pacer_(settings.pasteDelay_cs) {
        machine_.speaker().setAudioSink(audio_.get());
        machine_.dos().setShellWrapper([this](const std::function<int()>& runShell) {
            return runShellFromWindow(machine_, realShellHost(), runShell,
                                      [this] { return serviceWhileAway(); });
        });
    }

    ~SdlFrontend() override {
        // The machine lets go of the sink before the sink is freed, and the window goes before the
        // video subsystem it depends on.
        machine_.speaker().setAudioSink(nullptr);
        machine_.dos().setShellWrapper(nullptr);
        audio_.reset();
        screen_.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // This ends SDL for the whole process, so nothing else may still be using SDL when the
        // frontend is destroyed.
        SDL_Quit();
    }

    SdlFrontend(const SdlFrontend&) = delete;
    SdlFrontend& operator=(const SdlFrontend&) = delete;

    void pump(Machine& machine) override {
        (void)machine;
        // A machine already in mode 1 gets its window here even if modeChanged() was not called.
        // After a failure windowFailed_ prevents another try on every pump.
        if (!screen_ && !windowFailed_ && machine_.adapter().mode == 1) openWindow();
        audio_->service();
        if (!screen_) return;
        // Events come before the pacer so that an Esc waiting in the queue stops the paste before
        // more of it is typed.
        handleEvents();
        pacer_.pump(machine_);
        updateTitle();
        drawIfDue();
    }

    void waitEvents(std::vector<pollfd>& fds, int64_t timeout_us) override {
        if (!screen_) {
            waitForDescriptors(fds, timeout_us);
            return;
        }
        // Nothing may wait unseen in SDL's queue while the machine sleeps.
        SDL_PumpEvents();
        // Events SDL has already read from the connection no longer make its descriptor readable,
        // so polling would sleep through them.
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return;
        const int fd = screen_->eventDescriptor();
        if (fd >= 0) {
            // The extra entry goes last and is removed after the wait, so the caller finds its own
            // entries at their old places with their results filled in.
            fds.push_back(pollfd{fd, POLLIN, 0});
            waitForDescriptors(fds, timeout_us);
            fds.pop_back();
            return;
        }
        // Without the display connection's descriptor: short SDL waits
        // between looks at the descriptors.
        const int64_t until_us = machine_.clock().now_us() + std::max<int64_t>(timeout_us, 0);
        for (;;) {
            waitForDescriptors(fds, 0);
            for (const pollfd& p : fds) {
                if (p.revents != 0) return;
            }
            const int64_t left_us = until_us - machine_.clock().now_us();
            if (left_us <= 0) return;
            // With 700 us left the division gives 0, which is raised to 1 ms; with 5000 us left
            // the slice is cut to 2 ms, so the descriptors are looked at again soon.
            const int slice_ms = static_cast<int>(std::clamp<int64_t>(left_us / 1000, 1, 2));
            // With a null event SDL leaves the event in its queue, where handleEvents() finds it
            // on the next pump.
            if (SDL_WaitEventTimeout(nullptr, slice_ms) == 1) return;
        }
    }

    // A frame held back by the display's refresh pace, the next turn of
    // blinking characters, the end of a notice in the title.
    int64_t nextDeadline_us(Machine&) override {
        if (!screen_) return -1;
        int64_t next = -1;
        // Keeps the earliest time offered; -1 stands for none so far, and is what the caller gets
        // when nothing is due.
        auto consider = [&next](int64_t at) { next = next < 0 ? at : std::min(next, at); };
        if (framePending_) consider(nextFrame_us_);
        if (blinking_) {
            // The next multiple of the half period: at 300000 us the quotient is 1, so the turn
            // comes at 533334 us.
            consider((machine_.clock().now_us() / kBlinkHalfPeriod_us + 1) * kBlinkHalfPeriod_us);
        }
        if (!notice_.empty()) consider(noticeUntil_us_);
        return next;
    }

    void modeChanged(Machine& machine, int mode) override {
        (void)machine;
        if (mode == 1 && !screen_ && !windowFailed_) openWindow();
    }

  private:
    void openWindow() {
        SdlScreenOptions options;
        options.scale = settings_.scale;
        options.aspect43 = settings_.aspect43;
        screen_ = SdlScreen::open(options, machine_.adapter(), err_);
        if (!screen_) {
            // A display that was there at start is gone: nothing can take
            // keys any more, so the program ends in order.
            windowFailed_ = true;
            machine_.requestShutdown();
            return;
        }
        // The key mapper takes printable characters from text events, which SDL sends only while
        // text input is on.
        SDL_StartTextInput();
        // A 60 Hz display gives 16666 us. The lower bound of 1 avoids a division by zero when no
        // rate is known.
        frameInterval_us_ = 1000000 / std::max(screen_->refreshRate_hz(), 1);
        nextFrame_us_ = machine_.clock().now_us();
        mustRender_ = true;
    }

    // Takes every waiting SDL event; keys go to the keyboard queue.
    // Returns true when a key was pressed.
    bool handleEvents(bool deliverKeys = true) {
        bool keyPressed = false;
        keys_.clear();
        // One look at the display connection, then what it brought.
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            switch (event.type) {
                case SDL_QUIT:
                    closeRequested();
                    break;
                case SDL_WINDOWEVENT:
                    switch (event.window.event) {
                        case SDL_WINDOWEVENT_CLOSE:
                            closeRequested();
                            break;
                        case SDL_WINDOWEVENT_EXPOSED:
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                            mustPresent_ = true;
                            break;
                        case SDL_WINDOWEVENT_FOCUS_LOST:
                            mapper_ = KeyMapper{};
                            break;
                        default:
                            break;
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                case SDL_MOUSEMOTION:
                    if (deliverKeys) handleMouse(event);
                    break;
                case SDL_KEYDOWN:
                    keyPressed = true;
                    if (selection_.active() && !dragging_) {
                        // Typing ends the selection's reversed look.
                        selection_.clear();
                        mustRender_ = true;
                    }
                    [[fallthrough]];
                case SDL_KEYUP:
                case SDL_TEXTINPUT:
                    mapper_.handle(event, keys_);
                    break;
                default:
                    break;
            }
        }
        mapper_.flush(keys_);
        for (const MappedKey& key : keys_) {
            switch (key.command) {
                case WindowCommand::ToggleFullscreen:
                    screen_->toggleFullscreen();
                    break;
                case WindowCommand::Screenshot:
                    takeScreenshot();
                    break;
                case WindowCommand::Paste:
                    if (deliverKeys) paste(Selection::Clipboard);
                    break;
                case WindowCommand::None:
                    if (deliverKeys && !stopsPaste(key.text)) machine_.keyboard().push(key.text);
                    break;
            }
        }
        return keyPressed;
    }

    void closeRequested() {
        machine_.requestShutdown();
        // The window is hidden but kept, because the rest of the event batch may still use
        // screen_.
        if (screen_) screen_->hide();
    }

    void takeScreenshot() {
        // This is the size in output pixels, which on a high-density display can be larger than
        // the window units that mouse events use.
        const PictureRect shown = screen_->pictureInOutput();
        const std::vector<std::string> written =
            saveScreenshots(machine_.adapter(), shown.w, shown.h);
        if (written.empty()) {
            err_ << "kestrel: the screenshot cannot be written in the current directory\n";
            showNotice("screenshot not saved: the directory cannot be written");
            return;
        }
        std::string names;
        for (const std::string& name : written) names += (names.empty() ? "" : " and ") + name;
        showNotice("saved " + names);
    }

    // Left button: drag to select (Ctrl or Alt held: a rectangle), let go
    // to copy; a click alone clears the selection. Middle button: paste the primary selection.
    void handleMouse(const SDL_Event& event) {
        const TextAdapter& adapter = machine_.adapter();
        const PictureRect r = screen_->pictureInWindow();
        const PictureArea area{r.x, r.y, r.w, r.h};
        if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
            const bool rectangle = (SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) != 0;
            selection_.begin(cellAtPoint(area, adapter, event.button.x, event.button.y), rectangle);
            dragging_ = true;
            mustRender_ = true;
        } else if (event.type == SDL_MOUSEMOTION && dragging_) {
            selection_.extend(cellAtPoint(area, adapter, event.motion.x, event.motion.y));
            mustRender_ = true;
        } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT &&
                   dragging_) {
            dragging_ = false;
            selection_.extend(cellAtPoint(area, adapter, event.button.x, event.button.y));
            if (selection_.oneCell()) {
                // A click without a drag only ends the last selection.
                selection_.clear();
                mustRender_ = true;
            } else {
                copySelection();
            }
        } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_MIDDLE) {
            paste(Selection::Primary);
        }
    }

    void copySelection() {
        // The file is looked for at the first copy and then kept; as long as none is held, each
        // copy looks again.
        if (!charsetFile_) {
            DosServices& dos = machine_.dos();
            charsetFile_ = findCharsetFile(dos.getEnv("KESTREL"), dos.dataDirectories());
        }
        const std::string text = selection_.text(
            machine_.adapter(),
            loadedCharset(machine_.adapter(), charsetFile_ ? &*charsetFile_ : nullptr));
        // Both are set, so the text can be pasted by a middle click as well as by a paste command.
        SDL_SetClipboardText(text.c_str());
        SDL_SetPrimarySelectionText(text.c_str());
    }

    enum class Selection { Clipboard, Primary };

    // Types the selection's text at the pacer's pace; the primary selection
    // falls back to the clipboard when empty. What keeps a paste from being
    // typed is said in a notice.
    void paste(Selection which) {
        std::optional<std::string> text = selectionText(which);
        if (text && text->empty() && which == Selection::Primary) {
            text = selectionText(Selection::Clipboard);
        }
        if (!text) return;
        if (text->empty()) {
            showNotice(kNothingToPasteNotice);
            return;
        }
        const int leftOut = pacer_.paste(*text);
        if (leftOut > 0) showNotice(pasteNotice(leftOut));
    }

    // The selection's text; nothing, with a notice shown, when it cannot be
    // had. On X11 through the reader that takes a large text in pieces.
    std::optional<std::string> selectionText(Selection which) {
        const bool primary = which == Selection::Primary;
        if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
            const SelectionText read =
                readX11Selection(primary ? "PRIMARY" : "CLIPBOARD", kMaxPasteBytes,
                                 kSelectionAnswer_ms, [] { SDL_PumpEvents(); });
            switch (read.result) {
                case SelectionText::Result::Taken:
                    return read.text;
                case SelectionText::Result::NoOwner:
                    return std::string();
                case SelectionText::Result::TooLarge:
                    showNotice(pasteTooLargeNotice());
                    return std::nullopt;
                case SelectionText::Result::NoAnswer:
                    showNotice(kPasteNoAnswerNotice);
                    return std::nullopt;
                case SelectionText::Result::Refused:
                case SelectionText::Result::NoServer:
                    break;  // SDL's own way, as on the other video drivers
            }
        }
        char* sdlText = primary ? SDL_GetPrimarySelectionText() : SDL_GetClipboardText();
        if (sdlText == nullptr) return std::string();
        std::string text = sdlText;
        SDL_free(sdlText);
        return text;
    }

    // Esc while a paste is being typed stops it (and is not passed on).
    bool stopsPaste(const Text& key) {
        // With no paste running, the stop key returns false here and reaches the program as an
        // ordinary key.
        if (!isPasteStopKey(key) || !pacer_.busy()) return false;
        pacer_.cancel();
        showNotice(kPasteStoppedNotice);
        return true;
    }

    void showNotice(const std::string& text) {
        notice_ = text;
        // A new notice replaces the old one and gets the full time for itself.
        noticeUntil_us_ = machine_.clock().now_us() + kNoticeTime_us;
    }

    // The title carries the capture mark (the border its dot) and the last
    // notice.
    void updateTitle() {
        if (!notice_.empty() && machine_.clock().now_us() >= noticeUntil_us_) notice_.clear();
        std::string title = "Kestrel Term";
        const Text& capture = machine_.marks().captureFile();
        // The capture state is drawn in the window but is not part of the adapter, so a change has
        // to force a redraw.
        if (const bool capturing = !capture.empty(); capturing != capturing_) {
            capturing_ = capturing;
            mustRender_ = true;
        }
        if (!capture.empty()) title += " \u25CF " + captureMark(capture);
        if (!notice_.empty()) title += " - " + notice_;
        // The window system is called only when the text differs, not on each pump.
        if (title != shownTitle_) {
            screen_->setTitle(title);
            shownTitle_ = title;
        }
    }

    // Redraws when the adapter changed (or blinking characters turn), at
    // most once per display refresh; presents again after an expose.
    void drawIfDue() {
        const TextAdapter& adapter = machine_.adapter();
        const int64_t now_us = machine_.clock().now_us();
        if (now_us < nextFrame_us_) {
            // This is set before knowing whether anything changed: it makes nextDeadline_us()
            // return the frame time, and the pump at that time decides.
            framePending_ = true;
            return;
        }
        const bool changed = mustRender_ || shownAdapter_.changed(adapter);
        if (changed) blinking_ = hasBlinkingCells(adapter);
        // At 300000 us the quotient is 1 and the characters are off; at 600000 us it is 2 and they
        // are on. Without blinking cells the phase stays on, so time alone causes no redraw.
        const bool blinkOn = !blinking_ || (now_us / kBlinkHalfPeriod_us) % 2 == 0;
        if (changed || blinkOn != shownBlinkOn_) {
            if (selection_.active()) {
                // The cells are reversed in a copy, so the selection never alters the screen
                // memory the program works with.
                TextAdapter shown = adapter;
                selection_.reverseCells(shown);
                screen_->show(shown, blinkOn, capturing_);
            } else {
                screen_->show(adapter, blinkOn, capturing_);
            }
            // The plain adapter is remembered, not the reversed copy; otherwise the next
            // comparison would see a selection as a change and redraw every frame.
            shownAdapter_.shown(adapter);
            shownBlinkOn_ = blinkOn;
            mustRender_ = false;
        } else if (mustPresent_) {
            screen_->present();
        } else {
            // The frame time is not moved on, so the next change is drawn at once rather than
            // after another interval.
            framePending_ = false;
            return;
        }
        mustPresent_ = false;
        framePending_ = false;
        nextFrame_us_ = now_us + frameInterval_us_;
    }

    // One round while the shell runs: wait a little, keep the window
    // answering and drawn; keys are not passed on.
    bool serviceWhileAway() {
        if (!screen_) {
            // Without a window there are no events to wait for; the delay keeps the caller's loop
            // from spinning.
            SDL_Delay(kAwayWait_ms);
            return false;
        }
        SDL_WaitEventTimeout(nullptr, kAwayWait_ms);
        const bool key = handleEvents(false);
        drawIfDue();
        audio_->service();
        // The key belonged to the shell's time, so no mapper state from it may affect the first
        // key the program gets afterwards.
        if (key) mapper_ = KeyMapper{};
        return key;
    }

    Machine& machine_;
    SdlSettings settings_;
    std::ostream& err_;
    std::unique_ptr<SdlAudio> audio_;
    std::unique_ptr<SdlScreen> screen_;
    KeyMapper mapper_;
    std::vector<MappedKey> keys_;
    PastePacer pacer_;
    CellSelection selection_;
    bool dragging_ = false;
    bool capturing_ = false;
    std::optional<CharsetFile> charsetFile_;
    std::string notice_;
    int64_t noticeUntil_us_ = 0;
    std::string shownTitle_ = "Kestrel Term";
    bool windowFailed_ = false;
    // mustRender_ asks for the cells to be drawn anew, mustPresent_ merely for the finished
    // picture to be shown again; a render covers both.
    bool mustRender_ = false;
    bool mustPresent_ = false;
    bool framePending_ = false;
    bool blinking_ = false;
    bool shownBlinkOn_ = true;
    ShownAdapter shownAdapter_;
    int64_t frameInterval_us_ = 16667;
    int64_t nextFrame_us_ = 0;
};

}  // namespace

std::unique_ptr<Frontend> makeSdlFrontend(Machine& machine, const SdlSettings& settings,
                                          std::ostream& err) {
    // A terminal program should not keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // A null result tells the caller that there is no usable display. On success the frontend's
    // destructor gives the subsystem back.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    return std::make_unique<SdlFrontend>(machine, settings, err);
}

}  // namespace kestrel
