#pragma once
// The pop-up help behind Alt-Z: three pages drawn over the terminal (the
// local commands, the Commodore 64 keyboard emulation, other information),
// always in the lower/upper-case set, with the terminal screen and its state
// saved before and restored after.

#include <array>
#include <string_view>

#include "core/clock.h"
#include "core/terminal_state.h"
#include "display/character_sets.h"
#include "display/direct_video.h"
#include "display/screen.h"

namespace kestrel {

struct HelpEntry {
    std::string_view keyName;
    std::string_view description;
};

// The command list of page 1, ended by the key name ".". Every key name,
// its dash leader and its description together take 34 columns.
inline constexpr std::array<HelpEntry, 17> helpEntries{{
    {"Shift-Tab", "Switch character sets"},
    {"Alt-E", "Toggle half/full duplex"},
    {"Alt-D", "Automatic dialer"},
    {"Alt-H", "Hang up"},
    {"Alt-O", "Change COM port"},
    {"Alt-P", "Select N81 or E71"},
    {"Alt-B", "Change Baud rate"},
    {"Alt-Z", "This help screen"},
    {"Alt-J", "DOS shell to PC"},
    {"Alt-X", "Exit Kestrel Term"},
    {"Alt-C", "Clear/Reset screen"},
    {"Alt-A", "Change background color"},
    {"Alt-S", "Change border color"},
    {"Alt-R", "Read backscroll buffer"},
    {"PageDn", "Xmodem Download"},
    {"PageUp", "Xmodem Upload"},
    {".", ""},
}};

class HelpScreen {
  public:
    static constexpr int kEntryWidth = 34;

    HelpScreen(TerminalState& state, Screen& screen, DirectVideo& directVideo,
               CharacterSets& characterSets, Clock& clock);

    // Runs the pages until the user leaves them; the screen, cursor, colours,
    // border and character set are as before on return.
    void showHelp();

    // The column of a title of `length` characters centred on column 21:
    // 21 - length / 2, a half going to the even neighbour.
    static int titleColumn(int length);

  private:
    enum class PageKey { Exit, More };

    void clearToBlack();
    void drawCommandPage();
    void drawKeyboardPage();
    void drawInformationPage();
    // Waits until Esc, Return or space; every other key is ignored.
    PageKey waitPageKey();
    // printAt with a foreground escape in front.
    void print(int row, int col, int fg, const Text& text);

    TerminalState& state_;
    Screen& screen_;
    DirectVideo& directVideo_;
    CharacterSets& characterSets_;
    Clock& clock_;
};

}  // namespace kestrel
