#pragma once
// Where a connection to a remote system stands, and why an attempt failed:
// one vocabulary for the TCP connection and the modem that dials through it.

#include <cstdint>

namespace kestrel {

enum class ConnectionState : uint8_t {
    Idle,        // never opened, or closed by us
    Connecting,  // resolving the name or waiting for the connect
    Connected,
    Failed,  // the attempt did not connect: see the failure
    Closed,  // was connected; the remote closed or the connection broke
};

enum class ConnectionFailure : uint8_t { None, Unresolved, Refused, Unreachable, TimedOut };

}  // namespace kestrel
