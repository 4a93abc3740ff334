// The modem as the UART sees it: command mode, dialling, online data, the
// escape, hanging up from either side, DCD. A scripted connection stands in
// for the remote system; the clock is virtual.

#include "platform/line/modem/modem_line.h"

#include <gtest/gtest.h>

#include <string>

#include "modem_fixture.h"

namespace kestrel::test {
namespace {

// Drives the modem from both ends: type() and received() act as the terminal, the fields of the
// scripted connection act as the remote, and pass_ms() moves time. Calls go from Command through
// Dialling to Online, with OnlineCommand after an escape, and the tests check replies together
// with state, carrier and the number of opens and closes. The modem notices a changed remote or a
// later clock when it is next called, not by itself. Reading matters too: a dial result is held
// back until the terminal has taken the echo, so many tests call received() right after dialling.
TEST_F(ModemTest, EchoesCommandsAndAnswers) {
    type("AT\r");
    // The first CR is the echo of the typed one; the CR LF after it opens the verbose result.
    EXPECT_EQ(received(), "AT\r\r\nOK\r\n");
    type("ATE0\r");
    // Echo happens as the characters come in, so ATE0 itself is still echoed and the next command
    // is the first that isn't.
    EXPECT_EQ(received(), "ATE0\r\r\nOK\r\n");
    type("ATV0\r");
    EXPECT_EQ(received(), "0\r");
    type("ATS12?\r");
    EXPECT_EQ(received(), "050\r\n0\r");
    type("ATXYZ\r");
    EXPECT_EQ(received(), "4\r");
    type("ATZ\r");
    // Z turns echo back on, but this line was typed while it was off, so just the answer appears.
    // The echoed noise below shows the new setting, and that a line without AT gets no reply.
    EXPECT_EQ(received(), "\r\nOK\r\n");
    type("noise\r");
    EXPECT_EQ(received(), "noise\r");
}

TEST_F(ModemTest, ReadsInSmallPieces) {
    type("ATI\r");
    // Output left unread must keep its order: echo, information text and result come out in
    // sequence however small the reads are.
    std::string out;
    uint8_t byte = 0;
    while (modem->read(&byte, 1) == 1) out += static_cast<char>(byte);
    EXPECT_EQ(out, "ATI\r\r\nKESTREL VIRTUAL MODEM\r\n\r\nOK\r\n");
}

TEST_F(ModemTest, TooLongACommandIsAnError) {
    // Without echo the reply stands alone; otherwise the 303 typed characters would come before
    // it.
    type("ATE0\r");
    received();
    // 300 characters after AT overrun the command buffer. It flags the line instead of cutting it
    // short, and the modem answers the flag with ERROR.
    type("AT" + std::string(300, 'E') + "\r");
    EXPECT_EQ(received(), "\r\nERROR\r\n");
}

TEST_F(ModemTest, DialConnectsAndReportsThePortSpeed) {
    type("ATDT bbs.example.org:6400\r");
    EXPECT_EQ(received(), "ATDT bbs.example.org:6400\r");
    EXPECT_EQ(modem->state(), ModemLine::State::Dialling);
    EXPECT_EQ(remote->opens, 1);
    EXPECT_EQ(remote->openedHost, "bbs.example.org");
    EXPECT_EQ(remote->openedPort, 6400);
    EXPECT_EQ(remote->openedProtocol, Transport::Detect);
    EXPECT_FALSE(dcd());

    // The speed changes from the fixture's 2400 while the call is being set up. CONNECT must name
    // the speed in force when it is sent, not the one at dialling.
    LineSettings settings;
    settings.divisor = Speed::of(9600)->divisor();
    modem->configure(settings);
    remote->state = ConnectionState::Connected;
    // The result waits until the line has been quiet for a while after the
    // echo, so that a dialer reading away the echo does not swallow it.
    pass_ms(900);
    EXPECT_EQ(received(), "");
    pass_ms(200);
    EXPECT_EQ(received(), "\r\nCONNECT 9600\r\n");
    EXPECT_EQ(modem->state(), ModemLine::State::Online);
    EXPECT_TRUE(dcd());
}

TEST_F(ModemTest, ResultDelayCountsFromWhenTheEchoWasTaken) {
    type("ATDT bbs.example.org\r");
    remote->state = ConnectionState::Connected;
    // The connection is up for three seconds, yet the delay has not begun to run because the echo
    // is unread. It starts at the read below: 900 ms later there is still nothing, after 1100 ms
    // the result is there.
    pass_ms(3000);
    // Nothing read yet: the echo is still waiting, so is the result.
    EXPECT_EQ(modem->state(), ModemLine::State::Dialling);
    EXPECT_EQ(received(), "ATDT bbs.example.org\r");
    pass_ms(900);
    EXPECT_EQ(received(), "");
    pass_ms(200);
    EXPECT_EQ(received(), "\r\nCONNECT 2400\r\n");
}

TEST_F(ModemTest, DeadlineWakesTheMachineForTheResult) {
    type("ATDT bbs.example.org\r");
    received();
    remote->state = ConnectionState::Connected;
    // The modem has to see the new state before its deadline can refer to the result.
    modem->service();
    const int64_t wait_us = modem->nextDeadline_us();
    EXPECT_GT(wait_us, 0);
    EXPECT_LE(wait_us, ModemLine::kDialReportDelay_us);
    // One jump by exactly the announced time, then one service call. A machine sleeping until the
    // deadline must find the result ready, neither early nor in need of another wait.
    clock.advance_us(wait_us);
    modem->service();
    EXPECT_EQ(received(), "\r\nCONNECT 2400\r\n");
}

// The failure is a field of its own because the connection state is Failed in all these rows; the
// reason alone separates NO ANSWER from NO CARRIER.
struct FailureCase {
    const char* name;
    ConnectionState state;
    ConnectionFailure failure;
    const char* verbose;
};

TEST_F(ModemTest, FailedCallsReportWhatHappened) {
    const FailureCase cases[] = {
        {"refused", ConnectionState::Failed, ConnectionFailure::Refused, "\r\nNO CARRIER\r\n"},
        {"unresolved", ConnectionState::Failed, ConnectionFailure::Unresolved,
         "\r\nNO CARRIER\r\n"},
        {"unreachable", ConnectionState::Failed, ConnectionFailure::Unreachable,
         "\r\nNO CARRIER\r\n"},
        {"timed out", ConnectionState::Failed, ConnectionFailure::TimedOut, "\r\nNO ANSWER\r\n"},
    };
    // One modem takes the calls in turn, so each failure has to leave it ready to dial again.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        type("ATDT bbs.example.org\r");
        received();
        remote->state = c.state;
        remote->failureReason = c.failure;
        pass_ms(1100);
        EXPECT_EQ(received(), c.verbose);
        EXPECT_EQ(modem->state(), ModemLine::State::Command);
        EXPECT_FALSE(dcd());
        // The script left the connection Failed, and close() is what makes it Idle, so this shows
        // that the modem closed it.
        EXPECT_EQ(remote->state, ConnectionState::Idle);
    }
}

TEST_F(ModemTest, ClosedBeforeTheReportIsBusy) {
    type("ATDT bbs.example.org\r");
    received();
    remote->state = ConnectionState::Connected;
    // Up for 300 ms, well inside the delay before the report. The remote is gone before CONNECT
    // could be sent, so the terminal gets BUSY and no sign of the short connection.
    pass_ms(300);
    remote->state = ConnectionState::Closed;
    pass_ms(1000);
    EXPECT_EQ(received(), "\r\nBUSY\r\n");
    EXPECT_EQ(modem->state(), ModemLine::State::Command);
}

TEST_F(ModemTest, NoAnswerAfterS7Seconds) {
    // A register set earlier on the line already applies to the dial behind it. The wait is then 5
    // s: silent at 4.9 s, given up at 5.1 s with the connection closed by the modem.
    type("ATS7=5DT bbs.example.org\r");
    received();
    pass_ms(4900);
    EXPECT_EQ(received(), "");
    EXPECT_EQ(remote->closes, 0);
    pass_ms(200);
    EXPECT_EQ(received(), "\r\nNO ANSWER\r\n");
    EXPECT_EQ(remote->closes, 1);
    EXPECT_EQ(modem->state(), ModemLine::State::Command);
}

TEST_F(ModemTest, DefaultWaitEndsBeforeTheDialerGivesUp) {
    type("ATDT bbs.example.org\r");
    received();
    // S7 is 30 by default, so nothing is said at 29.9 s and NO ANSWER has come by 30.1 s.
    pass_ms(29'900);
    EXPECT_EQ(received(), "");
    pass_ms(200);
    EXPECT_EQ(received(), "\r\nNO ANSWER\r\n");
}

TEST_F(ModemTest, AnyKeyWhileDiallingAbandonsTheCall) {
    type("ATDT bbs.example.org\r");
    received();
    pass_ms(2000);
    // The key is used up by cancelling: it is neither echoed nor kept as the start of a command.
    type("\r");
    EXPECT_EQ(received(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(modem->state(), ModemLine::State::Command);
    EXPECT_EQ(remote->closes, 1);
    // Later bytes are commands again.
    type("AT\r");
    EXPECT_EQ(received(), "AT\r\r\nOK\r\n");
}

TEST_F(ModemTest, UnlistedNumberGivesNoCarrierWithoutConnecting) {
    type("ATDT555-1234\r");
    received();
    pass_ms(1100);
    EXPECT_EQ(received(), "\r\nNO CARRIER\r\n");
    // The book is empty and 555-1234 looks like a phone number, so no target comes out and the
    // connection is never opened. The terminal still gets an ordinary call result.
    EXPECT_EQ(remote->opens, 0);
}

TEST_F(ModemTest, DialStringPrefixAndS50ChooseTheProtocol) {
    struct Case {
        const char* command;
        Transport protocol;
    };
    // A prefix in the dial string beats S50, as "ATS50=2DT tcp:host" shows by giving Raw. S50
    // keeps its value from row to row, so the order matters: the first rows rely on the default,
    // and the last has to set 0 itself.
    const Case cases[] = {
        {"ATDT host\r", Transport::Detect},        {"ATDT tcp:host\r", Transport::Raw},
        {"ATDT telnet:host\r", Transport::Telnet}, {"ATS50=1DT host\r", Transport::Raw},
        {"ATS50=2DT host\r", Transport::Telnet},   {"ATS50=2DT tcp:host\r", Transport::Raw},
        {"ATS50=0DT host\r", Transport::Detect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        type(c.command);
        EXPECT_EQ(remote->openedProtocol, c.protocol);
        // Abandons the call, so that the next row is read as a command and not as the key that
        // cancels this one.
        type("\r");
        received();
    }
}

class PhoneBookModemTest : public ModemTest {
  protected:
    // Static because its result is an argument to the base constructor, which runs before there is
    // a complete object to call a member on.
    static PhoneBook book() {
        PhoneBook b;
        b.add("555-1234", "tcp:bbs.example.org:6400");
        return b;
    }
    PhoneBookModemTest() : ModemTest(book()) {}
};

TEST_F(PhoneBookModemTest, DialsANumberFromThePhoneBook) {
    type("ATDT (555) 12-34\r");
    EXPECT_EQ(remote->openedHost, "bbs.example.org");
    EXPECT_EQ(remote->openedPort, 6400);
    EXPECT_EQ(remote->openedProtocol, Transport::Raw);
}

TEST_F(ModemTest, OnlineDataPassesBothWays) {
    connect();
    std::string data;
    // All 256 byte values, control characters and the high half included, have to pass unchanged
    // in both directions.
    for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
    type(data);
    EXPECT_EQ(remote->toRemote, data);
    remote->fromRemote = data;
    EXPECT_EQ(received(), data);
    // Commands are data now.
    type("ATH0\r");
    EXPECT_EQ(remote->toRemote, data + "ATH0\r");
    // Online, the modem does not echo; whatever shows on the terminal would have to come from the
    // remote.
    EXPECT_EQ(received(), "");
    EXPECT_EQ(modem->state(), ModemLine::State::Online);
}

TEST_F(ModemTest, PlusesInsideAFastStreamAreData) {
    connect();
    // 100 KB with "+++" all through it, sent in the UART's pace of one
    // byte per character time (about 4 ms at 2400 bps), with no pause.
    std::string sent;
    // Positions 0 to 2 of each thousand are pluses, which makes 103 runs of "+++". At 4 ms a byte
    // the gaps stay far below the one second guard time, so none of them may escape.
    for (int i = 0; i < 100 * 1024; ++i) {
        const char byte = (i % 1000 < 3) ? '+' : static_cast<char>('a' + i % 26);
        sent += byte;
        type(std::string(1, byte));
        clock.advance_us(4'000);
        modem->service();
    }
    // Three pluses at the very end, followed by silence, had no silence
    // before them: still data.
    type("+++");
    sent += "+++";
    pass_ms(3000);
    EXPECT_EQ(remote->toRemote, sent);
    EXPECT_EQ(received(), "");
    EXPECT_EQ(modem->state(), ModemLine::State::Online);
    EXPECT_TRUE(dcd());

    // The same stream with the guard times around the pluses escapes.
    type("+++");
    // The 3 s waited above now serve as the silence before the pluses, and this wait as the
    // silence after them.
    pass_ms(1100);
    EXPECT_EQ(received(), "\r\nOK\r\n");
    EXPECT_EQ(modem->state(), ModemLine::State::OnlineCommand);
}

TEST_F(ModemTest, EscapeWithGuardTimesEntersCommandModeAndKeepsTheCall) {
    connect();
    type("some data");
    pass_ms(1100);
    // The pluses may come one by one. Gaps of 100 ms are shorter than the guard time, so the three
    // still count as one escape.
    type("+");
    pass_ms(100);
    type("+");
    pass_ms(100);
    type("+");
    // The closing guard time runs from the third plus: 900 ms is too short, and the 200 ms further
    // down takes it past one second.
    pass_ms(900);
    EXPECT_EQ(received(), "");
    EXPECT_EQ(modem->state(), ModemLine::State::Online);
    pass_ms(200);
    EXPECT_EQ(received(), "\r\nOK\r\n");
    EXPECT_EQ(modem->state(), ModemLine::State::OnlineCommand);
    EXPECT_TRUE(dcd());
    EXPECT_EQ(remote->closes, 0);
    // The pluses went out as data, as on a real modem.
    EXPECT_EQ(remote->toRemote, "some data+++");

    // Data from the remote waits while in command mode.
    remote->fromRemote = "hello";
    type("ATS12?\r");
    EXPECT_EQ(received(), "ATS12?\r\r\n050\r\n\r\nOK\r\n");
    type("ATO\r");
    // The held "hello" follows the CONNECT result, so the terminal knows it is online before
    // remote data arrives.
    EXPECT_EQ(received(), "ATO\r\r\nCONNECT 2400\r\nhello");
    EXPECT_EQ(modem->state(), ModemLine::State::Online);
    type("more");
    EXPECT_EQ(remote->toRemote, "some data+++more");
}

TEST_F(ModemTest, GuardTimeFollowsS12) {
    type("ATS12=10\r");  // a fifth of a second
    received();
    connect();
    // S12=10 means 10 times 20 ms, or 200 ms. The 300 ms before and 250 ms after the pluses are
    // enough for that, but neither would do for the default second.
    pass_ms(300);
    type("+++");
    pass_ms(250);
    EXPECT_EQ(received(), "\r\nOK\r\n");
}

TEST_F(ModemTest, EscapeDeadlineWakesTheMachine) {
    connect();
    pass_ms(1100);
    type("+++");
    const int64_t wait_us = modem->nextDeadline_us();
    // Exact, because the clock has not moved since the last plus: the whole guard time is still to
    // come.
    EXPECT_EQ(wait_us, 1'000'000);
    clock.advance_us(wait_us);
    modem->service();
    EXPECT_EQ(received(), "\r\nOK\r\n");
}

TEST_F(ModemTest, HangUpWithEscapeAndAth0) {
    connect();
    pass_ms(1500);
    type("+++");
    pass_ms(1500);
    EXPECT_EQ(received(), "\r\nOK\r\n");
    type("ATH0\r");
    EXPECT_EQ(received(), "ATH0\r\r\nOK\r\n");
    EXPECT_EQ(modem->state(), ModemLine::State::Command);
    EXPECT_FALSE(dcd());
    EXPECT_EQ(remote->closes, 1);
    EXPECT_EQ(remote->state, ConnectionState::Idle);
    type("ATO\r");
    // With no call left, O cannot go online and answers NO CARRIER.
    EXPECT_EQ(received(), "ATO\r\r\nNO CARRIER\r\n");
}

TEST_F(ModemTest, DialWhileOnlineCommandIsAnError) {
    connect();
    pass_ms(1100);
    type("+++");
    pass_ms(1100);
    received();
    type("ATDT other\r");
    EXPECT_EQ(received(), "ATDT other\r\r\nERROR\r\n");
    // Still one: the refused dial must not touch the call that is up.
    EXPECT_EQ(remote->opens, 1);
    // H0 on the same line clears the way. The hang-up has to be carried out before the dial, or
    // this would be an error like the one above.
    type("ATH0DT other\r");
    EXPECT_EQ(remote->opens, 2);
    EXPECT_EQ(modem->state(), ModemLine::State::Dialling);
}

TEST_F(ModemTest, ResetWhileOnlineCommandHangsUp) {
    connect();
    pass_ms(1100);
    type("+++");
    pass_ms(1100);
    received();
    type("ATZ\r");
    // A hang-up the terminal asked for is answered with OK; NO CARRIER is for calls lost in other
    // ways.
    EXPECT_EQ(received(), "ATZ\r\r\nOK\r\n");
    EXPECT_FALSE(dcd());
    EXPECT_EQ(remote->closes, 1);
}

TEST_F(ModemTest, DroppingDtrHangsUp) {
    connect();
    type("data");
    // The first argument is DTR. The drop acts within this call, so carrier is already gone
    // without a service call.
    modem->setControl(false, true);
    EXPECT_FALSE(dcd());
    EXPECT_EQ(modem->state(), ModemLine::State::Command);
    EXPECT_EQ(remote->closes, 1);
    EXPECT_EQ(received(), "\r\nNO CARRIER\r\n");
    modem->setControl(true, true);
    type("AT\r");
    EXPECT_EQ(received(), "AT\r\r\nOK\r\n");
}

TEST_F(ModemTest, DroppingDtrWhileDiallingAbandonsTheCall) {
    type("ATDT bbs.example.org\r");
    received();
    modem->setControl(false, true);
    EXPECT_EQ(received(), "\r\nNO CARRIER\r\n");
    // There was no carrier to lose yet, but the pending connection still has to be closed.
    EXPECT_EQ(remote->closes, 1);
}

TEST_F(ModemTest, DtrHandlingFollowsAmpersandD) {
    // &D0: ignored.
    type("AT&D0\r");
    received();
    connect();
    modem->setControl(false, true);
    modem->setControl(true, true);
    EXPECT_EQ(modem->state(), ModemLine::State::Online);
    EXPECT_EQ(received(), "");

    // &D1: to command mode, the call stays.
    modem->setControl(false, true);
    // &D0 is still in force, so this second drop is ignored as well. To change the mode the test
    // first has to escape to command mode.
    modem->setControl(true, true);
    EXPECT_EQ(modem->state(), ModemLine::State::Online);
    pass_ms(1100);
    type("+++");
    pass_ms(1100);
    received();
    // Sets the mode and returns to the call in one line, which works because O comes last.
    type("AT&D1O\r");
    received();
    modem->setControl(false, true);
    // No pluses and no guard time: the drop itself leads to command mode, and the call stays up.
    EXPECT_EQ(modem->state(), ModemLine::State::OnlineCommand);
    EXPECT_EQ(received(), "\r\nOK\r\n");
    EXPECT_TRUE(dcd());

    // &D3: hangs up and resets (echo back on, &D back to 2).
    modem->setControl(true, true);
    // The drop under &D1 left the modem taking commands, so no escape is needed here. E0 is there
    // to be undone, which makes the reset visible in the checks below.
    type("ATE0&D3O\r");
    received();
    modem->setControl(false, true);
    EXPECT_EQ(received(), "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(dcd());
    EXPECT_TRUE(modem->registers().echo);
    EXPECT_EQ(modem->registers().dtrMode, DtrMode::HangUp);
}

TEST_F(ModemTest, DtrDropWhenIdleSaysNothing) {
    modem->setControl(false, false);
    modem->setControl(true, true);
    // NO CARRIER reports the loss of a call, and without one there is nothing to report.
    EXPECT_EQ(received(), "");
}

TEST_F(ModemTest, RemoteClosingHangsUpAfterItsLastData) {
    connect();
    remote->fromRemote = "goodbye";
    remote->state = ConnectionState::Closed;
    // One service call takes in the remote's last bytes, closes the connection and returns to
    // Command. The carrier lags behind that state, as the reads below show.
    modem->service();
    EXPECT_EQ(modem->state(), ModemLine::State::Command);
    EXPECT_EQ(remote->closes, 1);
    // Read as the UART reads, a byte at a time: carrier stays while the
    // remote's data is still coming, and for S10 (1.4 s) after the terminal
    // has taken the last of it; then it goes and NO CARRIER follows.
    std::string data;
    // Carrier is noted after each byte, which ties its fall to a place in the data and not just to
    // a time.
    std::vector<bool> carrierAfter;
    uint8_t byte = 0;
    const auto readAll = [&] {
        while (modem->read(&byte, 1) == 1) {
            data += static_cast<char>(byte);
            carrierAfter.push_back(dcd());
        }
    };
    readAll();
    EXPECT_EQ(data, "goodbye");
    EXPECT_TRUE(dcd());
    EXPECT_EQ(modem->nextDeadline_us(), 1'400'000);
    // Stops 1 ms short of the 1.4 s. The last millisecond is added below, and the read alone
    // brings out the change without a service call.
    clock.advance_us(1'399'000);
    readAll();
    EXPECT_EQ(data, "goodbye");
    EXPECT_TRUE(dcd()) << "the carrier went before S10 had passed";
    clock.advance_us(1'000);
    readAll();
    EXPECT_EQ(data, "goodbye\r\nNO CARRIER\r\n");
    std::vector<bool> expected(data.size(), false);
    // Seven is the length of "goodbye". The other 14 bytes are the NO CARRIER result, which must
    // find the carrier already gone.
    std::fill_n(expected.begin(), 7, true);
    EXPECT_EQ(carrierAfter, expected);
    EXPECT_FALSE(dcd());
}

TEST_F(ModemTest, RemoteClosingDuringCommandModeHangsUp) {
    connect();
    pass_ms(1100);
    type("+++");
    pass_ms(1100);
    received();
    remote->state = ConnectionState::Closed;
    modem->service();
    // The clock has not moved since the remote closed: with no remote data left to deliver, the
    // S10 wait does not apply and carrier drops at once.
    EXPECT_EQ(received(), "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(dcd());
}

TEST_F(ModemTest, CarrierDetectFollowsAmpersandC) {
    EXPECT_FALSE(dcd());
    type("AT&C0\r");
    // No call is up: &C0 holds carrier on regardless, and &C1 ties it to the call again.
    EXPECT_TRUE(dcd());
    type("AT&C1\r");
    EXPECT_FALSE(dcd());
    const ModemStatus s = modem->status();
    EXPECT_TRUE(s.cts);
    EXPECT_TRUE(s.dsr);
    EXPECT_FALSE(s.ri);
}

TEST_F(ModemTest, QuietModemStillConnects) {
    type("ATQ1E0\r");
    // This is the echo alone. Echo was still on while the line was typed, and Q1 already holds
    // back its OK.
    EXPECT_EQ(received(), "ATQ1E0\r");
    type("ATDT host\r");
    remote->state = ConnectionState::Connected;
    pass_ms(1100);
    EXPECT_EQ(received(), "");
    EXPECT_EQ(modem->state(), ModemLine::State::Online);
}

TEST_F(ModemTest, DialerSequence) {
    // What the dialer and Alt-H do: "ATDT" + number + CR, the reply, then
    // DTR dropped for 1.5 s, and "+++", 1.5 s, "ATH0" CR when carrier stays.
    type("AT&D0\r");
    received();
    type("ATDTbbs.example.org:6400\r");
    // The dialer reads the echo until 50 cs pass without a byte.
    EXPECT_EQ(received(), "ATDTbbs.example.org:6400\r");
    remote->state = ConnectionState::Connected;
    // Longer than the half second of quiet the dialer waits for, so its reading of the echo ends
    // before the result arrives and CONNECT is left for the next read.
    pass_ms(510);
    EXPECT_EQ(received(), "");
    pass_ms(600);
    EXPECT_NE(received().find("CONNECT"), std::string::npos);

    modem->setControl(false, true);
    // The line is idle meanwhile, so this time also counts as the silence needed before the
    // pluses.
    pass_ms(1500);
    modem->setControl(true, true);
    ASSERT_TRUE(dcd());  // &D0 kept the call
    type("+++");
    pass_ms(1500);
    type("ATH0\r");
    pass_ms(500);
    // Read in one go: the OK of the escape, then the echo and the OK of ATH0.
    EXPECT_EQ(received(), "\r\nOK\r\nATH0\r\r\nOK\r\n");
    EXPECT_FALSE(dcd());
}

}  // namespace
}  // namespace kestrel::test
