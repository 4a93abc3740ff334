// The modem line as the line factory builds it: real network connections and
// the user's phone book.

#include <ostream>

#include "platform/line/modem/modem_line.h"
#include "platform/line/modem/network_modem_connection.h"

namespace kestrel {

std::unique_ptr<SerialLine> makeModemLine(HostClock& clock, std::ostream& err,
                                          const std::string& phoneBookPath) {
    PhoneBook book;
    if (!phoneBookPath.empty()) book.load(phoneBookPath, err);
    return std::make_unique<ModemLine>(clock, std::make_unique<NetworkModemConnection>(&clock),
                                       std::move(book));
}

}  // namespace kestrel
