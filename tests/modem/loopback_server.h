#pragma once
// A TCP server on 127.0.0.1 for the modem's real-connection tests: one
// listening socket on a free port, one accepted peer at a time, each call
// with a time limit so a test never hangs.

#include <cstdint>
#include <string>

namespace kestrel::test {

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t port() const { return port_; }
    // A port on 127.0.0.1 that nothing listens on.
    static uint16_t closedPort();

    // Waits for the next connection; false when none came in time.
    bool accept(int timeout_ms = 5000);
    bool hasPeer() const { return peer_ >= 0; }
    void send(const std::string& bytes);
    // Reads until `count` bytes have come, the peer closed or time ran out.
    std::string receive(std::size_t count, int timeout_ms = 5000);
    // True when the peer closes within the time (bytes before it are dropped).
    bool waitForClose(int timeout_ms = 5000);
    void closePeer();

private:
    int listener_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
};

}  // namespace kestrel::test
