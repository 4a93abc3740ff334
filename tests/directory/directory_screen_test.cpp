// The BBS directory on the test machine: the list, the form, the search and
// the dial, with text screenshots taken on the virtual clock while the
// screen waits for keys.

#include "directory/directory_screen.h"

#include <gtest/gtest.h>

#include <memory>

#include "command_fixture.h"
#include "platform/line_words.h"
#include "support/boards.h"
#include "support/screen_text.h"

namespace kestrel::test {
namespace {

const Text kIns = extendedKey(scan::kIns);
const Text kDel = extendedKey(scan::kDel);
const Text kF2 = extendedKey(scan::kF2);
const Text kF5 = extendedKey(scan::kF5);
const Text kDown = extendedKey(scan::kDown);
const Text kLeft = extendedKey(scan::kLeft);
const Text kHome = extendedKey(scan::kHome);
const Text kEnd = extendedKey(scan::kEnd);
Text kPgDn() {
    return extendedKey(scan::kPgDn);
}
Text kPgUp() {
    return extendedKey(scan::kPgUp);
}
Text kUp() {
    return extendedKey(scan::kUp);
}
const Text kReturn = "\r";
const Text kBackspace = "\b";

// The hour is fixed and the other time fields keep their defaults, so two calls of day() with the
// same date compare equal. The dialling test relies on this when it checks a stored call time
// against the clock set in the fixture.
CallTime day(int16_t year, int16_t month, int16_t d) {
    CallTime t;
    t.year = year;
    t.month = month;
    t.day = d;
    t.hour = 21;
    return t;
}

BbsEntry called(BbsEntry b, CallTime when) {
    b.lastCalled = when;
    return b;
}

// Rows first..last (1-25) of a text screenshot, each with its line end.
std::string rows(const std::string& shot, int first, int last) {
    // Rows that the screenshot lacks add nothing, so the result can be shorter than asked for.
    // With "A\nB\nC" and rows 2 to 3, row 1 is skipped, "B\n" is added, and the last row is taken
    // to the end of the text although it has no line end: "B\nC".
    std::string out;
    int row = 1;
    std::size_t start = 0;
    while (start < shot.size() && row <= last) {
        const std::size_t end = shot.find('\n', start);
        const std::size_t stop = end == std::string::npos ? shot.size() : end + 1;
        if (row >= first) out += shot.substr(start, stop - start);
        start = stop;
        ++row;
    }
    return out;
}

std::vector<Text> names(const std::vector<BbsEntry>& boards) {
    std::vector<Text> out;
    for (const BbsEntry& b : boards) out.push_back(b.name);
    return out;
}

class DirectoryTest : public CommandFixture {
  protected:
    explicit DirectoryTest(std::vector<BbsEntry> boards = {})
        : CommandFixture({}, std::move(boards)) {
        // The store's clock is pinned so that the call time a dial leaves on a board can be
        // compared exactly.
        store_.setNow(day(2026, 12, 24));
    }

    // One step of a run: a key, a text typed key by key, or a look at the
    // screen (its text, and its reverse cells) into `shot`.
    struct Step {
        // play() looks at the fields in a fixed order: `shot`, then `reversed`, then `typed`. A
        // step with none of these is a single key press, which is why {kIns} alone is a complete
        // step.
        Text key;
        std::string* shot = nullptr;
        bool typed = false;
        std::string* reversed = nullptr;
    };
    // The step holds just the address of `into`, and it is filled while the command runs, so the
    // string must outlive the call of play().
    static Step look(std::string& into) { return Step{{}, &into}; }
    static Step lookReverse(std::string& into) { return Step{{}, nullptr, false, &into}; }
    // The whole text takes one 10 cs slot, however long it is.
    static Step typed(const Text& text) { return Step{text, nullptr, true}; }

    // Plays the steps 10 cs apart from the moment `command` starts; every
    // step must have run by the time the command returns.
    void play(const std::vector<Step>& steps, const Text& command = keys::kAltL) {
        // All steps are scheduled before dispatch() is called, because dispatch() returns only
        // when the command has ended. The keys and looks happen while it runs, so a list of steps
        // has to finish with one that ends the command: Esc at the list, or a Return that dials.
        Timeline timeline(tm_);
        int at = 10;
        for (const Step& step : steps) {
            if (step.shot != nullptr) {
                // The pointer is copied now but the screen is read when the moment comes, so the
                // text shows what the earlier steps have done. With steps at 10, 20 and 30 cs, a
                // look in third place sees the effect of the first two.
                timeline.at(at, [this, shot = step.shot] { *shot = text(); });
            } else if (step.reversed != nullptr) {
                timeline.at(at, [this, shot = step.reversed] {
                    *shot = reverseText(adapter().text.data());
                });
            } else if (step.typed) {
                timeline.at(at, [this, keys = step.key] { tm_.type(keys); });
            } else {
                timeline.pressAt(at, step.key);
            }
            at += 10;
        }
        EXPECT_EQ(dispatch(command), "");
        EXPECT_TRUE(timeline.allDone()) << "the command ended before its keys";
    }

    // The row (1-25) of the first reversed cell of a reverse screenshot.
    static int reversedRow(const std::string& reverse) {
        // An 'R' marks a reversed cell. The result is 0 when no row has one, which can't be
        // mistaken for a screen row.
        for (int row = 1; row <= 25; ++row) {
            if (rows(reverse, row, row).find('R') != std::string::npos) return row;
        }
        return 0;
    }
};

TEST_F(DirectoryTest, AddingABoardListsItAndStoresItAtOnce) {
    std::string form, list;
    // Each Down moves to the next field of the form, and Space or Left changes the field it is on.
    // The look before Return sees the finished form over a list that is still empty; the look
    // after it sees the board listed.
    play({{kIns},
          typed("Amiga Land"),
          {kDown},
          typed("bbs.example.org:6400"),
          {kDown},
          {" "},
          {" "},  // telnet
          {kDown},
          {kLeft},  // from full speed, where a network address starts, to 115200
          {kDown},
          {" "},  // 8N1
          {kDown},
          {" "},  // upper
          look(form),
          {kReturn},
          look(list),
          {keys::kEsc}});
    EXPECT_EQ(form, block(R"(
 BBS DIRECTORY                 0 BOARDS
 NAME                          LAST CALL
 NO BOARDS YET: INS ADDS ONE.




              ADD A BOARD

 NAME:    AMIGA LAND
 ADDRESS: BBS.EXAMPLE.ORG:6400
 LINE:    TELNET
 SPEED:   115200
 FRAMING: 8N1
 CHARSET: UPPER


 UP/DOWN: FIELD    SPACE: CHANGE
 RETURN: KEEP      ESC: LEAVE




 RET DIAL  INS ADD  F2 EDIT  DEL DELETE
 F5 SORT   ESC LEAVE   FIND:
)"));
    EXPECT_EQ(list, block(R"(
 BBS DIRECTORY                  1 BOARD
 NAME                          LAST CALL
 AMIGA LAND


















 ADDRESS BBS.EXAMPLE.ORG:6400
 TELNET, 115200 BIT/S, 8N1, UPPER
 RET DIAL  INS ADD  F2 EDIT  DEL DELETE
 F5 SORT   ESC LEAVE   FIND:
)"));
    ASSERT_EQ(store_.boards().size(), 1u);
    // The screen shows capitals, but the store must hold the name and address in the case they
    // were typed. The whole entry is compared, so a field that the form should not have set would
    // fail here too.
    BbsEntry expected = board("Amiga Land", "bbs.example.org:6400");
    expected.transport = Transport::Telnet;
    expected.speed = Speed::of(115200);
    expected.framing = Framing::EightNoneOne;
    expected.charset = Charset::Upper;
    EXPECT_EQ(store_.boards()[0], expected);
    // One save for the finished board: moving between fields and stepping their values must not
    // write anything.
    EXPECT_EQ(store_.saves(), 1);
}

TEST_F(DirectoryTest, ANewBoardsSpeedFollowsItsAddressUntilTheUserStepsIt) {
    std::string network, phone, stepped;
    // The third run of keys checks that a stepped speed stays put. Two Downs lead from the address
    // to the speed, Space turns it from "as started" into 300, and two Ups lead back. The address
    // then becomes "555-0100:23x", and the speed must still read 300.
    play({{kIns},        typed("Net"),
          {kDown},       typed("bbs.example.org"),
          look(network), {kReturn},
          {kIns},        typed("Phone"),
          {kDown},       typed("555-0100"),
          look(phone),   {kDown},
          {kDown},       {" "},  // stepped: 300, and no longer following
          {kUp()},       {kUp()},
          typed(":23x"), look(stepped),
          {kReturn},     {keys::kEsc}});
    EXPECT_EQ(rows(network, 13, 13), " SPEED:   FULL SPEED\n");
    EXPECT_EQ(rows(phone, 13, 13), " SPEED:   AS STARTED\n");
    EXPECT_EQ(rows(stepped, 13, 13), " SPEED:   300\n");
    ASSERT_EQ(store_.boards().size(), 2u);
    EXPECT_EQ(store_.boards()[0].speed, Speed::full());
    EXPECT_EQ(store_.boards()[1].speed, Speed::of(300));
}

TEST_F(DirectoryTest, TheFormKeepsNoBoardWithoutAnAddressAndEscLeavesItUnchanged) {
    std::string refused;
    // Return with no address leaves the form open with its message, so two Escs are needed: the
    // first leaves the form, the second the list.
    play({{kIns}, typed("No Address"), {kReturn}, look(refused), {keys::kEsc}, {keys::kEsc}});
    EXPECT_EQ(rows(refused, 17, 17), " THE BOARD HAS NO ADDRESS\n");
    EXPECT_TRUE(store_.boards().empty());
    EXPECT_EQ(store_.saves(), 0);
}

// Blanks around what was typed are no part of a name or an address: a name
// of blanks is no name, and " Zed " is listed, sorted and found as "Zed".
TEST_F(DirectoryTest, TheFormTakesNoBlanksAroundTheNameAndTheAddress) {
    std::string refused;
    // After the refusal the form is still open on the address, so Up reaches the name. "Zed  " is
    // typed behind the three blanks, and a blank is added after the address, so the stored values
    // show that both ends of the name and the end of the address are trimmed.
    play({{kIns},
          typed("   "),
          {kDown},
          typed("x.example:23"),
          {kReturn},
          look(refused),
          {kUp()},
          typed("Zed  "),
          {kDown},
          typed(" "),
          {kReturn},
          {keys::kEsc}});
    EXPECT_EQ(rows(refused, 17, 17), " THE BOARD HAS NO NAME\n");
    ASSERT_EQ(store_.boards().size(), 1u);
    EXPECT_EQ(store_.boards()[0].name, "Zed");
    EXPECT_EQ(store_.boards()[0].address, "x.example:23");
}

class DirectoryOfThree : public DirectoryTest {
  protected:
    // The stored order matches neither sort order. "alpha centauri" is in small letters, which a
    // plain byte comparison would put after "Zed's Place" ('a' is 97, 'Z' is 90), and it has no
    // last call, so the sort by call has to place a board without a date.
    DirectoryOfThree()
        : DirectoryTest({called(board("Zed's Place", "zed.example:23"), day(2026, 11, 2)),
                         board("alpha centauri", "alpha.example:6400"),
                         called(board("Mid Gard", "[::1]:6400"), day(2026, 12, 20))}) {}
};

TEST_F(DirectoryOfThree, EditChangesTheChosenBoardOnly) {
    const std::vector<BbsEntry> before = store_.boards();
    std::string list;
    // Two Downs reach "Mid Gard". The backspaces leave "Mid Ga", and "te" makes it "Mid Gate"; the
    // "0" typed at the end of the address turns port 6400 into 64000.
    play({{kDown},
          {kDown},
          {kF2},
          {kBackspace},
          {kBackspace},
          typed("te"),
          {kDown},
          typed("0"),
          {kReturn},
          look(list),
          {keys::kEsc}});
    ASSERT_EQ(store_.boards().size(), 3u);
    EXPECT_EQ(store_.boards()[0], before[0]);
    EXPECT_EQ(store_.boards()[1], before[1]);
    // Starting from the old entry means its last call is compared too: an edit must not lose it.
    BbsEntry changed = before[2];
    changed.name = "Mid Gate";
    changed.address = "[::1]:64000";
    EXPECT_EQ(store_.boards()[2], changed);
    EXPECT_EQ(rows(list, 3, 5), block(R"(
 ZED'S PLACE                    26-11-02
 ALPHA CENTAURI
 MID GATE                       26-12-20
)"));
    EXPECT_EQ(rows(list, 22, 22), " ADDRESS [::1]:64000\n");
}

TEST_F(DirectoryOfThree, DeleteAsksFirst) {
    std::string kept, gone;
    // There is no Down between the two deletes, so the second one also checks that answering "n"
    // leaves the same board chosen.
    play({{kDown}, {kDel}, {"n"}, look(kept), {kDel}, {"y"}, look(gone), {keys::kEsc}});
    EXPECT_EQ(rows(kept, 3, 5), block(R"(
 ZED'S PLACE                    26-11-02
 ALPHA CENTAURI
 MID GARD                       26-12-20
)")) << "n keeps the board";
    EXPECT_EQ(rows(gone, 1, 5), block(R"(
 BBS DIRECTORY                 2 BOARDS
 NAME                          LAST CALL
 ZED'S PLACE                    26-11-02
 MID GARD                       26-12-20

)"));
    EXPECT_EQ(names(store_.boards()), (std::vector<Text>{"Zed's Place", "Mid Gard"}));
}

TEST_F(DirectoryOfThree, F5SortsByNameThenByLastCall) {
    std::string byName, byCall, chosen;
    // `chosen` is taken after the first F5. The run starts on "Zed's Place" in row 3, and sorting
    // by name moves that board to row 5. By last call the newest comes first and the board never
    // called comes last.
    play({{kF5}, look(byName), lookReverse(chosen), {kF5}, look(byCall), {keys::kEsc}});
    EXPECT_EQ(rows(byName, 1, 5), block(R"(
 BBS DIRECTORY                 3 BOARDS
 NAME BY NAME                  LAST CALL
 ALPHA CENTAURI
 MID GARD                       26-12-20
 ZED'S PLACE                    26-11-02
)"));
    // The chosen board stays chosen where the sort put it.
    EXPECT_EQ(reversedRow(chosen), 5);
    EXPECT_EQ(rows(byCall, 1, 5), block(R"(
 BBS DIRECTORY                 3 BOARDS
 NAME BY LAST CALL             LAST CALL
 MID GARD                       26-12-20
 ZED'S PLACE                    26-11-02
 ALPHA CENTAURI
)"));
    // Sorting is for the eye: the stored order is the one before.
    EXPECT_EQ(store_.saves(), 0);
}

TEST_F(DirectoryTest, TypedFirstLettersGoToTheBoardAndLettersNoNameHasAreRefused) {
    Text problem;
    store_.saveDirectory(
        {board("Alpha", "a:1"), board("Beta", "b:1"), board("Bebop", "c:1"), board("Gamma", "d:1")},
        problem);
    std::string afterB, afterBeb, afterX, afterBack, afterMove;
    // The boards stand in rows 3 to 6. "b" finds Beta in row 4, and "bEB" finds Bebop in row 5
    // whatever the case. The "x" is refused, so the search stays "BEB"; Backspace shortens it to
    // "BE", which goes back to the first match, Beta. Moving with Down clears the search.
    play({{"b"},
          lookReverse(afterB),
          typed("EB"),
          lookReverse(afterBeb),
          {"x"},
          look(afterX),
          {kBackspace},
          lookReverse(afterBack),
          {kDown},
          look(afterMove),
          {keys::kEsc}});
    EXPECT_EQ(reversedRow(afterB), 4);
    EXPECT_EQ(reversedRow(afterBeb), 5);
    EXPECT_EQ(rows(afterX, 25, 25), " F5 SORT   ESC LEAVE   FIND:BEB\n");
    EXPECT_EQ(reversedRow(afterBack), 4);
    EXPECT_EQ(rows(afterMove, 25, 25), " F5 SORT   ESC LEAVE   FIND:\n");
}

// The search may be as long as a name; past its twelve cells it shows its
// end, where the letters are typed.
TEST_F(DirectoryTest, ALongSearchShowsItsEnd) {
    Text problem;
    store_.saveDirectory({board("The Longest Board Name", "a:1")}, problem);
    std::string shot;
    play({typed("the longest bo"), look(shot), {keys::kEsc}});
    // Fourteen letters don't fit in twelve cells, so three dots stand before the last nine:
    // "ONGEST BO".
    EXPECT_EQ(rows(shot, 25, 25), " F5 SORT   ESC LEAVE   FIND:...ONGEST BO\n");
}

std::vector<BbsEntry> numberedBoards(int count) {
    std::vector<BbsEntry> boards;
    for (int i = 1; i <= count; ++i) {
        // Counting from 101 keeps the names nine characters long for these forty boards, so the
        // paging test can cut them out of a row at a fixed width.
        boards.push_back(board("Board " + std::to_string(100 + i), "host" + std::to_string(i)));
    }
    return boards;
}

class DirectoryOfForty : public DirectoryTest {
  protected:
    DirectoryOfForty() : DirectoryTest(numberedBoards(40)) {}
};

TEST_F(DirectoryOfForty, PagingKeepsTheChosenBoardOnTheList) {
    struct Case {
        std::vector<Text> keys;
        const char* firstShown;
        const char* chosen;
        int chosenRow;
    };
    // The list takes rows 3 to 19, seventeen boards, and a page is the same length. From 101, PgDn
    // chooses 118 and scrolls by just one, so 102 is on top and 118 in row 19. Three pages would
    // reach 152 and stop at 140. From 140, PgUp chooses 123, which is above the top board 124, so
    // it becomes the new top row.
    const std::vector<Case> cases = {
        // Each run starts from the top: the list opens where it was left.
        {{kHome, kPgDn()}, "BOARD 102", "BOARD 118", 19},
        {{kHome, kPgDn(), kPgDn(), kPgDn()}, "BOARD 124", "BOARD 140", 19},
        {{kHome, kEnd}, "BOARD 124", "BOARD 140", 19},
        {{kHome, kEnd, kUp()}, "BOARD 124", "BOARD 139", 18},
        {{kHome, kEnd, kPgUp()}, "BOARD 123", "BOARD 123", 3},
        {{kEnd, kHome}, "BOARD 101", "BOARD 101", 3},
        {{kHome, kUp()}, "BOARD 101", "BOARD 101", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        std::string shot, reverse;
        std::vector<Step> steps;
        for (const Text& key : c.keys) steps.push_back({key});
        steps.push_back(look(shot));
        steps.push_back(lookReverse(reverse));
        steps.push_back({keys::kEsc});
        play(steps);
        EXPECT_EQ(rows(shot, 3, 3).substr(1, 9), c.firstShown);
        EXPECT_EQ(reversedRow(reverse), c.chosenRow);
        EXPECT_EQ(rows(shot, c.chosenRow, c.chosenRow).substr(1, 9), c.chosen);
    }
}

// --- dialling a board ------------------------------------------------------------------

// A modem as the dialer sees it: bytes echoed, each ATDT line answered with
// CONNECT a second later.
void answerEveryDial(ScriptedLine& line) {
    // The responder is kept by the line after this function has returned, so the command collected
    // so far lives in shared memory that the lambda owns.
    auto current = std::make_shared<Text>();
    line.setResponder([current](ScriptedLine& l, uint8_t byte) {
        l.queueReceive(Text(1, static_cast<char>(byte)));
        *current += static_cast<char>(byte);
        if (byte != '\r') return;
        if (current->starts_with("ATDT")) {
            // The answer is timed from the last byte in the log of sent bytes, 1,000,000
            // microseconds being the one second.
            l.queueReceiveAt(l.sentLog().back().at_us + 1'000'000, "\r\nCONNECT 9600\r\n");
        }
        // Without this the next command would be added to the old one, and a dial after some other
        // command would no longer start with "ATDT" and would get no answer.
        current->clear();
    });
}

const Text kLongAddress = "a-rather-long-host-name.of-a-board.example.org:6400";

BbsEntry longBoard() {
    BbsEntry b = board("Long Way Home", kLongAddress);
    b.transport = Transport::Telnet;
    b.speed = Speed::of(9600);
    b.framing = Framing::SevenEvenOne;
    b.charset = Charset::Upper;
    return b;
}

class DirectoryDialTest : public DirectoryTest {
  protected:
    // The first board brings no settings of its own and the second sets all of them, so one Down
    // decides which case a test dials.
    DirectoryDialTest() : DirectoryTest({board("Plain", "plain.example:23"), longBoard()}) {
        answerEveryDial(tm_.line());
    }
    // The UART divides 115200 by this value: 12 gives 9600 bit/s and 48 gives 2400.
    int divisor() { return tm_.uart().divisor(); }
};

TEST_F(DirectoryDialTest, ReturnDialsTheWholeAddressWithTheBoardsSettings) {
    std::string status;
    // This is a second timeline beside the one in play(), because the look has to come at 2.5 s,
    // long after the 10 cs steps. It must be set up before play(), which returns when the call is
    // over.
    Timeline look(tm_);
    // The call connects at about 1.6 s, the reply complete at the end of its
    // CONNECT line; the status window stands until 3.6 s.
    look.at(250, [&] { status = text(9, 15); });
    play({{kDown}, {kReturn}});
    EXPECT_EQ(tm_.line().sent(), "ATDTtelnet:" + kLongAddress + "\r");
    // The window shows the end of an address too long for it.
    EXPECT_EQ(status, block(R"(

       DIALING: ...EXAMPLE.ORG:6400

       ATTEMPT: 1        TIME: 1

       MESSAGE: CONNECT 9600

)"));
    EXPECT_EQ(state().speed.bps(), 9600);
    EXPECT_EQ(divisor(), 12);
    EXPECT_EQ(state().framing, Framing::SevenEvenOne);
    // Register 3 is the line control register. In 0x1A the low two bits are 10 for 7 data bits,
    // bit 2 is clear for one stop bit, and bits 3 and 4 turn on parity and make it even. The mask
    // leaves out the bits above these.
    EXPECT_EQ(tm_.uartRegister(3) & 0x1F, 0x1A);  // 7 bits, even parity, 1 stop bit
    // The board's set, once the terminal screen is back.
    EXPECT_EQ(state().charset, Charset::Upper);
    EXPECT_TRUE(fontIs(0));
    ASSERT_EQ(store_.boards().size(), 2u);
    EXPECT_EQ(store_.boards()[1].lastCalled, day(2026, 12, 24));
    // Dialling one board must not stamp the other.
    EXPECT_FALSE(store_.boards()[0].lastCalled.has_value());
}

TEST_F(DirectoryDialTest, ABoardWithoutSettingsDialsWithTheStartUpValues) {
    // The speed changed after start-up; a board without one gets 2400 back.
    program_.boardDialing().rememberStartValues();
    // The order matters: the start values are remembered before this change. Afterwards they would
    // hold 300, and the dial could not bring back 2400. The speed is changed in both the state and
    // the UART, since the test checks both.
    state().speed = *Speed::of(300);
    program_.uart().comSetBaud(300);
    play({{kReturn}});
    EXPECT_EQ(tm_.line().sent(), "ATDTplain.example:23\r");
    EXPECT_EQ(state().speed.bps(), 2400);
    EXPECT_EQ(divisor(), 48);
    EXPECT_EQ(state().charset, Charset::Lower);
}

TEST_F(DirectoryDialTest, DownOrTabAtTheNumberEntryPicksABoardAndEscComesBack) {
    std::string entryAgain;
    // Down opens the directory from the number entry and Esc returns to it with "555" still there.
    // Tab opens it again, where Down and Return dial the second board; the number typed must not
    // be what is sent.
    play({typed("555"), {kDown}, {keys::kEsc}, look(entryAgain), {"\t"}, {kDown}, {kReturn}},
         keys::kAltD);
    EXPECT_EQ(rows(entryAgain, 12, 12), "   NUMBER TO DIAL: 555\n");
    EXPECT_EQ(rows(entryAgain, 1, 1), "Kestrel Term v0.76\n");
    EXPECT_EQ(tm_.line().sent(), "ATDTtelnet:" + kLongAddress + "\r");
    // The number typed stays for the next time.
    EXPECT_EQ(program_.dialer().dialNumber(), "555");
    EXPECT_EQ(state().speed.bps(), 9600);
}

TEST_F(DirectoryTest, ASaveThatFailsIsShownAndTheBoardStaysForTheRun) {
    store_.failSaves("cannot write directory.toml: No space left on device");
    std::string list;
    play({{kIns},
          typed("Kept"),
          {kDown},
          typed("kept.example"),
          {kReturn},
          look(list),
          {keys::kEsc}});
    // The board is on the screen although the store, checked at the end, has none: the running
    // list keeps it after the failed save. The message fills all 40 columns of row 20 and
    // continues in row 21.
    EXPECT_EQ(rows(list, 3, 3), " KEPT\n");
    EXPECT_EQ(rows(list, 20, 21), block(R"(
 NOT SAVED: CANNOT WRITE DIRECTORY.TOML:
 NO SPACE LEFT ON DEVICE
)"));
    EXPECT_TRUE(store_.boards().empty());
}

}  // namespace
}  // namespace kestrel::test
