#include "platform/sdl/sdl_frontend.h"

#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pc/dos_services.h"
#include "platform/pc/keyboard_queue.h"
#include "platform/pc/machine.h"
#include "platform/pc/png_writer.h"
#include "platform/pc/shown_adapter.h"
#include "platform/pc/speaker_model.h"
#include "platform/pc/video_bios_model.h"
#include "platform/sdl/key_mapping.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/sdl/window_shell.h"

namespace kestrel {

namespace {

// Blinking characters: on and off for 16 frames each of a 60 Hz display.
constexpr int64_t kBlinkHalfPeriod_us = 266667;
// While the shell runs, the window is looked after at this pace.
constexpr int kAwayWait_ms = 20;
// Attribute bit 7: blinking while blinking is enabled.
constexpr uint8_t kBlinkBit = 0x80;

// A PNG name from the date and time that is not taken yet.
std::string screenshotName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 64> stamp{};
    std::strftime(stamp.data(), stamp.size(), "kestrel-%Y%m%d-%H%M%S", &local);
    std::string name = std::string(stamp.data()) + ".png";
    for (int n = 2; std::filesystem::exists(name); ++n) {
        name = std::string(stamp.data()) + "-" + std::to_string(n) + ".png";
    }
    return name;
}

bool hasBlinkingCells(const TextAdapter& adapter) {
    if (!adapter.blinkEnabled) return false;
    const int cells = adapter.columns() * TextAdapter::kRows;
    for (int i = 0; i < cells; ++i) {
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
          audio_(std::make_unique<SdlAudio>(machine.clock())) {
        machine_.speaker().setAudioSink(audio_.get());
        machine_.dos().setShellWrapper([this](const std::function<int()>& runShell) {
            return runShellFromWindow(machine_, realShellHost(), runShell,
                                      [this] { return serviceWhileAway(); });
        });
    }

    ~SdlFrontend() override {
        machine_.speaker().setAudioSink(nullptr);
        machine_.dos().setShellWrapper(nullptr);
        audio_.reset();
        screen_.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    SdlFrontend(const SdlFrontend&) = delete;
    SdlFrontend& operator=(const SdlFrontend&) = delete;

    void pump(Machine& machine) override {
        (void)machine;
        if (!screen_ && !windowFailed_ && machine_.adapter().mode == 1) openWindow();
        audio_->service();
        if (!screen_) return;
        handleEvents();
        drawIfDue();
    }

    void waitEvents(std::vector<pollfd>& fds, int64_t timeout_us) override {
        if (!screen_) {
            waitForDescriptors(fds, timeout_us);
            return;
        }
        // Nothing may wait unseen in SDL's queue while the machine sleeps.
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return;
        const int fd = screen_->eventDescriptor();
        if (fd >= 0) {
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
            const int slice_ms = static_cast<int>(std::clamp<int64_t>(left_us / 1000, 1, 2));
            if (SDL_WaitEventTimeout(nullptr, slice_ms) == 1) return;
        }
    }

    // A frame held back by the display's refresh pace.
    int64_t nextDeadline_us(Machine&) override { return framePending_ ? nextFrame_us_ : -1; }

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
        SDL_StartTextInput();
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
                case SDL_KEYDOWN:
                    keyPressed = true;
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
                case WindowCommand::None:
                    if (deliverKeys) machine_.keyboard().push(key.text);
                    break;
            }
        }
        return keyPressed;
    }

    void closeRequested() {
        machine_.requestShutdown();
        if (screen_) screen_->hide();
    }

    void takeScreenshot() {
        const std::string name = screenshotName();
        if (!writeScreenPng(name, machine_.adapter())) {
            err_ << "kestrel: the screenshot " << name << " cannot be written\n";
        }
    }

    // Redraws when the adapter changed (or blinking characters turn), at
    // most once per display refresh; presents again after an expose.
    void drawIfDue() {
        const TextAdapter& adapter = machine_.adapter();
        const int64_t now_us = machine_.clock().now_us();
        if (now_us < nextFrame_us_) {
            framePending_ = true;
            return;
        }
        const bool changed = mustRender_ || shownAdapter_.changed(adapter);
        if (changed) blinking_ = hasBlinkingCells(adapter);
        const bool blinkOn = !blinking_ || (now_us / kBlinkHalfPeriod_us) % 2 == 0;
        if (changed || blinkOn != shownBlinkOn_) {
            screen_->show(adapter, blinkOn);
            shownAdapter_.shown(adapter);
            shownBlinkOn_ = blinkOn;
            mustRender_ = false;
        } else if (mustPresent_) {
            screen_->present();
        } else {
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
            SDL_Delay(kAwayWait_ms);
            return false;
        }
        SDL_WaitEventTimeout(nullptr, kAwayWait_ms);
        const bool key = handleEvents(false);
        drawIfDue();
        audio_->service();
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
    bool windowFailed_ = false;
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
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    return std::make_unique<SdlFrontend>(machine, settings, err);
}

}  // namespace kestrel
