/*
 * Forwards the modem's calls to one NetworkConnection member and translates enums both ways: the
 * requested protocol going in, the state and the failure coming out. No state is kept here, so
 * poll() is what moves the connection on, while failure() only reads what the connection has
 * stored.
 */
#include "platform/line/modem/network_modem_connection.h"

namespace kestrel {

namespace {

TelnetMode modeFor(LineProtocol protocol) {
    switch (protocol) {
        case LineProtocol::Raw:
            return TelnetMode::Raw;
        case LineProtocol::Telnet:
            return TelnetMode::Telnet;
        case LineProtocol::Detect:
            break;
    }
    // Detect breaks out to this return, which also gives a value outside the enum a result. With
    // no default case, a compiler can warn when a new enumerator is not handled.
    return TelnetMode::Detect;
}

}  // namespace

void NetworkModemConnection::open(const std::string& host, uint16_t port, LineProtocol protocol) {
    connection_.open(host, port, modeFor(protocol));
}

ConnectionState NetworkModemConnection::poll() {
    // The connection still answers Connected after the remote has closed while decoded bytes wait,
    // so Closed comes through only once read() has drained them.
    switch (connection_.poll()) {
        case NetworkConnection::State::Idle:
            return ConnectionState::Idle;
        case NetworkConnection::State::Connecting:
            return ConnectionState::Connecting;
        case NetworkConnection::State::Connected:
            return ConnectionState::Connected;
        case NetworkConnection::State::Failed:
            return ConnectionState::Failed;
        case NetworkConnection::State::Closed:
            break;
    }
    return ConnectionState::Closed;
}

ConnectionFailure NetworkModemConnection::failure() const {
    switch (connection_.failure()) {
        case NetworkConnection::Failure::None:
            return ConnectionFailure::None;
        case NetworkConnection::Failure::Unresolved:
            return ConnectionFailure::Unresolved;
        case NetworkConnection::Failure::Refused:
            return ConnectionFailure::Refused;
        case NetworkConnection::Failure::Unreachable:
            return ConnectionFailure::Unreachable;
        case NetworkConnection::Failure::TimedOut:
            break;
    }
    return ConnectionFailure::TimedOut;
}

// Zero means only that no data byte can be had now; poll() tells whether the connection has ended.
std::size_t NetworkModemConnection::read(uint8_t* buffer, std::size_t max) {
    return connection_.read(buffer, max);
}

void NetworkModemConnection::write(const uint8_t* data, std::size_t count) {
    connection_.write(data, count);
}

void NetworkModemConnection::addPollFds(std::vector<pollfd>& fds, bool wantInput) {
    if (wantInput) {
        connection_.addPollFds(fds);
    } else {
        // Without wanted input, only connect progress and queued output can wake the caller, so
        // arriving data it would not read causes no busy loop.
        connection_.addOutputPollFds(fds);
    }
}

}  // namespace kestrel
