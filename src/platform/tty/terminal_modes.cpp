/*
 * Switches the host terminal between its found state and the one the program needs, and undoes
 * this on request, on destruction or on a crash. The constructor saves the modes, takeKeyboard
 * derives its own from that copy, and giveBack writes the copy back. What the object has changed
 * is mirrored in crashRestore, because the signal handler has no access to the object itself.
 */
#include "platform/tty/terminal_modes.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace kestrel {

namespace {

// The terminal screen also asks for bracketed paste (mode 2004), so that
// pasted text can be told from typed keys.
constexpr const char* kEnterTerminalScreen = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[?2004h";
constexpr const char* kLeaveTerminalScreen = "\x1b[?2004l\x1b[0m\x1b[?7h\x1b[?1049l\x1b[?25h";
constexpr const char* kDefaultPen = "\x1b[0m\x1b[?25h";
constexpr int kWriteRetry_ms = 100;

constexpr std::array<int, 6> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

// What a crash signal handler needs to give the terminal back. A signal
// handler can reach nothing else, so this one record is file-wide; only
// the one TerminalModes that installed the handlers writes it.
struct CrashRestore {
    const TerminalModes* owner = nullptr;
    int inFd = -1;
    int outFd = -1;
    bool haveModes = false;
    termios saved{};
    // Changes while the handlers are installed, hence the type that a signal handler may read at
    // any moment.
    volatile std::sig_atomic_t alternate = 0;
    std::array<struct sigaction, kCrashSignals.size()> previous{};
};
CrashRestore crashRestore;

// Stops at the first failed write instead of waiting as TerminalModes::write does, so that the
// handler goes on to restore the modes.
void writeRaw(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

extern "C" void onCrashSignal(int signal) {
    // Only async-signal-safe calls here: write, tcsetattr, sigaction, raise.
    if (crashRestore.alternate != 0) writeRaw(crashRestore.outFd, kLeaveTerminalScreen);
    writeRaw(crashRestore.outFd, kDefaultPen);
    if (crashRestore.haveModes) tcsetattr(crashRestore.inFd, TCSANOW, &crashRestore.saved);
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
        // Without the previous action in place, the signal raised below would enter this handler
        // again.
        if (kCrashSignals[i] == signal) sigaction(signal, &crashRestore.previous[i], nullptr);
    }
    // Delivered to the previous handler (or the default action) as soon as
    // this one returns; a fault also recurs on its own.
    raise(signal);
}

void installCrashHandlers(const TerminalModes* owner, int inFd, int outFd) {
    // The first object owns the record. If a second one installed the handlers again, `previous`
    // would hold onCrashSignal itself and the original actions would be lost.
    if (crashRestore.owner != nullptr) return;
    crashRestore.owner = owner;
    crashRestore.inFd = inFd;
    crashRestore.outFd = outFd;
    struct sigaction action {};
    action.sa_handler = onCrashSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
        sigaction(kCrashSignals[i], &action, &crashRestore.previous[i]);
    }
}

void removeCrashHandlers(const TerminalModes* owner) {
    if (crashRestore.owner != owner) return;
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
        sigaction(kCrashSignals[i], &crashRestore.previous[i], nullptr);
    }
    // Cleared only after the handlers are gone, as they read these fields; a null owner lets a
    // later object install them anew.
    crashRestore.haveModes = false;
    crashRestore.alternate = 0;
    crashRestore.owner = nullptr;
}

}  // namespace

TerminalModes::TerminalModes(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {
    haveModes_ = isatty(inFd_) != 0 && tcgetattr(inFd_, &saved_) == 0;
    installCrashHandlers(this, inFd_, outFd_);
    if (crashRestore.owner == this) {
        crashRestore.haveModes = haveModes_;
        crashRestore.saved = saved_;
    }
}

TerminalModes::~TerminalModes() {
    giveBack();
    removeCrashHandlers(this);
}

bool TerminalModes::takeKeyboard() {
    if (!haveModes_) return false;
    // Starting from the saved modes leaves every flag not named here as it was found.
    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    // With both at 0, read returns at once, and gives 0 when no key waits. A caller must therefore
    // poll first to tell an idle keyboard from the end of the input.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    keyboardTaken_ = tcsetattr(inFd_, TCSANOW, &raw) == 0;
    return keyboardTaken_;
}

void TerminalModes::showTerminalScreen() {
    if (alternate_) return;
    write(kEnterTerminalScreen);
    alternate_ = true;
    if (crashRestore.owner == this) crashRestore.alternate = 1;
}

void TerminalModes::showNormalScreen() {
    if (!alternate_) return;
    write(kLeaveTerminalScreen);
    alternate_ = false;
    if (crashRestore.owner == this) crashRestore.alternate = 0;
}

void TerminalModes::giveBack() {
    // The screen goes back first, so that the default pen is set on the normal screen. Each part
    // acts only on what was taken, so the destructor may follow an earlier call.
    showNormalScreen();
    if (keyboardTaken_) {
        write(kDefaultPen);
        tcsetattr(inFd_, TCSANOW, &saved_);
        keyboardTaken_ = false;
    }
}

bool TerminalModes::write(const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(outFd_, data, left);
        if (n > 0) {
            data += n;
            left -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{outFd_, POLLOUT, 0};
            // A non-blocking terminal with a full buffer gets up to 100 ms to take more. After
            // that the call fails, with part of the bytes possibly already sent.
            if (poll(&out, 1, kWriteRetry_ms) <= 0) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace kestrel
