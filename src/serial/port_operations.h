#pragma once
// Opening, closing and framing the modem port around the driver. Opening lends
// the program's heap room to DOS for the driver's two ring blocks; closing
// takes it back.

#include <cstdint>

#include "platform/dos.h"
#include "platform/line_words.h"
#include "platform/types.h"
#include "serial/uart_driver.h"

namespace kestrel {

// Room lent to DOS beyond the two rings: their paragraph round-up and the
// blocks' own headers.
constexpr int32_t kRingBlockSlack_bytes = 64;
// "All the room DOS can give back."
constexpr int32_t kHeapRegrow_bytes = 999999;

// The receive and transmit rings the program opens the modem port with.
constexpr uint16_t kModemRingSize = 1024;

// Shown when full speed was asked for on a line that has a real rate.
constexpr const char* kFullSpeedRefused = "Full speed needs a network line";
constexpr Centiseconds kFullSpeedRefusedShown_cs = 200;

class PortOperations {
  public:
    PortOperations(UartDriver& uart, Dos& dos);

    void open(int16_t port, uint16_t receiveSize, uint16_t transmitSize, int16_t& status);
    void close();
    void setLineParameters(const Text& parityText, int16_t dataBits, int16_t stopBits);
    void setFraming(Framing framing);
    // Sets `speed` on the open port. Full speed on a line that cannot run
    // so is refused: `speed` becomes `fallback`, which is set instead, and
    // the answer is false.
    bool setSpeed(Speed& speed, Speed fallback);

    // The driver's parity code for a parity text: its first letter, in either
    // case; S, M, E, O, anything else none.
    static int16_t parityCode(const Text& parityText);

  private:
    UartDriver& uart_;
    Dos& dos_;
};

}  // namespace kestrel
