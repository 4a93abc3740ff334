/*
 * Hands each call on to one owned connection, which holds all the state.
 */
#pragma once
// The modem's connection over the network: a NetworkConnection (TCP with its
// telnet codec) seen through the ModemConnection interface.

#include "platform/line/modem/modem_connection.h"
#include "platform/line/network/network_connection.h"

namespace kestrel {

class NetworkModemConnection final : public ModemConnection {
  public:
    // With a null clock nothing is paced or gathered: writes are passed on at once.
    explicit NetworkModemConnection(HostClock* clock = nullptr) : connection_(clock) {}

    // Closes any earlier call and drops its unread data; the character time stays set.
    void open(const std::string& host, uint16_t port, Transport transport) override {
        connection_.open(host, port, transport);
    }
    // Stays Connected after the remote closes until read() has taken the last decoded byte.
    ConnectionState poll() override { return connection_.poll(); }
    ConnectionFailure failure() const override { return connection_.failure(); }
    std::size_t read(uint8_t* buffer, std::size_t max) override;
    void write(const uint8_t* data, std::size_t count) override;
    void close() override { connection_.close(); }
    void addPollFds(std::vector<pollfd>& fds, bool wantInput) override;
    int64_t nextDeadline_us() override { return connection_.nextDeadline_us(); }
    void setCharacterTime_us(int64_t us) override { connection_.setCharacterTime_us(us); }
    // False once 65536 bytes of output, gathered or queued, are waiting.
    bool readyToSend() override { return connection_.readyToSend(); }

    const NetworkConnection& connection() const { return connection_; }

  private:
    NetworkConnection connection_;
};

}  // namespace kestrel
