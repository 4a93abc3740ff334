#pragma once
// A TCP server on 127.0.0.1 for the tests and benchmarks that need a real
// connection: one socket on a free port, one accepted peer at a time, each
// call with a time limit so a test never hangs.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/host/unique_fd.h"

namespace kestrel::test {

class LoopbackServer {
  public:
    enum class Start {
        Listening,  // takes calls at once
        Refusing,   // has its port but refuses calls until listen()
    };
    explicit LoopbackServer(Start start = Start::Listening);
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t port() const { return port_; }
    // The listening socket, for options a test sets before listen().
    int listenerFd() const { return listener_.get(); }
    void listen();
    // A port on 127.0.0.1 that nothing listens on.
    static uint16_t closedPort();

    // True when a connection is waiting to be accepted within the time.
    bool called(int timeout_ms = 1000) const;
    // Waits for the next connection; false when none came in time.
    bool accept(int timeout_ms = 5000);
    bool hasPeer() const { return peer_.valid(); }
    void send(const std::string& bytes);
    // Sends filler as fast as the peer's side takes it, until it has taken
    // nothing for `quiet_ms`. Returns how many bytes of filler have reached
    // the peer's side so far (sent, less what still waits in this side's
    // send queue): what the peer's kernel and the peer itself hold.
    std::size_t flood(int quiet_ms = 200);
    // Reads until `count` bytes have come, the peer closed or time ran out.
    std::string receive(std::size_t count, int timeout_ms = 5000);
    // True when the peer closes within the time (bytes before it are dropped).
    bool waitForClose(int timeout_ms = 5000);
    // Everything the peer sent until it closed; nothing when it stayed
    // silent for `quiet_ms` without closing.
    std::optional<std::string> untilHungUp(int quiet_ms = 1000);
    void closePeer();

  private:
    UniqueFd listener_;
    UniqueFd peer_;
    uint16_t port_ = 0;
    std::size_t flooded_ = 0;
};

}  // namespace kestrel::test
