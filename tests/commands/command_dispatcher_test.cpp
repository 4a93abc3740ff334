// The Alt-key commands on the started program: what each changes in the
// terminal state, on the screen and on the line, with the prompts answered
// at virtual times while the boxes stand.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "platform/uart_registers.h"

namespace kestrel::test {
namespace {

using namespace keys;

using uart::kIerReceivedData;
using uart::kMcrOut2;

// An empty subclass gives these tests a suite name of their own, while set-up and helpers come
// from the fixture.
class Commands : public CommandFixture {};

// A key that is no command comes back as it was passed in, with PassOn as the result. The checks
// after the loop then show that none of the five keys touched the screen, the character set, the
// pen or the border, which starts at 14.
TEST_F(Commands, KeysThatAreNoCommandComeBackUnchanged) {
    const ScreenCells before = cells();
    for (const Text& key : {Text("a"), Text("\r"), Text("\t"), kF1, kEnd}) {
        EXPECT_EQ(dispatch(key), key);
        EXPECT_EQ(dispatched(), Dispatched::PassOn);
    }
    EXPECT_EQ(cells(), before);
    EXPECT_EQ(state().charset, Charset::Lower);
    EXPECT_EQ(program_.display().pen().background, 0);
    EXPECT_EQ(program_.screen().border(), 14);
}

TEST_F(Commands, ShiftTabSwitchesTheCharacterSetBothWays) {
    // The mark has to be nonzero, because commands that reset the blink clock leave 0 in it. The
    // last check could not tell the two apart otherwise.
    const Centiseconds marked = markBlinkClock();
    ASSERT_NE(marked, 0);
    EXPECT_EQ(dispatch(kShiftTab), "");
    EXPECT_EQ(state().charset, Charset::Upper);
    EXPECT_TRUE(fontIs(0));
    EXPECT_EQ(dispatch(kShiftTab), "");
    EXPECT_EQ(state().charset, Charset::Lower);
    EXPECT_TRUE(fontIs(1));
    EXPECT_EQ(blockCursor().lastTurn, marked);  // no blink reset
}

TEST_F(Commands, AltAStepsEveryCellsBackgroundRoundSixteenColours) {
    // The pen's background starts at 0, so the sixteenth press brings the screen back to this
    // copy.
    const ScreenCells before = cells();
    for (int press = 1; press <= 16; ++press) {
        EXPECT_EQ(dispatch(kAltA), "");
        const int expected = press % 16;  // the sixteenth press after 15 gives 0
        ASSERT_EQ(program_.display().pen().background, expected);
        const ScreenCells now = cells();
        // A cell is two bytes, the character and then the attribute, hence the step of 2. The
        // attribute's low four bits are the foreground and must stay. The high four are the
        // background, so after the third press they read 3 in each cell.
        for (std::size_t i = 0; i < now.size(); i += 2) {
            ASSERT_EQ(now[i], before[i]) << "cell " << i / 2;
            ASSERT_EQ(now[i + 1] & 15, before[i + 1] & 15) << "cell " << i / 2;
            ASSERT_EQ(now[i + 1] >> 4, expected) << "cell " << i / 2;
        }
    }
    EXPECT_EQ(cells(), before);
}

// The border starts at 14, so two presses are enough to reach 15 and then wrap to 0. The program's
// own value and the adapter's overscan register are both read, since they could drift apart.
TEST_F(Commands, AltSStepsTheBorderAndWrapsAfterFifteen) {
    EXPECT_EQ(dispatch(kAltS), "");
    EXPECT_EQ(program_.screen().border(), 15);
    EXPECT_EQ(adapter().overscan, 15);
    EXPECT_EQ(dispatch(kAltS), "");
    EXPECT_EQ(program_.screen().border(), 0);
    EXPECT_EQ(adapter().overscan, 0);
}

TEST_F(Commands, AltCClearsToLightGreenOnBlackAndKeepsSetBorderAndReverse) {
    // The remote side changed colours, turned reverse on and moved on.
    for (const int code : {28, int{'H'}, int{'I'}, 13, 18, int{'X'}})
        program_.display().displayCode(code);
    program_.display().setBackground(6);
    // From here on the character set, the border and the reverse flag differ from their starting
    // values, so the checks at the end show that the clear kept them and did not merely find
    // defaults.
    dispatch(kShiftTab);
    dispatch(kAltS);
    program_.screen().drawCursor(CursorDraw::Show);

    EXPECT_EQ(dispatch(kAltC), "");
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 40; ++col) {
            // Rows and columns count from 1 and a cell takes two bytes, so row 2, column 3 is at
            // ((2 - 1) * 40 + 3 - 1) * 2 = 84.
            const std::size_t at = ((row - 1) * 40 + col - 1) * 2;
            ASSERT_EQ(adapter().text[at], 32) << row << "," << col;
            // Foreground 13 on background 0. The reverse flag is still on, yet the blank cells are
            // not written reversed.
            ASSERT_EQ(adapter().text[at + 1], 0x0D) << row << "," << col;
        }
    }
    EXPECT_EQ(program_.display().pen().foreground, 13);
    EXPECT_EQ(program_.display().pen().background, 0);
    EXPECT_EQ(program_.screen().cursor(), (ScreenPosition{1, 1}));
    // The console has its own cursor position, which must go home together with the screen's.
    EXPECT_EQ(tm_.platform().console.cursorRow(), 1);
    EXPECT_EQ(tm_.platform().console.cursorCol(), 1);
    EXPECT_FALSE(blockCursor().shown);
    EXPECT_EQ(blockCursor().lastTurn, 0);
    EXPECT_TRUE(program_.display().pen().reverse);
    EXPECT_EQ(state().charset, Charset::Upper);
    EXPECT_TRUE(fontIs(0));
    EXPECT_EQ(program_.screen().border(), 15);
}

TEST_F(Commands, AltEShowsTheDuplexBoxForTwoSeconds) {
    const ScreenCells before = cells();
    struct Case {
        const char* shown;
        int16_t halfDuplex;
    };
    // The order matters: the command toggles the mode, so the second case starts from the -1 that
    // the first one left.
    for (const Case& c : {Case{"HALF-DUPLEX MODE", -1}, Case{"FULL-DUPLEX MODE", 0}}) {
        std::string seen;
        int seenAttr = -1;
        // Made anew in each round because its times count from its construction. At the end of the
        // round it puts the previous front end back.
        Timeline timeline(tm_);
        // Late enough to show that the box is still standing shortly before its 200 cs are over.
        timeline.at(190, [&] {
            seen = rowText(12);
            seenAttr = attrAt(12, 20);
        });
        // A nonzero mark first, so that the 0 expected below must come from the command.
        ASSERT_NE(markBlinkClock(), 0);
        const int64_t start = tm_.now_us();
        EXPECT_EQ(dispatch(kAltE), "");
        const double took = centisecondsSince(start);
        EXPECT_EQ(seen, c.shown);
        EXPECT_EQ(seenAttr, 0x67);  // yellow on blue
        EXPECT_GE(took, 200);
        EXPECT_LT(took, 205);
        EXPECT_EQ(state().halfDuplex, c.halfDuplex);
        EXPECT_EQ(cells(), before);
        EXPECT_EQ(blockCursor().lastTurn, 0);
    }
}

TEST_F(Commands, AKeyEndsTheDuplexBoxEarlyAndIsNotSent) {
    const std::string before = text();
    {
        Timeline timeline(tm_);
        timeline.pressAt(50, "q");
        const int64_t start = tm_.now_us();
        // The key goes through the terminal loop instead of dispatch(), because the loop is what
        // would send a leftover "q" down the line.
        tm_.pressKey(kAltE);
        ASSERT_TRUE(program_.loopPass());
        // The key arrives at 50 cs, so a box that ignored it would last 200 cs and fail here.
        EXPECT_LT(centisecondsSince(start), 60);
    }
    EXPECT_EQ(tm_.keysWaiting(), 0u);
    // More passes and some line time give a wrongly kept "q" the chance to be read and transmitted
    // before the line is checked.
    for (int pass = 0; pass < 20; ++pass) program_.loopPass();
    tm_.advance_ms(100);
    EXPECT_EQ(tm_.line().sent(), "");
    EXPECT_EQ(text(), before);
    // Cutting the box short does not undo the change of mode.
    EXPECT_NE(state().halfDuplex, 0);
}

// The prompts of Alt-O, Alt-B, Alt-P and Alt-H: the question box stands
// until a key, then either a confirmation for two seconds or nothing; the
// screen is given back either way.
struct PromptCase {
    const char* name;
    Text command;
    const char* question;
    int questionAttr;
    Text answer;
    const char* confirmation = "";  // a confirmed answer's message
};

// Runs one prompt per parameter. The two subclasses below share answer() and differ in what they
// expect after the key.
class Prompts : public CommandFixture, public ::testing::WithParamInterface<PromptCase> {
  protected:
    // What one prompt showed, answered with the case's key at 10 cs.
    struct Seen {
        std::string question;
        int questionAttr = -1;
        // Stays empty when the command returns before 100 cs, because the timeline is then gone
        // and its action never runs. An empty optional therefore means that no second box held the
        // command up, which differs from a blank row 12.
        std::optional<std::string> afterAnswer;  // row 12 at 100 cs, if a box stood there
        double took_cs = 0;
    };
    // Dispatches the command with the key scheduled, makes the checks common to both kinds of
    // prompt, and returns what was seen for the caller to judge.
    Seen answer() {
        const PromptCase& c = GetParam();
        // COM3 gets a line so that choosing port 3 succeeds. COM2 gets none, which the PortMissing
        // case relies on.
        tm_.machine().attachLine(3, std::make_unique<ScriptedLine>(tm_.clock()));
        const ScreenCells before = cells();
        Seen seen;
        {
            // The inner scope ends the timeline before the checks, so an action still pending at
            // 100 cs is dropped and cannot write to seen later.
            Timeline timeline(tm_);
            timeline.at(5, [&] {
                seen.question = rowText(12);
                seen.questionAttr = attrAt(12, 20);
            });
            timeline.pressAt(10, c.answer);
            timeline.at(100, [&] { seen.afterAnswer = rowText(12); });
            const int64_t start = tm_.now_us();
            EXPECT_EQ(dispatch(c.command), "");
            seen.took_cs = centisecondsSince(start);
        }
        EXPECT_EQ(cells(), before);
        EXPECT_EQ(tm_.keysWaiting(), 0u);
        EXPECT_EQ(seen.question, c.question);
        EXPECT_EQ(seen.questionAttr, c.questionAttr);
        return seen;
    }
};

// A TEST_P body runs for each parameter of its suite, so confirmed and dismissed answers need a
// suite each to have separate parameter lists.
class ConfirmedPrompts : public Prompts {};
class DismissedPrompts : public Prompts {};

TEST_P(ConfirmedPrompts, ShowTheConfirmationForTwoSeconds) {
    const Seen seen = answer();
    EXPECT_EQ(seen.afterAnswer, std::optional<std::string>(GetParam().confirmation));
    // 10 cs until the key, then 200 cs of confirmation.
    EXPECT_GE(seen.took_cs, 210);
}

TEST_P(DismissedPrompts, EndAtOnceShowingNothing) {
    const Seen seen = answer();
    EXPECT_EQ(seen.afterAnswer, std::nullopt);
    // The key comes at 10 cs, which leaves less than 10 cs for the command to return.
    EXPECT_LT(seen.took_cs, 20);
}

constexpr int kPrompt = 0xF0;   // black on light grey
constexpr int kWarning = 0x27;  // yellow on red
const char* const kPortQuestion = "HIT (1),(2),(3) OR (4) FOR COM PORT";
const char* const kSpeedQuestion = "HIT (3)00 (1)200 OR (2)400 BAUD";
const char* const kFramingQuestion = "HIT (1)8N1 OR (2)7E1 FOR PARAMETER";

// GoogleTest puts this into the test's name, so a case name may hold just letters and digits and
// must be unique within its suite.
std::string promptName(const ::testing::TestParamInfo<PromptCase>& tested) {
    return tested.param.name;
}

// A port that is not there still counts as a confirmed answer: its message stands for two seconds
// like the others.
INSTANTIATE_TEST_SUITE_P(AllPrompts, ConfirmedPrompts,
                         ::testing::Values(PromptCase{"Port3", kAltO, kPortQuestion, kPrompt, "3",
                                                      "COM PORT IS NOW 3"},
                                           PromptCase{"PortMissing", kAltO, kPortQuestion, kPrompt,
                                                      "2", "COM PORT 2 IS NOT AVAILABLE"},
                                           PromptCase{"Speed2", kAltB, kSpeedQuestion, kPrompt, "2",
                                                      "BAUD RATE IS NOW 2400"},
                                           PromptCase{"Framing2", kAltP, kFramingQuestion, kPrompt,
                                                      "2", "PARAMETER IS NOW 7E1"}),
                         promptName);

// These cases leave the confirmation at its default, since no second box appears. The port answers
// 5 and 0 lie just outside the range 1 to 4.
INSTANTIATE_TEST_SUITE_P(
    AllPrompts, DismissedPrompts,
    ::testing::Values(PromptCase{"Port5", kAltO, kPortQuestion, kPrompt, "5"},
                      PromptCase{"Port0", kAltO, kPortQuestion, kPrompt, "0"},
                      PromptCase{"PortEsc", kAltO, kPortQuestion, kPrompt, kEsc},
                      PromptCase{"Speed4", kAltB, kSpeedQuestion, kPrompt, "4"},
                      PromptCase{"SpeedF1", kAltB, kSpeedQuestion, kPrompt, kF1},
                      PromptCase{"Framing9", kAltP, kFramingQuestion, kPrompt, "9"},
                      PromptCase{"HangUpNo", kAltH, "HANG UP: ARE YOU SURE? Y/N", kWarning, "n"}),
    promptName);

TEST_F(Commands, ASpeedOrFramingKeyOutsideTheChoicesChangesNothing) {
    // The settings are taken at three levels, the line, the UART registers and the program's
    // state, because a stray write could show in one and not in the others.
    const LineSettings settings = tm_.line().settings();
    const uint16_t divisor = tm_.uart().divisor();
    const uint8_t lcr = tm_.uart().lcr();
    for (const Text& command : {kAltB, kAltP}) {
        for (const Text& answer : {Text("0"), Text("4"), kEsc, Text("y")}) {
            // The answer is queued before the command starts, so the prompt finds it waiting and
            // no timeline is needed.
            tm_.pressKey(answer);
            dispatch(command);
        }
    }
    EXPECT_EQ(state().speed.bps(), 2400);
    EXPECT_EQ(state().framing, Framing::EightNoneOne);
    EXPECT_EQ(tm_.uart().divisor(), divisor);
    EXPECT_EQ(tm_.uart().lcr(), lcr);
    EXPECT_EQ(tm_.line().settings(), settings);
}

// Started at 9600 baud so that every choice changes the divisor.
class FastStart : public CommandFixture {
  protected:
    FastStart() : CommandFixture(options()) {}
    // Static, because it is called for the base class's argument, before any part of the object
    // has been constructed.
    static TestMachine::Options options() {
        TestMachine::Options o;
        o.commandTail = "B9600";
        return o;
    }
};

TEST_F(FastStart, SpeedChoicesSetTheDivisorOfTheOpenPort) {
    ASSERT_EQ(tm_.uart().divisor(), 12);
    struct Case {
        Text key;
        int32_t rate;
        uint16_t divisor;
    };
    // The divisor is 115200 divided by the rate: 115200 / 2400 = 48, 115200 / 1200 = 96 and 115200
    // / 300 = 384. The key is the digit the prompt puts in brackets, so "3" stands for 300.
    for (const Case& c : {Case{"2", 2400, 48}, Case{"1", 1200, 96}, Case{"3", 300, 384}}) {
        tm_.pressKey(c.key);
        EXPECT_EQ(dispatch(kAltB), "");
        EXPECT_EQ(state().speed.bps(), c.rate) << c.key;
        EXPECT_EQ(tm_.uart().divisor(), c.divisor) << c.key;
        EXPECT_EQ(tm_.line().settings().speed_bps(), c.rate) << c.key;
    }
}

TEST_F(Commands, FramingChoicesWriteTheLineControlRegister) {
    // 0x03 is 8 data bits, no parity and 1 stop bit. The test needs this start so that the first
    // choice makes a visible change.
    ASSERT_EQ(tm_.uart().lcr(), 0x03);
    tm_.pressKey("2");
    dispatch(kAltP);
    EXPECT_EQ(state().framing, Framing::SevenEvenOne);
    // In binary 11010: the low two bits, 10, select 7 data bits, bit 2 clear means one stop bit,
    // bit 3 turns parity on and bit 4 makes it even.
    EXPECT_EQ(tm_.uart().lcr(), 0x1A);  // 7 data bits, even parity, 1 stop bit
    tm_.pressKey("1");
    dispatch(kAltP);
    EXPECT_EQ(state().framing, Framing::EightNoneOne);
    EXPECT_EQ(tm_.uart().lcr(), 0x03);
}

// Started on COM1 at 1200 baud 7E1, with a second line on COM3.
class PortChange : public CommandFixture {
  protected:
    PortChange() : CommandFixture(options()) {}
    static TestMachine::Options options() {
        TestMachine::Options o;
        o.commandTail = "B1200 7E1";
        return o;
    }
    void SetUp() override {
        CommandFixture::SetUp();
        auto line = std::make_unique<ScriptedLine>(tm_.clock());
        // The pointer is taken before the move. The machine owns the line afterwards, so com3_
        // must not be deleted here.
        com3_ = line.get();
        tm_.machine().attachLine(3, std::move(line));
    }
    // One typed "a" through the terminal loop.
    void typeA() {
        tm_.pressKey("a");
        program_.loopPass();
        // Time for the byte to leave: 7E1 takes 10 bits with the start bit, about 8.3 ms at 1200
        // baud.
        tm_.advance_ms(50);
    }
    ScriptedLine* com3_ = nullptr;
};

TEST_F(PortChange, TheNewPortGetsTheSpeedAndFramingInForce) {
    tm_.pressKey("3");
    dispatch(kAltO);
    EXPECT_EQ(state().comPort, 3);
    // 115200 / 1200 = 96, the speed from the command tail and not the 2400 of a default start.
    EXPECT_EQ(tm_.uart(3).divisor(), 96);
    EXPECT_EQ(tm_.uart(3).lcr(), 0x1A);
    EXPECT_NE(tm_.uart(3).ier() & kIerReceivedData, 0);
    // On a PC the OUT2 bit lets the UART's interrupt through to the interrupt controller, so the
    // enabled receive interrupt is of no use without it.
    EXPECT_NE(tm_.uart(3).mcr() & kMcrOut2, 0);
    // COM1 was given back as it was found.
    EXPECT_EQ(tm_.uart(1).ier(), 0);
    EXPECT_EQ(tm_.uart(1).mcr() & kMcrOut2, 0);

    typeA();
    // The count is checked and not the value, because typed characters are translated before they
    // are sent.
    EXPECT_EQ(com3_->sent().size(), 1u);
    EXPECT_EQ(tm_.line().sent(), "");
}

TEST_F(PortChange, AMissingPortLeavesTheTerminalRunningWithNoPortOpen) {
    tm_.pressKey("2");
    dispatch(kAltO);
    // The chosen number is kept even though no port could be opened under it.
    EXPECT_EQ(state().comPort, 2);
    EXPECT_EQ(tm_.uart(1).mcr() & kMcrOut2, 0);

    // Queued on COM1, which is closed by now, so these letters must not reach the screen.
    tm_.line().queueReceive("HELLO");
    typeA();
    EXPECT_EQ(tm_.line().sent(), "");
    EXPECT_EQ(rowText(8), "");  // nothing is read from a closed port

    tm_.pressKey("1");
    dispatch(kAltO);
    EXPECT_EQ(state().comPort, 1);
    // Speed and framing outlast the time without a port and are written again when COM1 is
    // reopened.
    EXPECT_EQ(tm_.uart(1).divisor(), 96);
    EXPECT_EQ(tm_.uart(1).lcr(), 0x1A);
    typeA();
    // One byte in total: the "a" typed while no port was open was dropped, not held back for
    // later.
    EXPECT_EQ(tm_.line().sent().size(), 1u);
}

// Alt-H on a line with or without carrier, answered with a key at 5 cs.
class AltHHangUp : public CommandFixture {
  protected:
    struct Seen {
        std::string during;  // row 12 at 50 cs
        int duringAttr = -1;
        std::vector<ScriptedLine::ControlChange> changes;  // DTR and RTS from Alt-H on
        double took_cs = 0;
    };
    Seen answer(const Text& key, bool carrier) {
        ScriptedLine& line = tm_.line();
        line.setCarrier(carrier);
        tm_.advance_ms(10);
        const ScreenCells before = cells();
        // Counts the changes logged so far, so that those from start-up or from an earlier call
        // are left out of the result.
        const std::size_t changesBefore = line.controlChanges().size();
        Seen seen;
        {
            Timeline timeline(tm_);
            timeline.pressAt(5, key);
            // Runs only if the command is still busy at 50 cs. After a refusal it has long
            // returned, and during stays empty.
            timeline.at(50, [&] {
                seen.during = rowText(12);
                seen.duringAttr = attrAt(12, 20);
            });
            EXPECT_NE(markBlinkClock(), 0);
            const int64_t start = tm_.now_us();
            EXPECT_EQ(dispatch(kAltH), "");
            seen.took_cs = centisecondsSince(start);
        }
        EXPECT_EQ(cells(), before);
        EXPECT_EQ(blockCursor().lastTurn, 0);
        tm_.advance_ms(100);  // the last bytes leave the shift register
        EXPECT_TRUE(line.dtr());
        seen.changes.assign(
            line.controlChanges().begin() + static_cast<std::ptrdiff_t>(changesBefore),
            line.controlChanges().end());
        return seen;
    }
    // "HANGING UP..." stood while DTR was down for 150 cs.
    static void expectDtrDropped(const Seen& seen) {
        EXPECT_EQ(seen.during, "HANGING UP...");
        EXPECT_EQ(seen.duringAttr, 0x21);  // white on red
        ASSERT_EQ(seen.changes.size(), 2u);
        EXPECT_FALSE(seen.changes[0].dtr);
        EXPECT_TRUE(seen.changes[1].dtr);
        // The log is in microseconds, and 10000 of them make a centisecond.
        const double dropped_cs =
            static_cast<double>(seen.changes[1].at_us - seen.changes[0].at_us) / 10000.0;
        EXPECT_GE(dropped_cs, 150);
        EXPECT_LT(dropped_cs, 153);
    }
};

TEST_F(AltHHangUp, YesWithCarrierDropsDtrThenEscapesAndSendsAth0) {
    const Seen seen = answer("y", true);
    expectDtrDropped(seen);
    EXPECT_EQ(tm_.line().sent(), "+++ATH0\r");
    // The guard time from the escape to the command, each timed at its first
    // byte leaving the idle transmitter.
    const auto& log = tm_.line().sentLog();
    // Checked before log[3] is read. Entries 0 to 2 are the plus signs and entry 3 is the "A", so
    // the difference below spans the pause between escape and command.
    ASSERT_EQ(log.size(), 8u);
    const double guard_cs = static_cast<double>(log[3].at_us - log[0].at_us) / 10000.0;
    EXPECT_GE(guard_cs, 150);
    EXPECT_LT(guard_cs, 155);
    // The 5 cs until the key, 150 cs with DTR down and the 150 cs guard time already make 305.
    EXPECT_GE(seen.took_cs, 350);
}

TEST_F(AltHHangUp, YesWithoutCarrierOnlyDropsDtr) {
    const Seen seen = answer("Y", false);
    expectDtrDropped(seen);
    EXPECT_EQ(tm_.line().sent(), "");
    // 5 cs until the key and 150 cs with DTR down make 155, which leaves no room for an escape and
    // its guard time.
    EXPECT_LT(seen.took_cs, 160);
}

// Carrier is present here, so a hang-up by mistake would show both as DTR changes and as bytes on
// the line.
TEST_F(AltHHangUp, AnyOtherAnswerLeavesTheLineAlone) {
    for (const Text& key : {Text("n"), kEsc}) {
        const Seen seen = answer(key, true);
        EXPECT_TRUE(seen.changes.empty()) << key;
        EXPECT_LT(seen.took_cs, 20) << key;
        EXPECT_EQ(tm_.line().sent(), "") << key;
    }
}

TEST_F(Commands, AltJLeavesTheTerminalScreenForTheShellAndComesBack) {
    // The upper-case set and border 15 are not the starting values, so finding them after the
    // shell shows that the current state was put back, not the defaults.
    dispatch(kShiftTab);
    dispatch(kAltS);  // border 15
    // Copied before the cursor is drawn. The comparison at the end thus fails if the command saves
    // the screen with the cursor in it.
    const ScreenCells before = cells();
    const auto dac = adapter().dac;
    program_.screen().drawCursor(CursorDraw::Show);
    // Drops the earlier output, so that the text captured below is what this command printed.
    tm_.clearOutput();

    int shellMode = -1;
    bool shellBlink = false;
    std::string printedBeforeShell;
    int shells = 0;
    // Stands in for the shell. It never calls the function it is given, so no shell runs, and it
    // records the adapter and the output at the moment the shell would start.
    tm_.machine().dos().setShellWrapper([&](const std::function<int()>&) {
        ++shells;
        shellMode = adapter().mode;
        shellBlink = adapter().blinkEnabled;
        printedBeforeShell = tm_.output();
        return 0;
    });
    ASSERT_NE(markBlinkClock(), 0);
    EXPECT_EQ(dispatch(kAltJ), "");

    EXPECT_EQ(shells, 1);
    // Mode 3 is the 80-column text screen. The terminal itself runs in mode 1, with 40 columns.
    EXPECT_EQ(shellMode, 3);
    EXPECT_TRUE(shellBlink);
    EXPECT_EQ(printedBeforeShell, "\n***** Type EXIT to return to Kestrel Term. *****");
    EXPECT_EQ(adapter().mode, 1);
    EXPECT_FALSE(adapter().blinkEnabled);
    // Setting a video mode loads default colours, font and border, so palette, font and overscan
    // each need restoring on the way back.
    EXPECT_EQ(adapter().dac, dac);
    EXPECT_TRUE(fontIs(0));
    EXPECT_EQ(adapter().overscan, 15);
    EXPECT_EQ(cells(), before);  // the cursor was hidden before the save
    EXPECT_FALSE(blockCursor().shown);
    EXPECT_EQ(blockCursor().lastTurn, 0);
}

// Alt-X: the box stands over the drawn cursor until the answer.
TEST_F(Commands, AltXAnswersExitOnlyForYes) {
    program_.screen().drawCursor(CursorDraw::Show);
    // Taken with the cursor drawn, unlike in the full-screen commands: the box is laid over it,
    // and the cursor must still be there afterwards.
    const ScreenCells before = cells();
    struct Case {
        Text answer;
        Dispatched result;
    };
    for (const Case& c :
         {Case{"y", Dispatched::Exit}, Case{"Y", Dispatched::Exit}, Case{"n", Dispatched::Consumed},
          Case{kEsc, Dispatched::Consumed}, Case{kAltX, Dispatched::Consumed}}) {
        std::string question;
        int questionAttr = -1;
        Timeline timeline(tm_);
        timeline.at(5, [&] {
            question = rowText(12);
            questionAttr = attrAt(12, 20);
        });
        timeline.pressAt(10, c.answer);
        EXPECT_EQ(dispatch(kAltX), "");
        EXPECT_EQ(dispatched(), c.result);
        EXPECT_EQ(question, "EXIT: ARE YOU SURE? Y/N");
        EXPECT_EQ(questionAttr, 0x27);  // yellow on red
        EXPECT_EQ(cells(), before);
        EXPECT_TRUE(blockCursor().shown);
    }
}

TEST_F(Commands, ConfirmedExitEndsTheLoopAndPrintsTheClosingNotice) {
    tm_.pressKey(kAltX);
    tm_.pressKey("y");
    // One pass handles both queued keys: Alt-X opens the prompt, "y" answers it, and false tells
    // the caller to stop looping.
    EXPECT_FALSE(program_.loopPass());
    EXPECT_EQ(tm_.line().sent(), "");
    tm_.clearOutput();
    // shutDown() may leave by throwing ProgramExit. The status is checked in that case, and a
    // plain return is accepted too.
    try {
        program_.shutDown();
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 0);
    }
    // Searching backwards from position 0 can match just at the start, so the notice must be the
    // first thing printed after clearOutput().
    EXPECT_EQ(tm_.output().rfind("Thank you for using Kestrel Term v0.76!\n", 0), 0u)
        << tm_.output();
}

TEST_F(Commands, CommandKeysInTheLoopSendNothing) {
    for (const Text& key : {kAltA, kAltS, kShiftTab, kAltC}) {
        tm_.pressKey(key);
        ASSERT_TRUE(program_.loopPass());
    }
    tm_.advance_ms(100);
    EXPECT_EQ(tm_.line().sent(), "");
    // Shows that the line works, so the silence after the command keys means something.
    tm_.pressKey(kF1);  // not a command: translated and sent
    program_.loopPass();
    tm_.advance_ms(100);
    EXPECT_EQ(tm_.line().sent().size(), 1u);
}

// The commands that draw over the whole terminal: the cursor is hidden
// before the screen is saved, and screen and state come back afterwards.
TEST_F(Commands, FullScreenCommandsRestoreTheTerminal) {
    const ScreenCells before = cells();
    struct Case {
        const char* name;
        Text key;
        // Empty for commands whose transfer mode is not checked.
        std::optional<int16_t> transferMode;
    };
    for (const Case& c : {Case{"Alt-R", kAltR, std::nullopt}, Case{"Alt-D", kAltD, std::nullopt},
                          Case{"PgUp", kPgUp, int16_t{1}}, Case{"PgDn", kPgDn, int16_t{-2}}}) {
        SCOPED_TRACE(c.name);
        // Cleared in each round, so that the mode found after PgUp or PgDn was set by that
        // command.
        program_.xmodem().setTransferMode(xmodem::kNoTransfer);
        program_.screen().drawCursor(CursorDraw::Show);
        // Stays empty if the command returns before 5 cs, in which case there is nothing to check.
        std::optional<bool> shownDuring;
        {
            Timeline timeline(tm_);
            timeline.at(5, [&] { shownDuring = blockCursor().shown; });
            // Esc is what ends the command, and the check for waiting keys below shows that it was
            // taken from the queue.
            timeline.pressAt(10, kEsc);
            EXPECT_EQ(dispatch(c.key), "");
        }
        if (shownDuring) {
            EXPECT_FALSE(*shownDuring);
        }
        if (c.transferMode) {
            EXPECT_EQ(program_.xmodem().transferMode(), *c.transferMode);
        }
        EXPECT_EQ(cells(), before);
        EXPECT_FALSE(blockCursor().shown);
        EXPECT_EQ(blockCursor().lastTurn, 0);
        // The prompts borrowed the hardware cursor; it is back at the terminal's.
        EXPECT_EQ(tm_.platform().console.cursorRow(), program_.screen().cursor().row);
        EXPECT_EQ(tm_.platform().console.cursorCol(), program_.screen().cursor().col);
        EXPECT_EQ(state().charset, Charset::Lower);
        EXPECT_EQ(program_.screen().border(), 14);
        EXPECT_EQ(adapter().overscan, 14);
        EXPECT_EQ(tm_.keysWaiting(), 0u);
    }
}

}  // namespace
}  // namespace kestrel::test
