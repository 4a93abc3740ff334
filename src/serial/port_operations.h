#pragma once
// Opening, closing and framing the modem port around the driver.

#include <cstdint>

#include "platform/dos.h"
#include "platform/types.h"
#include "serial/uart_driver.h"

namespace kestrel {

class PortOperations {
public:
    PortOperations(UartDriver& uart, Dos& dos);

    void openModemPort(int16_t port, uint16_t receiveSize, uint16_t transmitSize, int16_t& status);
    void closeModemPort();
    void setLineParameters(const Text& parityText, int16_t dataBits, int16_t stopBits);
    // Splits a framing text such as "8N1" and sets it.
    void setFraming(const Text& framing);

private:
    UartDriver& uart_;
    Dos& dos_;
};

}  // namespace kestrel
