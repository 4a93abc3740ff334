// The socket buffers of a paced network line: they hold about a second of
// line time each way, follow the UART's rate up and down, and are not
// limited at full speed; a server that floods the line gets no further
// ahead than that. Through tcp:, and through the modem's ATDT, which use the
// same connection.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "line_test_support.h"
#include "platform/host/host_clock.h"
#include "platform/line/modem/modem_line.h"
#include "platform/line/modem/network_modem_connection.h"
#include "platform/line/network/network_connection.h"
#include "support/loopback_server.h"

namespace kestrel {
namespace {

using namespace linetest;

int socketOption(int fd, int level, int name) {
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(fd, level, name, &value, &length) != 0) return -1;
    return value;
}

struct Buffers {
    int receive = 0;
    int send = 0;
    friend bool operator==(const Buffers&, const Buffers&) = default;
};

std::ostream& operator<<(std::ostream& out, const Buffers& b) {
    return out << "receive " << b.receive << ", send " << b.send;
}

Buffers buffersOf(int fd) {
    return {socketOption(fd, SOL_SOCKET, SO_RCVBUF), socketOption(fd, SOL_SOCKET, SO_SNDBUF)};
}

Buffers buffersOf(const NetworkConnection& connection) {
    return buffersOf(connection.tcp().socketFd());
}

// The largest buffer the kernel gives a socket that asks for one: twice
// its limit for requests.
int largestBuffer(const char* limitFile) {
    std::ifstream in(limitFile);
    int limit = 0;
    in >> limit;
    return 2 * limit;
}

int64_t characterTimeAt(int32_t rate) {
    LineSettings settings;
    settings.divisor = Speed::of(rate)->divisor();
    return settings.characterTime_us();
}

// Polls `connection` until it is connected, for a second at most.
bool connects(NetworkConnection& connection) {
    for (int i = 0; i < 1000 && connection.poll() != NetworkConnection::State::Connected; ++i) {
        usleep(1000);
    }
    return connection.state() == NetworkConnection::State::Connected;
}

// A raw connection on the virtual clock (so it is paced) to a fresh server.
struct PacedConnection {
    test::LoopbackServer server;
    VirtualHostClock clock{0};
    NetworkConnection connection{&clock};
    std::size_t taken = 0;  // data bytes read from the connection

    void connect() {
        connection.open("127.0.0.1", server.port(), Transport::Raw);
        ASSERT_TRUE(server.accept());
        ASSERT_TRUE(connects(connection));
    }
    void setRate(int32_t rate) { connection.setCharacterTime_us(characterTimeAt(rate)); }
};

// What getsockopt reports at each rate (8N1): a second of the line's
// characters, and never less than two full segments.
struct RateCase {
    int32_t rate;
    int buffer;
};

std::ostream& operator<<(std::ostream& out, const RateCase& c) {
    return out << c.rate;
}

const RateCase kRates[] = {
    {300, 4608},   {1200, 4608},  {2400, 4608},  {9600, 4608},
    {19200, 4608}, {38400, 4608}, {57600, 5748}, {115200, 11496},
};

class PacedBuffers : public ::testing::TestWithParam<RateCase> {};

// The rate set before the connection was made is in force once it is made,
// with the segment size the far end sees announced small.
TEST_P(PacedBuffers, HoldASecondOfLineTimeFromTheConnect) {
    PacedConnection paced;
    paced.setRate(GetParam().rate);
    ASSERT_NO_FATAL_FAILURE(paced.connect());
    EXPECT_EQ(buffersOf(paced.connection), (Buffers{GetParam().buffer, GetParam().buffer}));
    EXPECT_LE(socketOption(paced.connection.tcp().socketFd(), IPPROTO_TCP, TCP_MAXSEG),
              TcpConnection::kLimitedSegment);
}

INSTANTIATE_TEST_SUITE_P(Rates, PacedBuffers, ::testing::ValuesIn(kRates),
                         [](const auto& tested) { return std::to_string(tested.param.rate); });

// Changing the rate while connected: the buffers shrink and grow with it,
// and full speed lifts the limit as far as the kernel allows.
TEST(PacedBuffersChange, FollowTheRateWhileConnected) {
    PacedConnection paced;
    ASSERT_NO_FATAL_FAILURE(paced.connect());
    for (const RateCase& c : {kRates[7], kRates[0], kRates[6], kRates[2]}) {
        paced.setRate(c.rate);
        EXPECT_EQ(buffersOf(paced.connection), (Buffers{c.buffer, c.buffer})) << c.rate;
    }
    paced.connection.setCharacterTime_us(0);
    EXPECT_EQ(buffersOf(paced.connection), (Buffers{largestBuffer("/proc/sys/net/core/rmem_max"),
                                                    largestBuffer("/proc/sys/net/core/wmem_max")}));
    // A new connection at full speed is the kernel's to size again.
    ASSERT_NO_FATAL_FAILURE(paced.connect());
    EXPECT_NE(buffersOf(paced.connection).receive, largestBuffer("/proc/sys/net/core/rmem_max"));
}

// A plain socket connected to `server`, for the kernel's own sizing.
Buffers kernelSizing(test::LoopbackServer& server, int& segment) {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
    server.accept();
    segment = socketOption(fd.get(), IPPROTO_TCP, TCP_MAXSEG);
    return buffersOf(fd.get());
}

// A line at full speed from the start, and a connection without a clock
// (nothing paced): the socket keeps the kernel's own sizing, segment size
// included.
TEST(UnpacedBuffers, AreLeftToTheKernel) {
    test::LoopbackServer server;
    int plainSegment = 0;
    const Buffers plain = kernelSizing(server, plainSegment);
    ASSERT_NE(plain, Buffers{});

    for (const bool withClock : {true, false}) {
        VirtualHostClock clock(0);
        NetworkConnection connection(withClock ? &clock : nullptr);
        if (withClock) connection.setCharacterTime_us(0);
        connection.open("127.0.0.1", server.port(), Transport::Raw);
        ASSERT_TRUE(server.accept());
        ASSERT_TRUE(connects(connection));
        EXPECT_EQ(buffersOf(connection), plain) << "with clock " << withClock;
        EXPECT_EQ(socketOption(connection.tcp().socketFd(), IPPROTO_TCP, TCP_MAXSEG), plainSegment);
    }
}

// --- a server that floods ------------------------------------------------------------

// Floods the connection while the UART takes only `take` bytes of it (and
// the connection reads on from the socket as it does); returns what the
// connection holds: what reached it, less what was taken.
std::size_t heldOfAFlood(PacedConnection& paced, std::size_t take) {
    paced.server.flood();
    uint8_t buffer[TcpConnection::kReceiveChunk];
    while (take > 0) {
        paced.connection.poll();
        const std::size_t n = paced.connection.read(buffer, std::min(take, sizeof buffer));
        if (n == 0) break;
        take -= n;
        paced.taken += n;
    }
    for (int i = 0; i < 3; ++i) paced.connection.poll();
    return paced.server.flood() - paced.taken;
}

// The kernel's share may pass its limit by the one segment it always takes
// into an empty queue; the connection itself holds up to two chunks (one
// read from the socket, one decoded).
std::size_t mostHeld(std::size_t limit) {
    return limit + TcpConnection::kLimitedSegment + 2 * TcpConnection::kReceiveChunk;
}

class PacedFlood : public ::testing::TestWithParam<RateCase> {};

TEST_P(PacedFlood, HoldsTheSenderToASecondOfLineTimeAndTheChunks) {
    const std::size_t limit = static_cast<std::size_t>(GetParam().buffer);
    PacedConnection paced;
    paced.setRate(GetParam().rate);
    ASSERT_NO_FATAL_FAILURE(paced.connect());
    const std::size_t held = heldOfAFlood(paced, 0);
    RecordProperty("held", std::to_string(held));
    EXPECT_LE(held, mostHeld(limit));
    EXPECT_GE(held, limit / 2);
}

INSTANTIATE_TEST_SUITE_P(Rates, PacedFlood, ::testing::Values(kRates[2], kRates[6], kRates[7]),
                         [](const auto& tested) { return std::to_string(tested.param.rate); });

// Once the line runs at full speed the sender may run as far ahead as the
// kernel lets it.
TEST(FullSpeedFlood, LetsTheSenderAsFarAheadAsTheKernelAllows) {
    PacedConnection paced;
    paced.setRate(115200);
    ASSERT_NO_FATAL_FAILURE(paced.connect());
    const std::size_t held = heldOfAFlood(paced, 0);
    paced.connection.setCharacterTime_us(0);
    // What the line takes lets the kernel tell the sender of the room.
    const std::size_t unlimited = heldOfAFlood(paced, 2 * TcpConnection::kReceiveChunk + 1);
    RecordProperty("held", std::to_string(unlimited));
    EXPECT_GE(unlimited, held + 10 * 11496);
}

// --- the modem ------------------------------------------------------------------------

LineSettings at(int32_t rate) {
    LineSettings settings;
    settings.divisor = Speed::of(rate)->divisor();
    return settings;
}

// ATDT makes its connection with the buffers of the port's rate, and they
// follow a later change of rate.
TEST(ModemBuffers, FollowThePortsRate) {
    test::LoopbackServer server;
    VirtualHostClock clock(0);
    auto network = std::make_unique<NetworkModemConnection>(&clock);
    const NetworkConnection& connection = network->connection();
    ModemLine modem(clock, std::move(network), PhoneBook{});
    modem.configure(at(57600));
    modem.setControl(true, true);
    const std::string dial = "ATDT127.0.0.1:" + std::to_string(server.port()) + "\r";
    modem.write(reinterpret_cast<const uint8_t*>(dial.data()), dial.size());
    ASSERT_TRUE(pumpUntil(modem, [&] {
        clock.advance_us(10'000);
        return connection.state() == NetworkConnection::State::Connected;
    }));
    ASSERT_TRUE(server.accept());
    EXPECT_EQ(buffersOf(connection), (Buffers{5748, 5748}));
    modem.configure(at(115200));
    EXPECT_EQ(buffersOf(connection), (Buffers{11496, 11496}));
}

}  // namespace
}  // namespace kestrel
