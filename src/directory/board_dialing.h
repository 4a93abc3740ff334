#pragma once
// Dialling a board of the directory: Alt-L opens the list, and so do Down
// and Tab at the dialer's "Number to dial:". The board picked sets the
// terminal up before the dial: its speed and framing at once, its
// character set for when the screen comes back; what the board leaves
// unset takes the values the terminal started with. The dialer then dials
// its whole address.

#include <optional>

#include "commands/auto_dialer.h"
#include "core/terminal_state.h"
#include "directory/directory_screen.h"
#include "platform/store.h"
#include "serial/port_operations.h"

namespace kestrel {

class BoardDialing : public DialPicker {
  public:
    BoardDialing(TerminalState& state, PortOperations& port, DirectoryScreen& directory,
                 AutoDialer& dialer);

    // The values boards without their own settings get: the terminal's as
    // they are now (called once start-up is done).
    void rememberStartValues();

    // Alt-L: the list, then the call to the board picked. Called with the
    // screen saved with its state, which the caller restores.
    void runDirectory();
    // The list from the dialer's entry: sets the line up for the board
    // picked and gives its dial string.
    std::optional<Text> pickDestination() override;
    // Sets the terminal up for `board` and dials it (--dial at start).
    void dialBoard(const BbsEntry& board);

  private:
    // The speed and framing now, the character set for the restore.
    Text prepare(const BbsEntry& board);

    TerminalState& state_;
    PortOperations& port_;
    DirectoryScreen& directory_;
    AutoDialer& dialer_;
    Speed startSpeed_;
    Framing startFraming_ = Framing::EightNoneOne;
    Charset startCharset_ = Charset::Lower;
};

}  // namespace kestrel
