/*
 * Forwards the modem's bytes to the network connection and chooses which socket events to wait
 * for.
 */
#include "platform/line/modem/network_modem_connection.h"

namespace kestrel {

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
        // Input left unread must not wake the poll; connect progress and queued output still do.
        connection_.addOutputPollFds(fds);
    }
}

}  // namespace kestrel
