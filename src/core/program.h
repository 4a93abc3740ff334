#pragma once
// The program: every subsystem wired in dependency order around the one
// TerminalState, start-up, the terminal loop and shutdown.

#include "backscroll/backscroll_buffer.h"
#include "backscroll/backscroll_viewer.h"
#include "commands/auto_dialer.h"
#include "commands/command_dispatcher.h"
#include "commands/command_line.h"
#include "commands/help_screen.h"
#include "core/clock.h"
#include "core/terminal_screen.h"
#include "core/terminal_state.h"
#include "display/character_sets.h"
#include "display/direct_video.h"
#include "display/petscii_display.h"
#include "display/screen.h"
#include "keyboard/key_translator.h"
#include "platform/platform.h"
#include "serial/port_operations.h"
#include "serial/uart_driver.h"
#include "xmodem/xmodem_transfer.h"

namespace kestrel {

// The exit status when the modem port cannot be opened at start-up.
constexpr int kModemErrorStatus = 1;

class Program {
public:
    explicit Program(Platform& platform);

    // Start-up, the terminal loop until the user confirms exit, shutdown.
    // Ends through Dos::exitProgram (ProgramExit).
    [[noreturn]] void run();

    // The steps of run(), for tests that drive them one at a time.
    void startUp();
    // One pass of the terminal loop; false once the user confirmed exit.
    bool loopPass();
    [[noreturn]] void shutDown();

    // Shows a text as if typed with local echo (nothing is sent).
    void typeLocally(const Text& text);

    TerminalState& state() { return state_; }
    Platform& platform() { return platform_; }
    Clock& clock() { return clock_; }
    DirectVideo& directVideo() { return directVideo_; }
    CharacterSets& characterSets() { return characterSets_; }
    BackscrollBuffer& backscroll() { return backscroll_; }
    Screen& screen() { return screen_; }
    TerminalScreen& terminalScreen() { return terminalScreen_; }
    UartDriver& uart() { return uart_; }
    PortOperations& port() { return port_; }
    PetsciiDisplay& display() { return display_; }
    KeyTranslator& keys() { return keys_; }
    BackscrollViewer& backscrollViewer() { return backscrollViewer_; }
    CommandLine& commandLine() { return commandLine_; }
    AutoDialer& dialer() { return dialer_; }
    XmodemTransfer& xmodem() { return xmodem_; }
    HelpScreen& help() { return help_; }
    CommandDispatcher& commands() { return commands_; }

private:
    void showModemError();

    Platform& platform_;
    TerminalState state_;
    Clock clock_;
    DirectVideo directVideo_;
    CharacterSets characterSets_;
    BackscrollBuffer backscroll_;
    Screen screen_;
    TerminalScreen terminalScreen_;
    UartDriver uart_;
    PortOperations port_;
    PetsciiDisplay display_;
    KeyTranslator keys_;
    BackscrollViewer backscrollViewer_;
    CommandLine commandLine_;
    AutoDialer dialer_;
    XmodemTransfer xmodem_;
    HelpScreen help_;
    CommandDispatcher commands_;
};

}  // namespace kestrel
