#pragma once
// Ports on 127.0.0.1 for tests that run servers of their own.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace kestrel {

// A TCP socket bound to 127.0.0.1 on a port the system chose (in `port`);
// it refuses connections until listen() is called on it.
inline int bindLoopback(uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    return fd;
}

// A port on 127.0.0.1 that nobody listens on now.
inline uint16_t unusedLoopbackPort() {
    uint16_t port = 0;
    close(bindLoopback(port));
    return port;
}

}  // namespace kestrel
