#pragma once
// The program: every subsystem wired in dependency order around the one
// TerminalState, start-up, the terminal loop and shutdown.

#include "backscroll/backscroll_buffer.h"
#include "backscroll/backscroll_viewer.h"
#include "capture/capture_commands.h"
#include "capture/session_capture.h"
#include "commands/auto_dialer.h"
#include "commands/command_dispatcher.h"
#include "commands/command_line.h"
#include "commands/help_screen.h"
#include "core/clock.h"
#include "core/terminal_state.h"
#include "directory/board_dialing.h"
#include "directory/directory_screen.h"
#include "directory/memory_store.h"
#include "display/character_sets.h"
#include "display/direct_video.h"
#include "display/petscii_display.h"
#include "display/screen.h"
#include "display/terminal_screen.h"
#include "keyboard/key_translator.h"
#include "platform/platform.h"
#include "platform/store.h"
#include "program/start_settings.h"
#include "serial/port_operations.h"
#include "serial/uart_driver.h"
#include "transfer/transfer_folders.h"
#include "transfer_menu/batch_transfer.h"
#include "xmodem/xmodem_transfer.h"
#include "zmodem/zmodem_start_detector.h"

namespace kestrel {

// The exit status when the modem port cannot be opened at start-up.
constexpr int kModemErrorStatus = 1;

class Program {
  public:
    // Without a store the directory lasts for the run only.
    explicit Program(Platform& platform);
    Program(Platform& platform, HostStore& store);
    // The same; a null store keeps the directory for the run only.
    Program(Platform& platform, HostStore* store);

    // What start-up takes before the command line (set before run()).
    void setStartSettings(StartSettings settings) { start_ = std::move(settings); }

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
    BatchTransfer& batch() { return batch_; }
    HelpScreen& help() { return help_; }
    DirectoryScreen& directory() { return directory_; }
    BoardDialing& boardDialing() { return boardDialing_; }
    TransferFolders& folders() { return folders_; }
    SessionCapture& capture() { return capture_; }
    CommandDispatcher& commands() { return commands_; }

  private:
    void showModemError();
    // The start-up banner, typed so that it reads in the set chosen.
    void typeBanner(const Text& text);
    void applyStartSettings();
    void dialAtStart();

    Platform& platform_;
    MemoryStore ownStore_;
    HostStore& store_;
    StartSettings start_;
    TransferFolders folders_;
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
    BatchTransfer batch_;
    ZmodemStartDetector zmodemStart_;
    HelpScreen help_;
    DirectoryScreen directory_;
    BoardDialing boardDialing_;
    SessionCapture capture_;
    CaptureCommands captureCommands_;
    CommandDispatcher commands_;
};

}  // namespace kestrel
