// The pop-up help (Alt-Z): the three pages as the screen shows them, the
// keys that turn and close them, and the terminal coming back as it was.

#include <optional>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "support/screen_text.h"

namespace kestrel::test {
namespace {

using namespace keys;

// Shared by the tests here: helpers that read the adapter's text memory as characters of set 1 and
// so do not depend on the terminal's own set. page() tells the pages apart by their titles alone,
// so a page with a wrong body still counts as standing; the bodies are compared in full only in
// the first test.
class Help : public CommandFixture {
  protected:
    // The help is drawn in the lower/upper-case set whatever the terminal's.
    std::string helpText() { return screenText(adapter().text.data(), 1); }

    // Which page stands: 1-3, or 0 for the terminal.
    int page() {
        // Two rows are read because page 3 leaves row 1 blank and has its title on row 2, while
        // pages 1 and 2 have theirs on row 1.
        const std::string top = screenText(adapter().text.data(), 1, 1, 2);
        if (top.find("Pop-Up Help screen") != std::string::npos) return 1;
        if (top.find("C= 64 Keyboard emulation") != std::string::npos) return 2;
        if (top.find("Other Information") != std::string::npos) return 3;
        return 0;
    }
};

// The three page texts are compared with the whole screen, so blank lines count: here the key list
// fills rows 4 to 19, rows 20 to 24 are empty and the footer is on row 25. The colour checks below
// address cells by these same rows.
const std::string kPage1 = block(R"(
     Kestrel Term Pop-Up Help screen
These keys act here; the BBS sees none.

   Shift-Tab----Switch character sets
   Alt-E------Toggle half/full duplex
   Alt-D-------------Automatic dialer
   Alt-H----------------------Hang up
   Alt-O--------------Change COM port
   Alt-P------------Select N81 or E71
   Alt-B-------------Change Baud rate
   Alt-Z-------------This help screen
   Alt-J--------------DOS shell to PC
   Alt-X------------Exit Kestrel Term
   Alt-C-----------Clear/Reset screen
   Alt-A------Change background color
   Alt-S----------Change border color
   Alt-R-------Read backscroll buffer
   PageDn-------------Xmodem Download
   PageUp---------------Xmodem Upload





*** Esc to exit Help, Space for More ***
)");

// The body starts on row 3 here, not on row 4 as on page 1. A line added or removed also moves the
// cells that the colour table names, such as the TRY lines at rows 21 to 23.
const std::string kPage2 = block(R"(
        C= 64 Keyboard emulation

  Shift-Functionally similiar to the
        COMMODORE 64's Shift key.
  Tab---This key emulates the C= key.
        Hit Tab once then hit any key
        on your keyboard, to display
        graphic characters.
  Ctrl-F1 to Ctrl-F10---------------
        Replaces the Ctrl-Number key
        combinations for producing
        colors and reverse on/off.
  Alt-F1 to Alt-F8------------------
        Replaces C=-Number key
        combination for colors.
  Ctrl-B then a Color Code----------
        Transmits a background color.



  TRY experimenting with the keyboard
  to get familiar with the emulation
  the COMMODORE 64 keyboard...

*** Esc to exit Help, Space for More ***
)");

// The empty first line belongs to the page: it puts the title on row 2, where page() and the
// colour check at row 2, column 12 look for it.
const std::string kPage3 = block(R"(

           Other Information


   For a list of DOS command-line
   options, type 'KESTREL ?' in DOS.

   Refer to KESTREL.DOC textfile
   for more information about C= 64
   keyboard emulation, as well as
   other info!













     *** Esc/Space to exit Help ***
)");

// A cell's colours as (row, column, attribute).
struct Colour {
    // Row and column count from 1, as attrAt() takes them.
    int row;
    int col;
    int attr;
};

// dispatch() does not return until the help closes, so the pages can only be looked at from
// timeline actions. These store what they see, and the comparing is done afterwards.
TEST_F(Help, ThreePagesWithTheirTextsAndColours) {
    struct Page {
        const std::string* text;
        std::vector<Colour> colours;
    };
    // The cells sit where one colour gives way to another. In row 4 of page 1 "Shift-Tab" fills
    // columns 4 to 12, the dashes start at 13 and "Switch" at 17, so a boundary that slips to the
    // right by one column shows up.
    const std::vector<Page> pages{
        {&kPage1,
         {{1, 6, 0x0A},   // title, light red
          {2, 1, 0x0A},   // the notice in the title colours
          {4, 4, 0x01},   // key name, white
          {4, 13, 0x0B},  // dash leader, dark grey
          {4, 17, 0x0F},  // description, light grey
          {19, 4, 0x01},
          {19, 37, 0x0F},
          {25, 1, 0x0D},  // footer, light green
          {25, 40, 0x0D}}},
        {&kPage2,
         {{1, 9, 0x0A},
          {3, 3, 0x01},
          {3, 8, 0x0B},
          {3, 9, 0x0F},
          {4, 9, 0x0F},  // no escape: the colour of the line before
          {9, 22, 0x0B},
          {10, 9, 0x0F},
          {16, 3, 0x01},
          {17, 9, 0x0F},
          {21, 3, 0x07},  // the TRY lines, yellow
          {23, 3, 0x07},
          {25, 1, 0x0D}}},
        {&kPage3, {{2, 12, 0x0A}, {5, 4, 0x0F}, {11, 4, 0x0F}, {25, 6, 0x0D}}},
    };
    // The actions hold references to these, so they have to outlive the wait inside dispatch().
    std::vector<std::string> seen;
    std::vector<std::vector<int>> seenColours;
    std::vector<bool> setOne;
    std::vector<int> border;
    Timeline timeline(tm_);
    for (int i = 0; i < 3; ++i) {
        // Looks fall at 5, 15 and 25 centiseconds and spaces at 10, 20 and 30, so each page is
        // seen midway between two keys. The index is captured by value because the loop is over
        // before the first action runs.
        timeline.at(5 + 10 * i, [&, i] {
            seen.push_back(helpText());
            std::vector<int> attrs;
            for (const Colour& c : pages[i].colours) attrs.push_back(attrAt(c.row, c.col));
            seenColours.push_back(attrs);
            setOne.push_back(fontIs(1));
            border.push_back(adapter().overscan);
        });
        timeline.pressAt(10 + 10 * i, " ");
    }
    // The third space closes page 3 and lets this return; the empty result means that nothing of
    // the Alt-Z key text was left over.
    EXPECT_EQ(dispatch(kAltZ), "");

    // Stops here when a look did not run, since the loop below indexes all three entries.
    ASSERT_EQ(seen.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_EQ(seen[i], *pages[i].text);
        for (std::size_t k = 0; k < pages[i].colours.size(); ++k) {
            const Colour& c = pages[i].colours[k];
            EXPECT_EQ(seenColours[i][k], c.attr) << c.row << "," << c.col;
        }
        EXPECT_TRUE(setOne[i]);
        // The border is 0 while a page stands.
        EXPECT_EQ(border[i], 0);
    }
}

// Keys pressed one by one; before each, which page stands.
struct KeysCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits, which GoogleTest requires.
    const char* name;
    std::vector<Text> keys;
    // One entry for each key, in the same order; the page that follows the last key is not listed,
    // as that key is expected to close the help.
    std::vector<int> pagesBeforeEachKey;
};

class HelpKeys : public Help, public ::testing::WithParamInterface<KeysCase> {};

// Key n, counted from 0, is pressed at 10 + 10n centiseconds, with the look at the page 5 earlier.
// If the help closed too soon, the wait that runs the later looks would end with it and the list
// of pages would come out short.
TEST_P(HelpKeys, TurnAndCloseThePages) {
    const KeysCase& c = GetParam();
    const ScreenCells before = cells();
    std::vector<int> pages;
    bool openAfterLastKey = false;
    {
        Timeline timeline(tm_);
        int at = 10;
        for (const Text& key : c.keys) {
            timeline.at(at - 5, [&] { pages.push_back(page()); });
            timeline.pressAt(at, key);
            at += 10;
        }
        // Still up after the last key: leave it so the test can go on.
        timeline.at(at + 50, [&] {
            openAfterLastKey = true;
            for (int i = 0; i < 3; ++i) tm_.pressKey(kEsc);
        });
        EXPECT_EQ(dispatch(kAltZ), "");
    }
    EXPECT_EQ(pages, c.pagesBeforeEachKey);
    EXPECT_FALSE(openAfterLastKey);
    EXPECT_EQ(tm_.keysWaiting(), 0u);
    EXPECT_EQ(cells(), before);
}

// In OtherKeysLeaveThePage the letter, F1 and Alt-Z find page 1 and leave it, Return finds page 1
// and turns it, and Esc finds page 2 and closes the help: 1, 1, 1, 1, 2.
INSTANTIATE_TEST_SUITE_P(
    Sequences, HelpKeys,
    ::testing::Values(
        KeysCase{"EscOnPageOne", {kEsc}, {1}},
        KeysCase{
            "OtherKeysLeaveThePage", {Text("a"), kF1, kAltZ, Text("\r"), kEsc}, {1, 1, 1, 1, 2}},
        KeysCase{"ReturnAndSpaceAdvance", {Text("\r"), Text(" "), kEsc}, {1, 2, 3}},
        KeysCase{"EscOnPageTwo", {Text(" "), Text("q"), kEsc}, {1, 2, 2}},
        KeysCase{"SpaceClosesPageThree", {Text(" "), Text(" "), kEnd, Text(" ")}, {1, 2, 3, 3}},
        KeysCase{"ReturnClosesPageThree", {Text(" "), Text("\r"), Text("\r")}, {1, 2, 3}}),
    [](const ::testing::TestParamInfo<KeysCase>& tested) {
        return std::string(tested.param.name);
    });

// Every setting is moved away from its start-up value first, so that a help that restored defaults
// instead of the state it found would fail.
TEST_F(Help, ClosingBringsBackTheUpperCaseSetColoursBorderAndCursor) {
    dispatch(kShiftTab);                          // the upper-case/graphics set
    for (int i = 0; i < 6; ++i) dispatch(kAltA);  // blue background
    // The colour number wraps at 16: 14 + 7 = 21, and 21 - 16 = 5.
    for (int i = 0; i < 7; ++i) dispatch(kAltS);  // border 14 + 7 = 5 (green)
    for (const int code : {28, int{'O'}, int{'K'}})
        program_.display().displayCode(code);  // red text
    // Taken before the block cursor is drawn, so a cursor still showing at the end would make the
    // cells differ.
    const ScreenCells before = cells();
    const int row = tm_.platform().console.cursorRow();
    const int col = tm_.platform().console.cursorCol();
    program_.screen().drawCursor(CursorDraw::Show);

    // None of these starting values meets the checks below, so a look that never ran cannot pass
    // for a good one.
    bool setOneDuring = false;
    int borderDuring = -1;
    std::optional<Charset> charsetDuring;
    {
        Timeline timeline(tm_);
        timeline.at(5, [&] {
            setOneDuring = fontIs(1);
            borderDuring = adapter().overscan;
            charsetDuring = state().charset;
        });
        timeline.pressAt(10, kEsc);
        EXPECT_EQ(dispatch(kAltZ), "");
    }
    EXPECT_TRUE(setOneDuring);
    EXPECT_EQ(borderDuring, 0);
    EXPECT_EQ(charsetDuring, Charset::Upper);  // the help never touches the field

    EXPECT_EQ(state().charset, Charset::Upper);
    // Checked apart from the charset field: the help loads another font without changing that
    // field, so the field alone would not show that the font came back.
    EXPECT_TRUE(fontIs(0));
    EXPECT_EQ(program_.screen().border(), 5);
    EXPECT_EQ(adapter().overscan, 5);
    EXPECT_EQ(program_.display().pen().background, 6);
    EXPECT_EQ(program_.display().pen().foreground, 2);
    EXPECT_EQ(cells(), before);  // the block cursor was hidden first
    EXPECT_FALSE(program_.screen().blockCursor().shown);
    // Zero is the mark of a command that hurries the blink, as described at markBlinkClock() in
    // the fixture.
    EXPECT_EQ(program_.screen().blockCursor().lastTurn, 0);
    EXPECT_EQ(tm_.platform().console.cursorRow(), row);
    EXPECT_EQ(tm_.platform().console.cursorCol(), col);
}

}  // namespace
}  // namespace kestrel::test
