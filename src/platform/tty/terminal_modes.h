#pragma once
// The host terminal's modes and screens while Kestrel Term runs in it.
//
// takeKeyboard() makes every key a byte for the program: no echo, no line
// editing, no signal keys (Ctrl-C, Ctrl-Z and Ctrl-\ are keys), no flow
// control (Ctrl-S, Ctrl-Q), Return as CR; output processing stays on, so the
// lines printed on the normal screen end as lines. The terminal screen is
// the alternate screen with the cursor hidden and no line wrap; the DOS text
// screen is the terminal's normal screen.
//
// giveBack() puts everything back as it was found: modes, normal screen,
// cursor, colours. The destructor does it, and so does a crash signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT), whose handler then
// passes the signal on to the handler that was there before.

#include <termios.h>

#include <string>

namespace kestrel {

class TerminalModes {
  public:
    TerminalModes(int inFd, int outFd);
    ~TerminalModes();
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;

    // False when the input is not a terminal (its modes are then left alone).
    bool takeKeyboard();
    void showTerminalScreen();
    void showNormalScreen();
    bool onTerminalScreen() const { return alternate_; }
    // Normal screen, cursor shown, default colours and the modes as found;
    // takeKeyboard() and showTerminalScreen() take them again.
    void giveBack();

    // Writes all of `bytes` (retrying short writes); false when the terminal
    // is gone.
    bool write(const std::string& bytes);

  private:
    int inFd_;
    int outFd_;
    bool haveModes_ = false;
    termios saved_{};
    bool keyboardTaken_ = false;
    bool alternate_ = false;
};

}  // namespace kestrel
