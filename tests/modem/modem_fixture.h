#pragma once
// A virtual clock and a scripted connection for driving the modem through
// its SerialLine interface without sockets or real time.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/host/host_clock.h"
#include "platform/line/modem/modem_connection.h"
#include "platform/line/modem/modem_line.h"

namespace kestrel::test {

class ManualClock : public HostClock {
  public:
    int64_t now_us() override { return now_us_; }
    int64_t timeOfDay_us() override { return now_us_; }
    bool isVirtual() const override { return true; }
    void advance_us(int64_t delta) override { now_us_ += delta; }

  private:
    int64_t now_us_ = 1'000'000'000;
};

// The far end as the test scripts it.
class FakeConnection : public ModemConnection {
  public:
    void open(const std::string& host, uint16_t port, Transport protocol) override {
        ++opens;
        openedHost = host;
        openedPort = port;
        openedProtocol = protocol;
        state = ConnectionState::Connecting;
        fromRemote.clear();
        toRemote.clear();
    }
    ConnectionState poll() override { return state; }
    ConnectionFailure failure() const override { return failureReason; }
    std::size_t read(uint8_t* buffer, std::size_t max) override {
        const std::size_t n = std::min(max, fromRemote.size());
        std::memcpy(buffer, fromRemote.data(), n);
        fromRemote.erase(0, n);
        return n;
    }
    void write(const uint8_t* data, std::size_t count) override {
        toRemote.append(reinterpret_cast<const char*>(data), count);
    }
    void close() override {
        ++closes;
        state = ConnectionState::Idle;
    }

    ConnectionState state = ConnectionState::Idle;
    ConnectionFailure failureReason = ConnectionFailure::None;
    std::string fromRemote;  // what the remote has sent, not yet read
    std::string toRemote;    // what the modem has sent it
    std::string openedHost;
    uint16_t openedPort = 0;
    Transport openedProtocol = Transport::Detect;
    int opens = 0;
    int closes = 0;
};

// A modem on a fake connection; the terminal side is typed to and read from
// through the SerialLine interface, the way the UART does.
class ModemTest : public ::testing::Test {
  protected:
    explicit ModemTest(PhoneBook book = {}) {
        auto fake = std::make_unique<FakeConnection>();
        remote = fake.get();
        modem = std::make_unique<ModemLine>(clock, std::move(fake), std::move(book));
        LineSettings settings;
        settings.divisor = Speed::of(2400)->divisor();
        modem->configure(settings);
        modem->setControl(true, true);
    }

    void type(const std::string& text) {
        modem->write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        modem->service();
    }
    // Everything the modem has for the terminal now.
    std::string received() {
        std::string out;
        uint8_t buffer[512];
        for (std::size_t n; (n = modem->read(buffer, sizeof buffer)) > 0;) {
            out.append(reinterpret_cast<const char*>(buffer), n);
        }
        return out;
    }
    // Moves the clock on in 10 ms steps, servicing the modem each time.
    void pass_ms(int64_t ms) {
        for (int64_t t = 0; t < ms; t += 10) {
            clock.advance_us(10'000);
            modem->service();
        }
    }
    // Dials and brings the call up, leaving the modem online with nothing
    // unread.
    void connect(const std::string& dial = "ATDT bbs.example.org:6400\r") {
        type(dial);
        received();
        remote->state = ConnectionState::Connected;
        pass_ms(1100);
        ASSERT_EQ(received(), "\r\nCONNECT 2400\r\n");
        ASSERT_EQ(modem->state(), ModemLine::State::Online);
    }
    bool dcd() { return modem->status().dcd; }

    ManualClock clock;
    FakeConnection* remote = nullptr;
    std::unique_ptr<ModemLine> modem;
};

}  // namespace kestrel::test
