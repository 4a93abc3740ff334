#include "serial/port_operations.h"

namespace kestrel {

PortOperations::PortOperations(UartDriver& uart, Dos& dos) : uart_(uart), dos_(dos) {}
void PortOperations::openModemPort(int16_t port, uint16_t rx, uint16_t tx, int16_t& status) {
    uart_.comOpen(port, rx, tx, status);
}
void PortOperations::closeModemPort() { uart_.comClose(); }
void PortOperations::setLineParameters(const Text&, int16_t, int16_t) {}
void PortOperations::setFraming(const Text&) {}

}  // namespace kestrel
