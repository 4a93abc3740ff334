// telnet: and tcp: lines against a real peer on 127.0.0.1: negotiation as a
// BBS does it, 200 KB each way, carrier on connect, close and reset, and the
// failures that must leave a line without carrier.

#include "platform/line/network/network_line.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "line_test_support.h"
#include "platform/host/host_clock.h"
#include "platform/line/network/tcp_connection.h"
#include "support/loopback_server.h"

namespace kestrel {
namespace {

using namespace linetest;
using std::chrono::seconds;

bool carrier(SerialLine& line) {
    return line.status().dcd;
}

// --- negotiation -----------------------------------------------------------------

TEST(TelnetLine, NegotiatesWithABbsAndPassesItsDataIntact) {
    ScratchDir dir;
    // Data with every byte value, the telnet-special ones among them.
    Bytes payload;
    for (int i = 0; i < 256; ++i) payload.push_back(static_cast<uint8_t>(i));
    const Bytes special{0xFF, 0xFF, 0x0D, 0x00, 0x0D, 0x0A, 0xFF, 0xFB, 0x01};
    payload.insert(payload.end(), special.begin(), special.end());
    writeFile(dir / "send", payload);

    PeerServer server({"bbs", (dir / "send")});
    ASSERT_NE(server.port(), 0);
    std::ostringstream err;
    NetworkLine line(NetworkAddress{"127.0.0.1", server.port(), Transport::Telnet}, "telnet:test",
                     err);

    Bytes received;
    ASSERT_TRUE(pumpUntil(line, [&] {
        drain(line, received);
        return received.size() >= payload.size();
    }));
    EXPECT_EQ(received, payload);
    EXPECT_TRUE(line.connection().codec().localBinary());
    EXPECT_TRUE(line.connection().codec().remoteBinary());
    EXPECT_TRUE(line.connection().codec().remoteEcho());

    const uint8_t bye[] = {'B', 'Y', 'E'};
    line.write(bye, sizeof bye);
    // Carrier goes once a read after the server's close finds nothing more.
    ASSERT_TRUE(pumpUntil(line, [&] {
        drain(line, received);
        return !carrier(line);
    }));
    const std::vector<std::string> expected{
        // The client's own requests, sent as soon as it is connected.
        "WILL 0", "DO 0", "WILL 3", "DO 3",
        // Answers to the server's opening: ECHO accepted, SGA and BINARY
        // already asked for, TTYPE and NAWS agreed, CHARSET refused.
        "DO 1", "WILL 24", "WILL 31", "NAWS 40 25", "WONT 42",
        // The terminal type; the repeated WILL ECHO got no answer.
        "TTYPE IS PETSCII", "DATA 425945"};
    EXPECT_EQ(server.finish(), expected);
    EXPECT_EQ(err.str(), "");
}

// The UART hands over one byte a character time; what it sent leaves in one
// write once the first byte has waited a little, not a segment a byte.
TEST(TcpLine, BytesSentCloseTogetherLeaveInOneWrite) {
    PeerServer server({"segments", "10"});
    ASSERT_NE(server.port(), 0);
    VirtualHostClock clock(0);
    std::ostringstream err;
    NetworkLine line(NetworkAddress{"127.0.0.1", server.port(), Transport::Raw}, "tcp:test", err,
                     &clock);
    ASSERT_TRUE(pumpUntil(line, [&] { return carrier(line); }));
    for (uint8_t byte = '0'; byte <= '9'; ++byte) {
        line.write(&byte, 1);
        clock.advance_us(260);  // a character time at 38400 bit/s
        line.service();
        usleep(2000);  // time enough for a segment to reach the peer
    }
    ASSERT_GE(line.nextDeadline_us(), 0);
    clock.advance_us(line.nextDeadline_us());
    line.service();
    EXPECT_EQ(server.finish(), (std::vector<std::string>{"READ 10"}));
}

// A peer that never reads: what waits to be sent stays bounded, and the
// connection is then dead (closed as a reset), not memory to fill.
TEST(TcpConnection, APeerThatNeverReadsIsADeadLine) {
    test::LoopbackServer server(test::LoopbackServer::Start::Refusing);
    const uint16_t port = server.port();
    // A small window, so that the kernel holds little for it.
    const int small = 4096;
    setsockopt(server.listenerFd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    server.listen();

    TcpConnection tcp;
    tcp.open("127.0.0.1", port);
    for (int i = 0; i < 1000 && tcp.poll() == TcpConnection::State::Connecting; ++i) usleep(1000);
    ASSERT_TRUE(tcp.connected());
    const Bytes chunk(1000, 'x');
    std::size_t mostPending = 0;
    for (int i = 0; i < 100'000 && tcp.connected(); ++i) {
        tcp.write(chunk.data(), chunk.size());
        tcp.poll();
        mostPending = std::max(mostPending, tcp.pendingOutput());
    }
    EXPECT_EQ(tcp.state(), TcpConnection::State::Closed);
    EXPECT_TRUE(tcp.stalled());
    EXPECT_LE(mostPending, TcpConnection::kMaxPendingOutput);
}

// --- streams ----------------------------------------------------------------------

// What one stream run leaves to check.
struct StreamRun {
    std::vector<std::string> logs;  // the server's, the BINARY line first
    bool localBinary = false;       // our side sends in binary mode
    std::string err;
};

// 200 KB of random bytes each way at once, as fast as the peer takes them,
// through a line of the given kind against the server's scenario `mode`;
// every byte must arrive intact both ways.
void streamBothWays(const char* mode, bool telnet, StreamRun& run) {
    ScratchDir dir;
    const Bytes toClient = randomBytes(200 * 1024, 7);
    const Bytes toServer = randomBytes(200 * 1024, 8);
    writeFile(dir / "send", toClient);

    PeerServer server({"stream", mode, (dir / "send"), (dir / "recv")});
    ASSERT_NE(server.port(), 0);
    std::ostringstream err;
    NetworkLine line(
        NetworkAddress{"127.0.0.1", server.port(), telnet ? Transport::Telnet : Transport::Raw},
        "test", err);
    ASSERT_TRUE(pumpUntil(line, [&] { return carrier(line); }));
    // Data goes out once our requests are settled either way (at once on a
    // raw line, which asks for nothing).
    const TelnetCodec& codec = line.connection().codec();
    ASSERT_TRUE(pumpUntil(line, [&] {
        return codec.localState(telnet::kOptBinary) != TelnetCodec::OptionState::WantYes &&
               codec.remoteState(telnet::kOptBinary) != TelnetCodec::OptionState::WantYes;
    }));

    Bytes received;
    std::size_t sent = 0;
    ASSERT_TRUE(pumpUntil(line, [&] {
        // The UART hands bytes over a few at a time.
        const std::size_t n = std::min<std::size_t>(700, toServer.size() - sent);
        line.write(toServer.data() + sent, n);
        sent += n;
        drain(line, received);
        return received.size() >= toClient.size() && sent == toServer.size();
    }));
    // What a pass wrote leaves at the next one.
    ASSERT_TRUE(pumpUntil(line, [&] { return line.connection().tcp().pendingOutput() == 0; }));
    EXPECT_TRUE(received == toClient) << "received " << received.size() << " bytes, differing";

    run.logs = server.finish();
    EXPECT_TRUE(readFile(dir / "recv") == toServer);
    run.localBinary = codec.localBinary();
    run.err = err.str();
}

TEST(TcpLine, TwoHundredKilobytesEachWayArriveIntact) {
    StreamRun run;
    ASSERT_NO_FATAL_FAILURE(streamBothWays("raw", false, run));
    EXPECT_EQ(run.err, "");
}

TEST(TelnetLine, BinaryBothWaysCarriesTwoHundredKilobytesEachWayIntact) {
    StreamRun run;
    ASSERT_NO_FATAL_FAILURE(streamBothWays("telnet", true, run));
    EXPECT_TRUE(run.localBinary);
    ASSERT_FALSE(run.logs.empty());
    EXPECT_EQ(run.logs.front(), "BINARY client True server True");
    EXPECT_EQ(run.err, "");
}

// A peer that refuses binary mode: both sides stay in text mode, and the
// bytes still arrive as they were sent.
TEST(TelnetLine, TextModeCarriesTwoHundredKilobytesEachWayIntact) {
    StreamRun run;
    ASSERT_NO_FATAL_FAILURE(streamBothWays("text", true, run));
    EXPECT_FALSE(run.localBinary);
    ASSERT_FALSE(run.logs.empty());
    EXPECT_EQ(run.logs.front(), "BINARY client False server False");
    EXPECT_EQ(run.err, "");
}

TEST(TcpLine, PassesTelnetLookingBytesUntouched) {
    PeerServer server({"raw-ff"});
    std::ostringstream err;
    NetworkLine line(NetworkAddress{"127.0.0.1", server.port(), Transport::Raw}, "tcp:test", err);
    Bytes received;
    ASSERT_TRUE(pumpUntil(line, [&] {
        drain(line, received);
        return !carrier(line);
    }));
    const Bytes expected{0xFF, 0xFB, 0x01, 0x0D, 0x00, 0xFF, 0xFF, 'E', 'N', 'D'};
    EXPECT_EQ(received, expected);
    server.finish();
}

// --- carrier ----------------------------------------------------------------------

TEST(NetworkCarrier, FollowsConnectAndDropsAfterTheLastByteOfAClose) {
    ScratchDir dir;
    const Bytes payload = randomBytes(50 * 1024, 3);
    writeFile(dir / "send", payload);
    PeerServer server({"close", (dir / "send")});
    std::ostringstream err;
    NetworkLine line(NetworkAddress{"127.0.0.1", server.port(), Transport::Raw}, "tcp:test", err);
    ASSERT_TRUE(pumpUntil(line, [&] { return carrier(line); }));
    EXPECT_TRUE(line.status().dsr && line.status().cts);

    // The peer has sent everything and closed; nothing has been read yet.
    server.finish();
    for (int i = 0; i < 20; ++i) line.service();
    EXPECT_TRUE(carrier(line)) << "carrier dropped with data still unread";

    Bytes received;
    ASSERT_TRUE(pumpUntil(line, [&] {
        drain(line, received);
        return !carrier(line);
    }));
    EXPECT_TRUE(received == payload) << received.size() << " of " << payload.size();
    EXPECT_FALSE(line.status().dsr);
    EXPECT_FALSE(line.connection().wasReset());
    // A closed line takes writes and drops them.
    const uint8_t x = 'x';
    line.write(&x, 1);
    uint8_t buffer[4];
    EXPECT_EQ(line.read(buffer, sizeof buffer), 0u);
}

TEST(NetworkCarrier, DropsWhenThePeerResets) {
    ScratchDir dir;
    writeFile(dir / "send", Bytes{'H', 'I'});
    PeerServer server({"reset", (dir / "send")});
    std::ostringstream err;
    NetworkLine line(NetworkAddress{"127.0.0.1", server.port(), Transport::Raw}, "tcp:test", err);
    Bytes received;
    ASSERT_TRUE(pumpUntil(line, [&] {
        drain(line, received);
        return received.size() == 2;
    }));
    EXPECT_TRUE(carrier(line));
    const uint8_t go = 'G';
    line.write(&go, 1);
    ASSERT_TRUE(pumpUntil(line, [&] {
        drain(line, received);
        return !carrier(line);
    }));
    EXPECT_TRUE(line.connection().wasReset());
    EXPECT_EQ(err.str(), "");
    server.finish();
}

// Telnet detection as the modem uses it, on a real socket.
TEST(NetworkConnectionDetect, TurnsTelnetOnlyForATelnetOpening) {
    ScratchDir dir;
    writeFile(dir / "telnet", Bytes{0xFF, 0xFB, 0x01, 'O', 'K', 0xFF, 0xFF});
    // Data first: a later IAC WILL is data, never a command.
    writeFile(dir / "raw", Bytes{'O', 'K', 0xFF, 0xFB, 0x01, 0x0D, 0x00});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Transport openMode;
        Bytes data;
        Transport mode;
    };
    const Bytes rawFf{0xFF, 0xFB, 0x01, 0x0D, 0x00, 0xFF, 0xFF, 'E', 'N', 'D'};
    const std::vector<Case> cases{
        {"telnet opening",
         {"close", (dir / "telnet")},
         Transport::Detect,
         Bytes{'O', 'K', 0xFF},
         Transport::Telnet},
        {"data opening",
         {"close", (dir / "raw")},
         Transport::Detect,
         Bytes{'O', 'K', 0xFF, 0xFB, 0x01, 0x0D, 0x00},
         Transport::Raw},
        // The same opening bytes on a line chosen raw pass untouched: the
        // explicit choice wins over detection.
        {"raw chosen", {"raw-ff"}, Transport::Raw, rawFf, Transport::Raw},
        {"raw-ff detected",
         {"raw-ff"},
         Transport::Detect,
         Bytes{0x0D, 0xFF, 'E', 'N', 'D'},
         Transport::Telnet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerServer server(c.args);
        NetworkConnection connection;
        connection.open("127.0.0.1", server.port(), c.openMode);
        Bytes received;
        const auto deadline = std::chrono::steady_clock::now() + seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto state = connection.poll();
            uint8_t buffer[256];
            const std::size_t n = connection.read(buffer, sizeof buffer);
            received.insert(received.end(), buffer, buffer + n);
            if (state == NetworkConnection::State::Closed) break;
            std::vector<pollfd> fds;
            connection.addPollFds(fds);
            ::poll(fds.data(), fds.size(), 5);
        }
        EXPECT_EQ(received, c.data);
        EXPECT_EQ(connection.codec().mode(), c.mode);
        server.finish();
    }
}

// --- failures --------------------------------------------------------------------

TEST(NetworkFailure, RefusedConnectionGivesOneLineAndNoCarrier) {
    std::ostringstream err;
    const uint16_t port = test::LoopbackServer::closedPort();
    auto line = makeNetworkLine(NetworkAddress{"127.0.0.1", port, Transport::Telnet}, err);
    ASSERT_TRUE(pumpUntil(
        *line, [&] { return !err.str().empty(); }, seconds(10)));
    for (int i = 0; i < 10; ++i) line->service();
    EXPECT_EQ(err.str(), "kestrel: telnet:127.0.0.1:" + std::to_string(port) +
                             ": connection refused by 127.0.0.1 port " + std::to_string(port) +
                             "\n");
    EXPECT_EQ(line->status(), ModemStatus{});
    const uint8_t x = 'x';
    line->write(&x, 1);
    uint8_t buffer[4];
    EXPECT_EQ(line->read(buffer, sizeof buffer), 0u);
}

TEST(NetworkFailure, NameThatDoesNotResolveGivesOneLineAndNoCarrier) {
    std::ostringstream err;
    auto line = makeNetworkLine(NetworkAddress{"no-such-host.invalid", 23, Transport::Raw}, err);
    EXPECT_FALSE(carrier(*line));
    ASSERT_TRUE(pumpUntil(
        *line, [&] { return !err.str().empty(); }, seconds(30)));
    for (int i = 0; i < 10; ++i) line->service();
    const std::string text = err.str();
    EXPECT_EQ(text.rfind(
                  "kestrel: tcp:no-such-host.invalid:23: cannot resolve no-such-host.invalid (", 0),
              0u)
        << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_FALSE(carrier(*line));
}

// A name goes through the resolver thread and every address it gives is
// tried: "localhost" may answer ::1 first, where nothing listens.
TEST(NetworkConnect, NameResolvesAndConnects) {
    ScratchDir dir;
    writeFile(dir / "send", Bytes{'H', 'E', 'Y'});
    PeerServer server({"close", (dir / "send")});
    std::ostringstream err;
    auto line = makeNetworkLine(NetworkAddress{"localhost", server.port(), Transport::Raw}, err);
    Bytes received;
    bool sawCarrier = false;
    ASSERT_TRUE(pumpUntil(*line, [&] {
        sawCarrier = sawCarrier || carrier(*line);
        drain(*line, received);
        return sawCarrier && !carrier(*line);
    }));
    EXPECT_EQ(received, (Bytes{'H', 'E', 'Y'}));
    EXPECT_EQ(err.str(), "");
    server.finish();
}

// Connections that let go of their lookup mid-way (closed, reopened,
// destroyed) leave their threads to finish alone; the next lookup still
// gets its own answer and connects.
TEST(NetworkConnect, LookupsGivenUpMidWayDoNotDisturbTheNext) {
    test::LoopbackServer server;
    for (int i = 0; i < 20; ++i) {
        TcpConnection abandoned;
        abandoned.open("localhost", server.port());
        if (i % 2 == 0) {
            abandoned.close();
            EXPECT_EQ(abandoned.state(), TcpConnection::State::Idle);
        } else {
            abandoned.open("localhost", server.port());
        }
    }
    EXPECT_FALSE(server.called(50)) << "a lookup given up still connected";
    std::ostringstream err;
    auto line = makeNetworkLine(NetworkAddress{"localhost", server.port(), Transport::Raw}, err);
    ASSERT_TRUE(pumpUntil(*line, [&] { return carrier(*line); }));
    ASSERT_TRUE(server.accept());
    server.send("OK");
    Bytes received;
    ASSERT_TRUE(pumpUntil(*line, [&] {
        drain(*line, received);
        return received.size() >= 2;
    }));
    EXPECT_EQ(received, (Bytes{'O', 'K'}));
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace kestrel
