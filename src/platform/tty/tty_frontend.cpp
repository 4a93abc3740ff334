/*
 * Runs the machine's screen, keyboard and bell in a text terminal. Each pump reads the input,
 * splits pastes from typed keys, feeds the keyboard queue and the paste pacer, then sends the bell
 * and any changed frame in one write. Video modes 0 and 1 are drawn as frames on the terminal
 * screen; in other modes no frames are drawn and the normal screen shows what the console stream
 * prints. That stream is buffered while the screen switches go straight to the descriptor, so it
 * has to be flushed before each switch.
 */
#include "platform/tty/tty_frontend.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard/bracketed_paste.h"
#include "platform/clipboard/notices.h"
#include "platform/clipboard/paste_pacer.h"
#include "platform/pc/dos_services.h"
#include "platform/pc/keyboard_queue.h"
#include "platform/pc/machine.h"
#include "platform/pc/shown_adapter.h"
#include "platform/pc/speaker_model.h"
#include "platform/pc/video_bios_model.h"
#include "platform/snapshot/screen_dump.h"
#include "platform/tty/border_marks.h"
#include "platform/tty/terminal_modes.h"
#include "platform/tty/tty_keys.h"
#include "platform/tty/tty_screen.h"

namespace kestrel {

namespace {

constexpr int64_t kFrameInterval_us = 1000000 / 60;
constexpr int64_t kBellInterval_us = 100000;
constexpr int kDefaultCols = 80;
constexpr int kDefaultRows = 24;
constexpr std::size_t kReadChunk = 256;

// The handler only sets this flag; the size is read later in pump, outside the signal context.
volatile std::sig_atomic_t windowResized = 0;

extern "C" void onWindowChange(int) {
    windowResized = 1;
}

// Only these two exact values select 24-bit colour; an unset variable or other text gives the
// 256-colour palette.
ColourDepth colourDepthFromEnvironment() {
    const char* colorterm = std::getenv("COLORTERM");
    const std::string value = colorterm != nullptr ? colorterm : "";
    return value == "truecolor" || value == "24bit" ? ColourDepth::TrueColour
                                                    : ColourDepth::Palette256;
}

int environmentNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    // atoi gives 0 for text that is no number, so an unset, malformed, zero or negative value ends
    // in the fallback.
    const int n = value != nullptr ? std::atoi(value) : 0;
    return n > 0 ? n : fallback;
}

// The speaker as the terminal can sound it: its bell, for each note
// (close notes ring once).
class BellSink : public AudioSink {
  public:
    void note(int freq_hz, int64_t, int64_t) override {
        // A note without a frequency is silent and rings nothing. Several notes before the next
        // take() merge into one ring.
        if (freq_hz > 0) due_ = true;
    }
    bool take() {
        if (!due_) return false;
        due_ = false;
        return true;
    }

  private:
    bool due_ = false;
};

class TtyFrontend : public Frontend {
  public:
    TtyFrontend(Machine& machine, int inFd, int outFd, std::ostream& console,
                AudioSink* sound = nullptr, int pasteDelay_cs = PastePacer::kDefaultLineDelay_cs)
        : machine_(machine),
          pacer_(pasteDelay_cs),
          sound_(sound),
          inFd_(inFd),
          outFd_(outFd),
          console_(console),
          modes_(inFd, outFd),
          keys_(std::getenv("TERM") != nullptr ? std::getenv("TERM") : ""),
          depth_(colourDepthFromEnvironment()) {
        modes_.takeKeyboard();
        struct sigaction action {};
        action.sa_handler = onWindowChange;
        sigemptyset(&action.sa_mask);
        sigaction(SIGWINCH, &action, &previousWinch_);
        readSize();
        // The wrapper captures `this` and the sink may be bell_, a member; the destructor has to
        // detach both from the machine, which can outlive this object.
        machine_.dos().setShellWrapper(
            [this](const std::function<int()>& runShell) { return runOutside(runShell); });
        machine_.speaker().setAudioSink(sound_ != nullptr ? sound_ : &bell_);
        // Applies the mode that is already set, without waiting for the next modeChanged call.
        switchScreen(machine_.adapter().mode);
    }

    ~TtyFrontend() override {
        machine_.speaker().setAudioSink(nullptr);
        machine_.dos().setShellWrapper(nullptr);
        sigaction(SIGWINCH, &previousWinch_, nullptr);
        // Pending console text must go out before giveBack may leave the screen it was printed on.
        console_.flush();
        modes_.giveBack();
    }

    void pump(Machine& machine) override {
        readKeys();
        // Typed keys enter the queue before the pacer gets its turn.
        deliverKeys(machine.keyboard());
        pacer_.pump(machine);
        if (windowResized != 0) {
            // Cleared before the size is read: a resize that arrives in between sets it again and
            // is handled by the next pump.
            windowResized = 0;
            readSize();
        }
        if (sound_ != nullptr) sound_->service();
        std::string out;
        // take() clears the note even if the bell then stays silent, so a note within 100 ms of
        // the last ring is dropped, not postponed.
        if (bell_.take()) {
            const int64_t now = machine_.clock().now_us();
            if (now - lastBell_us_ >= kBellInterval_us) {
                out += '\a';
                lastBell_us_ = now;
            }
        }
        if (modes_.onTerminalScreen()) present(machine.adapter(), out);
        if (!out.empty()) modes_.write(out);
    }

    // A held-back frame, the end of a notice, and the end of the wait that
    // tells a lone Esc (or a held paste) from the start of a key sequence.
    int64_t nextDeadline_us(Machine&) override {
        // -1 stands for no deadline; otherwise `consider` keeps the earliest time.
        int64_t next = -1;
        auto consider = [&next](int64_t at) { next = next < 0 ? at : std::min(next, at); };
        if (keys_.pending() || paste_.holding()) {
            consider(lastInput_us_ + int64_t{keys_.waitTime_ms()} * 1000);
        }
        if (!notice_.empty()) consider(noticeUntil_us_);
        if (framePending_) consider(lastFrame_us_ + kFrameInterval_us);
        return next;
    }

    void waitEvents(std::vector<pollfd>& fds, int64_t timeout_us) override {
        // The input joins the caller's list only for this wait. Once closed it is left out, since
        // poll would report it as ready every time and the wait would never rest.
        if (inputOpen_) fds.push_back(pollfd{inFd_, POLLIN, 0});
        waitForDescriptors(fds, timeout_us);
        if (inputOpen_) fds.pop_back();
    }

    void modeChanged(Machine&, int mode) override { switchScreen(mode); }

  private:
    void readSize() {
        winsize size{};
        if (ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            cols_ = size.ws_col;
            rows_ = size.ws_row;
        } else {
            cols_ = environmentNumber("COLUMNS", kDefaultCols);
            rows_ = environmentNumber("LINES", kDefaultRows);
        }
        // After a resize the terminal's contents no longer match shown_, so the next frame must be
        // drawn even if the adapter has not changed.
        forceFrame_ = true;
    }

    void readKeys() {
        std::vector<Text> decoded;
        if (inputOpen_) {
            pollfd in{inFd_, POLLIN, 0};
            // The zero timeout keeps pump from blocking. Reading only after poll reports something
            // matters too: in the keyboard mode set by TerminalModes an idle read also returns 0,
            // which is taken below for the end of the input.
            while (poll(&in, 1, 0) > 0 && (in.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[kReadChunk];
                const ssize_t n = read(inFd_, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    // The end of the input: no more keys, and nothing to wait for.
                    if (n == 0 || errno != EAGAIN) inputOpen_ = false;
                    break;
                }
                std::string typedBytes;
                std::vector<std::string> pastes;
                // Complete pastes go to the pacer, and only the remaining bytes reach the key
                // decoder, so pasted text is not taken for key sequences.
                paste_.feed(buffer, static_cast<std::size_t>(n), typedBytes, pastes);
                keys_.feed(typedBytes.data(), typedBytes.size(), decoded);
                for (const std::string& text : pastes) startPaste(text);
                lastInput_us_ = machine_.clock().now_us();
                // A short read means the waiting bytes are used up; a full buffer may have left
                // more behind.
                if (static_cast<std::size_t>(n) < sizeof buffer) break;
            }
        }
        const bool quiet =
            machine_.clock().now_us() - lastInput_us_ >= int64_t{keys_.waitTime_ms()} * 1000;
        // The held bytes turned out not to begin a paste, so they are decoded as keys. This comes
        // before the decoder's own flush because they may end in an unfinished sequence, such as a
        // lone Esc.
        if (paste_.holding() && quiet) {
            std::string held;
            paste_.flush(held);
            keys_.feed(held.data(), held.size(), decoded);
        }
        if (keys_.pending() && quiet) keys_.flush(decoded);
        for (Text& key : decoded) {
            // Esc while a paste is being typed stops it (and is not passed on).
            if (isPasteStopKey(key) && pacer_.busy()) {
                pacer_.cancel();
                notice_ = kPasteStoppedNotice;
                noticeUntil_us_ = machine_.clock().now_us() + kNoticeTime_us;
                continue;
            }
            typed_.push_back(std::move(key));
        }
    }

    // Pasted text is typed at the pacer's pace; what PETSCII lacks is
    // counted on the border.
    void startPaste(const std::string& text) {
        const int leftOut = pacer_.paste(text);
        if (leftOut > 0) {
            notice_ = pasteNotice(leftOut);
            noticeUntil_us_ = machine_.clock().now_us() + kNoticeTime_us;
        }
    }

    // Keys wait here rather than overflow the 15-key BIOS buffer.
    void deliverKeys(KeyboardQueue& keyboard) {
        while (!typed_.empty() && !keyboard.full()) {
            keyboard.push(typed_.front());
            typed_.pop_front();
        }
    }

    void present(const TextAdapter& adapter, std::string& out) {
        // A frame is due when the adapter, the capture dot or the notice changed, or when one is
        // forced. An expired notice is cleared first, so its removal counts as such a change.
        const int64_t now = machine_.clock().now_us();
        if (!notice_.empty() && now >= noticeUntil_us_) notice_.clear();
        const bool capturing = !machine_.marks().captureFile().empty();
        const bool marksChanged = capturing != shownCapturing_ || notice_ != shownNotice_;
        if (!shownAdapter_.changed(adapter) && !forceFrame_ && !marksChanged) return;
        // Returning here leaves the shown state untouched, so the change is found again later, and
        // framePending_ makes nextDeadline_us ask for a wake-up. With an interval of 16666 us, a
        // change 10000 us after the last frame waits another 6666 us.
        if (now - lastFrame_us_ < kFrameInterval_us) {
            framePending_ = true;
            return;
        }
        // Forgets the previous frame, so that the update does not rely on cells which a resize, a
        // shell or a screen switch has altered.
        if (forceFrame_) shown_ = TtyFrame{};
        TtyFrame next = composeFrame(adapter, currentCharset(adapter), cols_, rows_);
        // Has to follow composeFrame, whose border cells the marks replace.
        drawBorderMarks(next, adapter.columns(), capturing, notice_);
        shownCapturing_ = capturing;
        shownNotice_ = notice_;
        out += frameUpdate(shown_, next, depth_);
        shown_ = std::move(next);
        shownAdapter_.shown(adapter);
        lastFrame_us_ = now;
        framePending_ = false;
        forceFrame_ = false;
    }

    // The set whose glyphs the adapter holds, found by comparing the font
    // with the program's CHARSET.C64; while the font is neither (part-way
    // through a load), the last one seen.
    int currentCharset(const TextAdapter& adapter) {
        if (!charsetFile_) {
            DosServices& dos = machine_.dos();
            charsetFile_ = findCharsetFile(dos.getEnv("KESTREL"), dos.dataDirectories());
            // A missing file is remembered as a blank one, so the directories are searched once
            // and not for every frame.
            if (!charsetFile_) charsetFile_ = CharsetFile{};
        }
        if (auto set = loadedCharset(adapter, &*charsetFile_)) charset_ = *set;
        return charset_;
    }

    void switchScreen(int mode) {
        // The two 40-column text modes use the terminal screen. A change between them switches
        // nothing, nor does one between two other modes.
        const bool terminalScreen = mode == 0 || mode == 1;
        // What the console printed so far belongs to the screen it was
        // printed on.
        console_.flush();
        if (terminalScreen && !modes_.onTerminalScreen()) {
            modes_.showTerminalScreen();
            forceFrame_ = true;
        } else if (!terminalScreen && modes_.onTerminalScreen()) {
            modes_.showNormalScreen();
        }
    }

    int runOutside(const std::function<int()>& runShell) {
        console_.flush();
        // Remembered now because giveBack always ends on the normal screen.
        const bool wasOnTerminalScreen = modes_.onTerminalScreen();
        modes_.giveBack();
        const int status = runShell();
        modes_.takeKeyboard();
        if (wasOnTerminalScreen) modes_.showTerminalScreen();
        // The shell may have drawn over the terminal or seen it resized, so the frame is redrawn
        // in full and the size read again.
        forceFrame_ = true;
        readSize();
        return status;
    }

    Machine& machine_;
    PastePacer pacer_;
    BracketedPaste paste_;
    std::string notice_;
    int64_t noticeUntil_us_ = 0;
    bool shownCapturing_ = false;
    std::string shownNotice_;
    AudioSink* sound_ = nullptr;
    int inFd_;
    int outFd_;
    std::ostream& console_;
    TerminalModes modes_;
    KeyDecoder keys_;
    ColourDepth depth_;
    BellSink bell_;
    struct sigaction previousWinch_ {};
    // Never set again once false: after the end of the input no more keys are read, but drawing
    // goes on.
    bool inputOpen_ = true;
    int64_t lastInput_us_ = 0;
    std::deque<Text> typed_;
    int cols_ = kDefaultCols;
    int rows_ = kDefaultRows;
    // The frame last sent, against which frameUpdate works out the next output.
    TtyFrame shown_;
    // The text too: the dialer's and the transfer's windows are direct-video
    // writes, which leave the generation as it was.
    ShownAdapter shownAdapter_;
    bool forceFrame_ = true;
    bool framePending_ = false;
    // Frames and bells run on the machine's clock (virtual in tests).
    int64_t lastFrame_us_ = -kFrameInterval_us;
    // One interval in the past, so that a note can ring even at clock time 0; lastFrame_us_ does
    // the same for the first frame.
    int64_t lastBell_us_ = -kBellInterval_us;
    std::optional<CharsetFile> charsetFile_;
    int charset_ = 0;
};

}  // namespace

std::unique_ptr<Frontend> makeTtyFrontend(Machine& machine, std::ostream& err, AudioSink* sound,
                                          int pasteDelay_cs) {
    (void)err;
    // std::cout writes to the same descriptor as the frames, which is why the frontend flushes it
    // around screen switches.
    return std::make_unique<TtyFrontend>(machine, STDIN_FILENO, STDOUT_FILENO, std::cout, sound,
                                         pasteDelay_cs);
}

std::unique_ptr<Frontend> makeTtyFrontend(Machine& machine, int inFd, int outFd,
                                          std::ostream& console) {
    // No sound sink is passed, so notes ring the terminal's bell, and pastes use the default line
    // delay.
    return std::make_unique<TtyFrontend>(machine, inFd, outFd, console);
}

}  // namespace kestrel
