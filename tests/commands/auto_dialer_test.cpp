// The auto-dialer on the test machine: the number entry, and the dialling
// loop against a scripted modem (echo, replies at given times) and against
// the real virtual modem dialling a TCP server on 127.0.0.1, all on the
// virtual clock.

#include "commands/auto_dialer.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "command_fixture.h"
#include "platform/line/modem/modem_line.h"
#include "support/loopback_server.h"
#include "support/screen_text.h"

namespace kestrel::test {
namespace {

constexpr int64_t kCs_us = 10'000;

// A modem as the dialer sees it: every byte echoed at once; each "ATDT" line
// answered with the next scripted reply, in pieces at given centiseconds
// after its carriage return. Other lines (the carriage return that ends a
// call) are only echoed.
class ScriptedModem {
  public:
    struct Piece {
        int after_cs;
        Text text;
    };
    using Reply = std::vector<Piece>;

    ScriptedModem(ScriptedLine& line, std::vector<Reply> replies) : replies_(std::move(replies)) {
        line.setResponder([this](ScriptedLine& l, uint8_t byte) { onByte(l, byte); });
    }

    // Every line the terminal sent, carriage return included, with the time
    // it was complete.
    const std::vector<std::pair<int64_t, Text>>& lines() const { return lines_; }
    std::vector<Text> lineTexts() const {
        std::vector<Text> out;
        for (const auto& [at, text] : lines_) out.push_back(text);
        return out;
    }

  private:
    void onByte(ScriptedLine& line, uint8_t byte) {
        const int64_t now_us = line.sentLog().back().at_us;
        line.queueReceive(Text(1, static_cast<char>(byte)));
        current_ += static_cast<char>(byte);
        if (byte != '\r') return;
        lines_.emplace_back(now_us, current_);
        if (current_.starts_with("ATDT") && next_ < replies_.size()) {
            for (const Piece& piece : replies_[next_]) {
                line.queueReceiveAt(now_us + piece.after_cs * kCs_us, piece.text);
            }
            ++next_;
        }
        current_.clear();
    }

    std::vector<Reply> replies_;
    std::size_t next_ = 0;
    Text current_;
    std::vector<std::pair<int64_t, Text>> lines_;
};

// Every note the speaker sounds.
class NoteRecorder : public AudioSink {
  public:
    void note(int freq_hz, int64_t start_us, int64_t duration_us) override {
        notes.push_back({freq_hz, start_us, duration_us});
    }
    struct Note {
        int freq_hz;
        int64_t start_us;
        int64_t duration_us;
    };
    std::vector<Note> notes;
};

const Text kReturn = "\r";
const Text kSpace = " ";
const Text kBackspace = "\b";

ScriptedModem::Reply reply(const Text& text, int after_cs = 150) {
    return {{after_cs, text}};
}

class DialerTest : public CommandFixture {
  protected:
    // Runs the dialer as Alt-D does, without restoring the screen afterwards,
    // so the status window can be read.
    // A dialer that does not end when a test expects it to is stopped with
    // Esc after two minutes of virtual time, and the test fails.
    void runDialer() {
        program_.screen().drawCursor(CursorDraw::Hide);
        program_.screen().saveScreen(true);
        start_us_ = tm_.now_us();
        bool stopped = false;
        Timeline guard(tm_);
        for (int at = 12000; at < 13000; at += 100) {
            guard.at(at, [&] {
                stopped = true;
                tm_.pressKey(keys::kEsc);
            });
        }
        program_.dialer().runDialer();
        end_us_ = tm_.now_us();
        EXPECT_FALSE(stopped) << "the dialer went on dialling";
    }
    // The rows of the status window (or the entry box).
    std::string window(int first = 9, int last = 15) { return text(first, last); }
    std::string dialerSent() { return tm_.line().sent(); }
    double secondsTaken() const { return static_cast<double>(end_us_ - start_us_) / 1e6; }

    int64_t start_us_ = 0;
    int64_t end_us_ = 0;
};

// --- the number entry ----------------------------------------------------------

// --- the number entry ----------------------------------------------------------

TEST_F(DialerTest, EntryEditsTheNumberWithinItsEighteenCharacters) {
    Timeline timeline(tm_);
    std::string box;
    std::string colours;
    std::string background;
    int cursorCol = 0;
    bool cursorShown = false;
    std::pair<int, int> cursorShape;
    // Backspace on the empty field, a function key and a cursor key do
    // nothing; of twenty digits the first eighteen are kept.
    for (const Text& key : {kBackspace, keys::kF1, TestMachine::extended(75)}) {
        tm_.pressKey(key);
    }
    tm_.type("12345678901234567890");
    timeline.at(100, [&] {
        box = text(11, 13);
        colours = foregroundText(adapter().text.data(), 11, 13);
        background = backgroundText(adapter().text.data(), 11, 13);
        cursorCol = adapter().cursorCol + 1;
        cursorShown = adapter().cursorVisible;
        cursorShape = {adapter().cursorStart, adapter().cursorEnd};
        tm_.type("\b\b");
    });
    timeline.at(110, [&] { tm_.pressKey(keys::kEsc); });
    runDialer();

    EXPECT_EQ(box, block(R"(

   NUMBER TO DIAL: 123456789012345678

)"));
    const std::string light = "DD" + std::string(36, 'F') + "DD\n";
    EXPECT_EQ(colours, light + light + light);
    const std::string blue = "00" + std::string(36, '6') + "00\n";
    EXPECT_EQ(background, blue + blue + blue);
    EXPECT_EQ(cursorCol, 38);  // after the eighteenth character
    EXPECT_TRUE(cursorShown);
    EXPECT_EQ(cursorShape, (std::pair<int, int>{0, 7}));
    // Backspaces blank the field as they go; Esc keeps what was typed.
    EXPECT_EQ(rowText(12), "NUMBER TO DIAL: 1234567890123456");
    EXPECT_FALSE(adapter().cursorVisible);
    EXPECT_EQ(program_.dialer().dialNumber(), "1234567890123456");
    EXPECT_EQ(dialerSent(), "");
}

TEST_F(DialerTest, TheNextCallOffersTheLastNumberAgain) {
    ScriptedModem modem(tm_.line(), {reply("\r\nCONNECT 2400\r\n")});
    tm_.type("bbs.example");
    tm_.pressKey(keys::kEsc);
    runDialer();
    ASSERT_EQ(dialerSent(), "");

    Timeline timeline(tm_);
    std::string row;
    int cursorCol = 0;
    timeline.at(10, [&] {
        row = rowText(12);
        cursorCol = adapter().cursorCol + 1;
        tm_.type(":6400\r");
    });
    runDialer();
    EXPECT_EQ(row, "NUMBER TO DIAL: BBS.EXAMPLE");
    EXPECT_EQ(cursorCol, 31);
    // Typed keys are kept as typed; only the screen shows capitals.
    EXPECT_EQ(modem.lineTexts(), std::vector<Text>{"ATDTbbs.example:6400\r"});
}

TEST_F(DialerTest, AnEmptyNumberDialsNothing) {
    tm_.type("\r");
    runDialer();
    EXPECT_EQ(dialerSent(), "");
    EXPECT_LT(secondsTaken(), 0.1);
}

// --- dialling against a scripted modem -------------------------------------------

struct DialCase {
    const char* name;
    std::vector<ScriptedModem::Reply> replies;
    // Keys pressed at centiseconds after the number was entered; the command
    // goes out at once and its 15 cs delay ends at about 15.
    std::vector<std::pair<int, Text>> keys;
    std::vector<Text> lines;  // what the modem was sent
    const char* attempt;      // the count shown
    const char* message;      // the status line
    bool connected;           // the call ends connected
};

const Text kDial = "ATDT5551234\r";

std::vector<DialCase> dialCases() {
    const auto connect = reply("\r\nCONNECT 2400\r\n");
    return {
        {"connect_at_once", {connect}, {}, {kDial}, "1", "CONNECT 2400", true},
        {"busy_then_connect",
         {reply("\r\nBUSY\r\n"), connect},
         {},
         {kDial, "\r", kDial},
         "2",
         "CONNECT 2400",
         true},
        {"reply_in_two_pieces_10cs_apart",
         {{{150, "\r\nCONN"}, {160, "ECT 2400\r\n"}}},
         {},
         {kDial},
         "1",
         "CONNECT 2400",
         true},
        {"pieces_60cs_apart_are_two_replies",
         {{{150, "\r\nCONN"}, {210, "ECT 2400\r\n"}}, reply("\r\nCONNECT 1200\r\n")},
         {},
         {kDial, "\r", kDial},
         "2",
         "CONNECT 1200",
         true},
        {"lower_case_connect_without_control_characters",
         {reply("\r\nconnect 1200\r\n")},
         {},
         {kDial},
         "1",
         "CONNECT 1200",
         true},
        {"no_carrier_is_shown_and_redialled",
         {reply("\r\nNO CARRIER\r\n"), connect},
         {},
         {kDial, "\r", kDial},
         "2",
         "CONNECT 2400",
         true},
        {"esc_while_sending_aborts_after_the_echo",
         {connect},
         {{10, keys::kEsc}},
         {kDial, "\r"},
         "1",
         "ABORT",
         false},
        {"return_while_sending_is_thrown_away",
         {connect},
         {{10, kReturn}},
         {kDial},
         "1",
         "CONNECT 2400",
         true},
        {"space_while_sending_is_thrown_away",
         {connect},
         {{10, kSpace}},
         {kDial},
         "1",
         "CONNECT 2400",
         true},
        {"esc_while_waiting_aborts",
         {connect},
         {{100, keys::kEsc}},
         {kDial, "\r"},
         "1",
         "ABORT",
         false},
        {"return_while_waiting_leaves_the_call_running",
         {connect},
         {{100, kReturn}},
         {kDial},
         "1",
         "BREAK",
         false},
        {"space_while_waiting_recycles",
         {connect, connect},
         {{100, kSpace}},
         {kDial, "\r", kDial},
         "2",
         "CONNECT 2400",
         true},
        {"silence_times_out_and_dials_again_at_once",
         {{}, connect},
         {},
         {kDial, kDial},
         "2",
         "CONNECT 2400",
         true},
    };
}

// The cases whose call ends connected, or the others.
std::vector<DialCase> dialCasesThat(bool connected) {
    std::vector<DialCase> cases;
    for (const DialCase& c : dialCases()) {
        if (c.connected == connected) cases.push_back(c);
    }
    return cases;
}

class DialScenario : public DialerTest, public ::testing::WithParamInterface<DialCase> {
  protected:
    // Dials the number against the scripted modem with the case's keys and
    // checks what the modem was sent and how the status window ends.
    void dial() {
        const DialCase& c = GetParam();
        ScriptedModem modem(tm_.line(), c.replies);
        tm_.machine().speaker().setAudioSink(&notes_);
        tm_.type("5551234\r");
        Timeline timeline(tm_);
        for (const auto& [at, key] : c.keys) timeline.pressAt(at, key);
        runDialer();
        tm_.machine().speaker().setAudioSink(nullptr);

        EXPECT_EQ(modem.lineTexts(), c.lines);
        EXPECT_EQ(text(12, 12).substr(15, 3), std::string(" ") + c.attempt + " ");
        EXPECT_EQ(rowText(14), std::string("MESSAGE: ") + c.message);
    }

    NoteRecorder notes_;
};

class DialThatConnects : public DialScenario {};
class DialThatEndsUnconnected : public DialScenario {};

// A connection sounds one note, and the dialer waits for the note's half
// second and more before it returns.
TEST_P(DialThatConnects, EndsAsTheModemSaysWithOneNote) {
    dial();
    ASSERT_EQ(notes_.notes.size(), 1u);
    EXPECT_NEAR(notes_.notes[0].freq_hz, 165, 1);
    EXPECT_GE(end_us_ - notes_.notes[0].start_us, 2'000'000);
}

TEST_P(DialThatEndsUnconnected, EndsAsTheKeysSayWithoutANote) {
    dial();
    EXPECT_TRUE(notes_.notes.empty());
}

const auto caseName = [](const auto& tested) { return std::string(tested.param.name); };
INSTANTIATE_TEST_SUITE_P(Cases, DialThatConnects, ::testing::ValuesIn(dialCasesThat(true)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Cases, DialThatEndsUnconnected, ::testing::ValuesIn(dialCasesThat(false)),
                         caseName);

TEST_F(DialerTest, StatusWindowShowsTheCallInPlace) {
    ScriptedModem modem(tm_.line(), {reply("\r\nBUSY\r\n"), reply("\r\nCONNECT 2400\r\n")});
    tm_.type("555-1234\r");
    Timeline timeline(tm_);
    std::string before;
    std::string pausing;
    timeline.at(30, [&] { before = text(9, 15); });
    // BUSY is judged at about 216 cs, the next command goes out at about 370.
    timeline.at(300, [&] { pausing = text(9, 15); });
    runDialer();

    EXPECT_EQ(before, block(R"(

       DIALING: 555-1234

       ATTEMPT: 1        TIME: 0

       MESSAGE: NONE

)"));
    EXPECT_EQ(pausing, block(R"(

       PAUSING...

       ATTEMPT: 1        TIME: 0

       MESSAGE: BUSY

)"));
    EXPECT_EQ(text(9, 15), block(R"(

       DIALING: 555-1234

       ATTEMPT: 2        TIME: 2

       MESSAGE: CONNECT 2400

)"));
    // Light grey labels; the number, the count, the time and the messages
    // in white, as each print keeps the colour the one before it left.
    EXPECT_EQ(foregroundText(adapter().text.data(), 9, 15), block(R"(
DDDDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFDDDD
DDDDFFFFFFFFFFFF1111111111111111111FDDDD
DDDDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFDDDD
DDDDFFFFFFFFFFF11FFFFFFFFFFFFF11111FDDDD
DDDDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFDDDD
DDDDFFFFFFFFFFFF11111111111111111111DDDD
DDDDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFDDDD
)"));
    EXPECT_EQ(backgroundText(adapter().text.data(), 10, 10),
              "0000" + std::string(32, '6') + "0000\n");
}

TEST_F(DialerTest, ShownTimeStartsAtOneAndTheAttemptEndsWhenItWouldPassForty) {
    ScriptedModem modem(tm_.line(), {{}, reply("\r\nCONNECT 2400\r\n")});
    tm_.type("5551234\r");
    Timeline timeline(tm_);
    std::vector<std::string> times;
    for (const int at : {70, 160, 3960, 4012}) {
        timeline.at(at, [&] { times.push_back(rowText(12)); });
    }
    std::string timeoutShown;
    timeline.at(4020, [&] { timeoutShown = rowText(14); });
    runDialer();

    const std::string row = "ATTEMPT: 1        TIME: ";
    EXPECT_EQ(times, (std::vector<std::string>{row + "1", row + "2", row + "40", row + "40"}));
    EXPECT_EQ(timeoutShown, "MESSAGE: TIMEOUT");
    ASSERT_EQ(modem.lines().size(), 2u);
    // The 15 cs delay and the 50 cs of quiet end 67 cs after the command went
    // out; the attempt clock then starts at 1 s and gives up past 40.5 s.
    const double between_cs =
        static_cast<double>(modem.lines()[1].first - modem.lines()[0].first) / 1e4;
    EXPECT_NEAR(between_cs, 67 + 3951, 2);
}

// A dialer on a machine of its own, which steps through every hundredth
// or not, dialling a number against a scripted modem.
class OneDial : public DialerTest {
  public:
    struct Run {
        std::vector<std::pair<int64_t, Text>> lines;
        std::string window;
        int64_t took_us = 0;
        uint64_t waits = 0;
    };
    void TestBody() override {}
    Run dial(const std::vector<ScriptedModem::Reply>& replies, bool stepping) {
        SetUp();
        tm_.lookAtEveryStep(stepping);
        ScriptedModem modem(tm_.line(), replies);
        tm_.type("5551234\r");
        const uint64_t waits = tm_.machine().waits();
        runDialer();
        Run run{{}, window(), end_us_ - start_us_, tm_.machine().waits() - waits};
        for (const auto& [at, text] : modem.lines()) run.lines.emplace_back(at - start_us_, text);
        return run;
    }
};

// The dialer's waits say what they await (the next change of the shown
// time, the end of a reply, the quiet after the echo, the pause after the
// connect note), so a call takes a few waits for each second it shows and
// each pause, and ends with the same lines at the same times that stepping
// through every hundredth gives.
TEST(DialerWaits, ACallEndsWhereSteppingEndsItInAFewWaits) {
    struct Case {
        const char* name;
        std::vector<ScriptedModem::Reply> replies;
        uint64_t mostWaits;
    };
    const Case cases[] = {
        // 40 seconds shown, then the call.
        {"an attempt that runs out", {{}, reply("\r\nCONNECT 2400\r\n")}, 400},
        // A reply is complete once nothing more of it came for 0.4 s.
        {"a reply without a line end", {reply("\r\nBUSY"), reply("\r\nCONNECT 2400\r\n")}, 140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OneDial::Run stepped = OneDial().dial(c.replies, true);
        const OneDial::Run skipped = OneDial().dial(c.replies, false);
        EXPECT_NE(stepped.window.find("CONNECT 2400"), std::string::npos);
        EXPECT_EQ(skipped.lines, stepped.lines);
        EXPECT_EQ(skipped.window, stepped.window);
        EXPECT_EQ(skipped.took_us, stepped.took_us);
        EXPECT_GT(stepped.waits, 5 * c.mostWaits);
        EXPECT_LE(skipped.waits, c.mostWaits);
    }
}

TEST(DialerSeconds, RoundHalfToEven) {
    const std::vector<std::pair<Centiseconds, int32_t>> cases{
        {0, 0},   {49, 0},  {50, 0},  {51, 1},    {100, 1},   {150, 2},
        {250, 2}, {251, 3}, {350, 4}, {4050, 40}, {4051, 41}, {4150, 42}};
    for (const auto& [elapsed, seconds] : cases) {
        EXPECT_EQ(roundedSeconds(elapsed), seconds) << elapsed;
    }
    // The last hundredth each second is shown in, which a pass watches for.
    for (int32_t seconds = 0; seconds <= 45; ++seconds) {
        const Centiseconds last = AutoDialer::lastShowing(seconds);
        EXPECT_EQ(roundedSeconds(last), seconds) << seconds;
        EXPECT_EQ(roundedSeconds(last + 1), seconds + 1) << seconds;
    }
}

TEST_F(DialerTest, LeavingWaitsOneAndAHalfSecondsUnlessAKeyIsPressed) {
    for (const bool early : {false, true}) {
        SCOPED_TRACE(early);
        ScriptedModem modem(tm_.line(), {reply("\r\nCONNECT 2400\r\n", 400)});
        tm_.type("5551234\r");
        Timeline timeline(tm_);
        timeline.pressAt(100, kReturn);
        if (early) timeline.pressAt(150, "x");
        runDialer();
        EXPECT_NEAR(secondsTaken(), early ? 1.5 : 2.5, 0.05);
        // Leaving empties the receive ring; the call goes on in the modem.
        EXPECT_EQ(program_.uart().comReceiveCount(), 0);
        tm_.line().takeSent();
    }
}

// --- against the real virtual modem and a TCP server -------------------------------

// A server on 127.0.0.1 that refuses calls until listen() is called.
struct LocalServer : LoopbackServer {
    LocalServer() : LoopbackServer(Start::Refusing) {}
};

class DialerModemTest : public DialerTest {
  protected:
    DialerModemTest() : DialerTest() {
        tm_.machine().attachLine(1, makeModemLine(tm_.clock(), modemErrors_, ""));
    }
    // Dials the server and takes the call; the terminal then has carrier.
    void connectTo(LocalServer& server) {
        server.listen();
        tm_.type("127.0.0.1:" + std::to_string(server.port()) + "\r");
        runDialer();
        ASSERT_EQ(rowText(14), "MESSAGE: CONNECT 2400");
        ASSERT_TRUE(server.accept());
        ASSERT_NE(program_.uart().comCarrier(), 0);
        program_.screen().restoreScreen(true);
    }
    // What the modem answers the terminal within a second.
    std::string modemSays() {
        std::string said;
        tm_.runUntil(
            [&] {
                said += program_.display().readReceived();
                return false;
            },
            1'000'000);
        return said;
    }

    std::ostringstream modemErrors_;
};

TEST_F(DialerModemTest, ARefusedCallIsRedialledUntilTheServerAnswers) {
    LocalServer server;
    tm_.type("127.0.0.1:" + std::to_string(server.port()) + "\r");
    Timeline timeline(tm_);
    std::string firstReply;
    // The refusal is reported a second after the echo, judged at about
    // 210 cs; the hang-up pause lasts past 360 cs.
    timeline.at(300, [&] {
        firstReply = rowText(14);
        server.listen();
    });
    runDialer();
    EXPECT_EQ(firstReply, "MESSAGE: NO CARRIER");
    EXPECT_EQ(text(12, 12).substr(15, 3), " 2 ");
    EXPECT_EQ(rowText(14), "MESSAGE: CONNECT 2400");
    EXPECT_TRUE(server.called());
    EXPECT_NE(program_.uart().comCarrier(), 0);
    EXPECT_EQ(modemErrors_.str(), "");
}

TEST_F(DialerModemTest, AltHHangsUpByDroppingDtr) {
    LocalServer server;
    connectTo(server);
    tm_.type("y");
    EXPECT_EQ(dispatch(keys::kAltH), "");
    // DTR alone ended the call (&D2): no carrier after DTR came back, so no
    // escape and no ATH0 were sent.
    EXPECT_EQ(server.untilHungUp(), std::optional<std::string>(""));
    EXPECT_EQ(program_.uart().comCarrier(), 0);
    EXPECT_EQ(modemSays(), "\r\nNO CARRIER\r\n");
}

TEST_F(DialerModemTest, AltHUsesTheEscapeAndAth0WhenDtrIsIgnored) {
    program_.uart().comSend("AT&D0\r");
    ASSERT_EQ(modemSays(), "AT&D0\r\r\nOK\r\n");
    LocalServer server;
    connectTo(server);
    tm_.type("Y");
    EXPECT_EQ(dispatch(keys::kAltH), "");
    // The escape's pluses reach the remote as data, as on a real modem; the
    // guard times around them made it an escape, and ATH0 hung up.
    EXPECT_EQ(server.untilHungUp(), std::optional<std::string>("+++"));
    EXPECT_EQ(program_.uart().comCarrier(), 0);
    EXPECT_NE(modemSays().find("ATH0\r\r\nOK\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::test
