#include "commands/help_screen.h"

#include "display/c64_colours.h"
#include "platform/pc_keys.h"

namespace kestrel {

namespace {

constexpr char kSpace = ' ';

// Colours of the pages.
constexpr int kTitle = c64::kLightRed;
constexpr int kKeyName = c64::kWhite;
constexpr int kLeader = c64::kDarkGrey;
constexpr int kBody = c64::kLightGrey;
constexpr int kTry = c64::kYellow;
constexpr int kFooter = c64::kLightGreen;

constexpr int kFirstEntryRow = 4;
constexpr int kEntryColumn = 4;
constexpr int kFooterRow = 25;

// Exactly 40 characters, so from column 1 it fills the whole row.
const Text kMoreFooter = "*** Esc to exit Help, Space for More ***";

}  // namespace

HelpScreen::HelpScreen(TerminalState& state, Screen& screen, DirectVideo& directVideo,
                       CharacterSets& characterSets, Clock& clock)
    : state_(state),
      screen_(screen),
      directVideo_(directVideo),
      characterSets_(characterSets),
      clock_(clock) {}

int HelpScreen::titleColumn(int length) {
    // 21 - length / 2 = (42 - length) / 2; an odd numerator is a half.
    const int twice = 42 - length;
    // Integer division drops the half, so an odd column is raised to the even one above. Length 21
    // gives 21 / 2 = 10, which stays; length 19 gives 23 / 2 = 11, which becomes 12.
    int column = twice / 2;
    if (twice % 2 != 0 && column % 2 != 0) ++column;
    return column;
}

void HelpScreen::showHelp() {
    screen_.drawCursor(CursorDraw::Hide);
    screen_.saveScreen(true);
    clearToBlack();
    screen_.setBorder(c64::kBlack);
    // Drawn in the lower/upper-case set so the mixed-case texts show as
    // written; the charset field keeps the terminal's own set.
    characterSets_.selectCharacterSet(Charset::Lower);

    drawCommandPage();
    if (waitPageKey() == PageKey::More) {
        clearToBlack();
        drawKeyboardPage();
        if (waitPageKey() == PageKey::More) {
            clearToBlack();
            drawInformationPage();
            waitPageKey();
        }
    }

    clearToBlack();
    characterSets_.selectCharacterSet(state_.charset);
    screen_.restoreScreen(true);
}

void HelpScreen::clearToBlack() {
    screen_.clearWindow(1, 1, 25, 40, c64::kBlack, c64::kBlack);
}

void HelpScreen::print(int row, int col, int fg, const Text& text) {
    directVideo_.printAt(row, col, directVideo_.fgEscape(fg) + text);
}

void HelpScreen::drawCommandPage() {
    const Text title = Text(kDisplayName) + " Pop-Up Help screen";
    // Measured before the colour escapes are added, so that only visible characters count for the
    // centring.
    const int length = static_cast<int>(title.size());
    print(1, titleColumn(length), kTitle, directVideo_.bgEscape(c64::kBlack) + title);
    print(2, 1, kTitle,
          directVideo_.bgEscape(c64::kBlack) + "These keys act here; the BBS sees none.");

    int row = kFirstEntryRow;
    // The 16 entries before the "." fill rows 4 to 19.
    for (const HelpEntry& entry : helpEntries) {
        if (entry.keyName == ".") break;
        // The dashes pad each entry to kEntryWidth: "Shift-Tab" (9) and "Switch character sets"
        // (21) leave 4. The subtraction is unsigned, so a name and description longer than 34
        // together would wrap to a huge count; keep new entries within that width.
        const auto dashes = kEntryWidth - entry.keyName.size() - entry.description.size();
        directVideo_.printAt(row, kEntryColumn,
                             directVideo_.fgEscape(kKeyName) + Text(entry.keyName) +
                                 directVideo_.fgEscape(kLeader) + Text(dashes, '-') +
                                 directVideo_.fgEscape(kBody) + Text(entry.description));
        ++row;
    }
    print(kFooterRow, 1, kFooter, kMoreFooter);
}

void HelpScreen::drawKeyboardPage() {
    // Key names in white, a dark grey leader, then body colour for the rest.
    const auto heading = [this](int row, const char* keys, int dashes, const char* rest = "") {
        directVideo_.printAt(row, 3,
                             directVideo_.fgEscape(kKeyName) + keys +
                                 directVideo_.fgEscape(kLeader) + Text(dashes, '-') +
                                 directVideo_.fgEscape(kBody) + rest);
    };
    print(1, 9, kTitle, "C= 64 Keyboard emulation");
    heading(3, "Shift", 1, "Functionally similiar to the");
    directVideo_.printAt(4, 3, "      COMMODORE 64's Shift key.");
    heading(5, "Tab", 3, "This key emulates the C= key.");
    directVideo_.printAt(6, 3, "      Hit Tab once then hit any key");
    directVideo_.printAt(7, 3, "      on your keyboard, to display");
    directVideo_.printAt(8, 3, "      graphic characters.");
    heading(9, "Ctrl-F1 to Ctrl-F10", 15);
    directVideo_.printAt(10, 3, "      Replaces the Ctrl-Number key");
    directVideo_.printAt(11, 3, "      combinations for producing");
    directVideo_.printAt(12, 3, "      colors and reverse on/off.");
    heading(13, "Alt-F1 to Alt-F8", 18);
    directVideo_.printAt(14, 3, "      Replaces C=-Number key");
    directVideo_.printAt(15, 3, "      combination for colors.");
    heading(16, "Ctrl-B then a Color Code", 10);
    directVideo_.printAt(17, 3, "      Transmits a background color.");
    print(21, 3, kTry, "TRY experimenting with the keyboard");
    directVideo_.printAt(22, 3, "to get familiar with the emulation");
    directVideo_.printAt(23, 3, "the COMMODORE 64 keyboard...");
    print(kFooterRow, 1, kFooter, kMoreFooter);
}

void HelpScreen::drawInformationPage() {
    print(2, 12, kTitle, "Other Information");
    print(5, 4, kBody, "For a list of DOS command-line");
    directVideo_.printAt(6, 4, Text("options, type '") + kShortName + " ?' in DOS.");
    directVideo_.printAt(8, 4, Text("Refer to ") + kShortName + ".DOC textfile");
    directVideo_.printAt(9, 4, "for more information about C= 64");
    directVideo_.printAt(10, 4, "keyboard emulation, as well as");
    directVideo_.printAt(11, 4, "other info!");
    // These 30 characters start at column 6, which leaves five columns free on either side.
    print(kFooterRow, 6, kFooter, "*** Esc/Space to exit Help ***");
}

HelpScreen::PageKey HelpScreen::waitPageKey() {
    for (;;) {
        const Text key = clock_.waitKey();
        // Skips key texts that are not a single character, so key[0] below is the whole key.
        if (key.size() != 1) continue;
        if (key[0] == keychar::kEsc) return PageKey::Exit;
        if (key[0] == keychar::kReturn || key[0] == kSpace) return PageKey::More;
    }
}

}  // namespace kestrel
