#pragma once
// The local commands on extended keys (Alt combinations, Shift-Tab, PgUp and
// PgDn, Alt-T). The terminal loop hands every key text to dispatchCommand; a command
// runs to completion before it returns.

#include <cstdint>
#include <optional>

#include "backscroll/backscroll_viewer.h"
#include "capture/capture_commands.h"
#include "commands/auto_dialer.h"
#include "commands/help_screen.h"
#include "core/clock.h"
#include "core/terminal_state.h"
#include "directory/board_dialing.h"
#include "display/character_sets.h"
#include "display/direct_video.h"
#include "display/petscii_display.h"
#include "display/screen.h"
#include "display/terminal_screen.h"
#include "platform/pc_keys.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "serial/port_operations.h"
#include "serial/uart_driver.h"
#include "transfer_menu/batch_transfer.h"
#include "xmodem/xmodem_transfer.h"

namespace kestrel {

// The settings the user chose with the commands during the run (what a
// board or the remote side set is not among them): kept for the next run.
struct UserChoices {
    std::optional<int16_t> comPort;
    std::optional<Speed> speed;
    std::optional<Framing> framing;
    std::optional<Charset> charset;
    std::optional<int16_t> halfDuplex;
};

// What the dispatcher made of a key.
enum class Dispatched {
    PassOn,    // no command: the key is left for the key translation
    Consumed,  // a command ran; the key is emptied
    Exit,      // the user confirmed the exit; the key is emptied
};

class CommandDispatcher {
  public:
    CommandDispatcher(TerminalState& state, Platform& platform, Clock& clock,
                      DirectVideo& directVideo, Screen& screen, PetsciiDisplay& display,
                      CharacterSets& characterSets, TerminalScreen& terminalScreen,
                      UartDriver& uart, PortOperations& port, BackscrollViewer& backscrollViewer,
                      AutoDialer& dialer, HelpScreen& help, XmodemTransfer& xmodem,
                      BoardDialing& boardDialing, CaptureCommands& capture, BatchTransfer& batch);

    // Leaves a key that is no command unchanged; empties the key of a command
    // carried out, the confirmed exit included.
    Dispatched dispatchCommand(Text& key);

    const UserChoices& choices() const { return choices_; }

  private:
    // Runs the command of `scanCode`, if it has one.
    Dispatched runCommand(uint8_t scanCode);

    void switchCharacterSet();
    void clearAndReset();
    void nextBackground();
    void nextBorder();
    void toggleDuplex();
    void changePort();
    void changeSpeed();
    void changeFraming();
    void hangUp();
    void shellToDos();
    // Alt-X: true when the user answered yes.
    bool confirmExit();
    // Hides the cursor and saves the screen around one full-screen command.
    template <typename Command>
    void overlay(Command command);
    // A box of the prompt colours (black on light grey) standing until the
    // answer key, which is returned once the screen is restored.
    Text askKey(const Text& question);
    void confirm(const Text& text);

    TerminalState& state_;
    Platform& platform_;
    Clock& clock_;
    DirectVideo& directVideo_;
    Screen& screen_;
    PetsciiDisplay& display_;
    CharacterSets& characterSets_;
    TerminalScreen& terminalScreen_;
    UartDriver& uart_;
    PortOperations& port_;
    BackscrollViewer& backscrollViewer_;
    AutoDialer& dialer_;
    HelpScreen& help_;
    XmodemTransfer& xmodem_;
    BoardDialing& boardDialing_;
    UserChoices choices_;
    CaptureCommands& capture_;
    BatchTransfer& batch_;
};

}  // namespace kestrel
