/*
 * Plays the server side of a real TCP connection for a test. The constructor binds a port,
 * listen() opens it to calls, and accept() takes one peer, which the sending and receiving methods
 * then use until closePeer() or the next accept(). Waiting is done with poll(), whose time limits
 * keep a silent peer from blocking a test.
 */
#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace kestrel::test {

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

UniqueFd bindFreePort(uint16_t& port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Port 0 asks the system to choose a free port; getsockname() then tells which one it was.
    sockaddr_in address = loopback(0);
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot bind a port on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

bool readable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    // Also true when the peer has closed or the socket has failed, since poll() reports those too;
    // the recv() that follows tells them apart from data.
    return ::poll(&p, 1, timeout_ms) > 0;
}

}  // namespace

LoopbackServer::LoopbackServer(Start start) {
    // In the body: port_ is initialised after listener_.
    listener_ = bindFreePort(port_);
    if (start == Start::Listening) listen();
}

void LoopbackServer::listen() {
    if (::listen(listener_.get(), 4) != 0) throw std::runtime_error("cannot listen on 127.0.0.1");
}

uint16_t LoopbackServer::closedPort() {
    uint16_t port = 0;
    bindFreePort(port);  // closed at once: nothing listens there now
    return port;
}

bool LoopbackServer::called(int timeout_ms) const {
    // Only looks: the connection stays in the queue for accept().
    return readable(listener_.get(), timeout_ms);
}

bool LoopbackServer::accept(int timeout_ms) {
    // The previous peer is dropped first, even if no new one comes in time.
    closePeer();
    if (!readable(listener_.get(), timeout_ms)) return false;
    peer_.reset(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    return peer_.valid();
}

void LoopbackServer::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(peer_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send to the peer failed");
        sent += static_cast<std::size_t>(n);
    }
}

std::size_t LoopbackServer::flood(int quiet_ms) {
    const std::string filler(65536, 'x');
    for (;;) {
        const ssize_t n =
            ::send(peer_.get(), filler.data(), filler.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            flooded_ += static_cast<std::size_t>(n);
            continue;
        }
        // A full send buffer or an interrupted call is expected here and leads to the wait below;
        // other errors are real failures.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            throw std::runtime_error("send to the peer failed");
        }
        pollfd p{peer_.get(), POLLOUT, 0};
        if (::poll(&p, 1, quiet_ms) <= 0) break;
    }
    int waiting = 0;
    if (::ioctl(peer_.get(), SIOCOUTQ, &waiting) != 0) throw std::runtime_error("SIOCOUTQ failed");
    // With 300000 bytes sent in all and 100000 still in the queue, 200000 have reached the peer's
    // side.
    return flooded_ - static_cast<std::size_t>(waiting);
}

std::string LoopbackServer::receive(std::size_t count, int timeout_ms) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char buffer[4096];
    // The count is a minimum to wait for, not a cap: one recv() may bring up to 4096 bytes, and
    // all of them are returned.
    while (out.size() < count && std::chrono::steady_clock::now() < end) {
        // Short waits of 10 ms let the loop check its deadline often.
        if (!readable(peer_.get(), 10)) continue;
        const ssize_t n = ::recv(peer_.get(), buffer, sizeof buffer, 0);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

bool LoopbackServer::waitForClose(int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
        if (!readable(peer_.get(), 10)) continue;
        const ssize_t n = ::recv(peer_.get(), buffer, sizeof buffer, 0);
        if (n <= 0) return true;
    }
    return false;
}

std::optional<std::string> LoopbackServer::untilHungUp(int quiet_ms) {
    std::string got;
    char buffer[4096];
    for (;;) {
        // The quiet time starts afresh after each chunk, so a peer that keeps sending is followed
        // for as long as it does.
        if (!readable(peer_.get(), quiet_ms)) return std::nullopt;
        const ssize_t n = ::recv(peer_.get(), buffer, sizeof buffer, 0);
        if (n <= 0) return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

void LoopbackServer::closePeer() {
    peer_.reset();
}

}  // namespace kestrel::test
