#pragma once
// The XMODEM sender: waits for the receiver's choice of checksum (NAK) or
// CRC ("C"), sends the file as 128-byte SOH blocks padded with 26, repeats
// a block on NAK, and ends with the EOT handshake. The next block is built
// while the current one is still leaving the transmit ring.

#include <cstdint>

#include "core/clock.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "serial/uart_driver.h"
#include "xmodem/transfer_state.h"
#include "xmodem/transfer_window.h"

namespace kestrel {

class XmodemSender {
  public:
    static constexpr int32_t kDataLength = 128;

    XmodemSender(TransferState& transfer, Platform& platform, Clock& clock, UartDriver& uart,
                 TransferWindow& window);

    // The protocol, on an open file with the window drawn; ends with one
    // negative reportStatus.
    void sendFile();

    // The complete block for `data` (at most 128 bytes, padded here) with
    // wire number `number` (low 8 bits) and the check field of the mode.
    static Text buildBlock(const Text& data, int32_t number, bool crc);

  private:
    enum class Next { Stay, Advance, Done };
    Next waitForReceiver();
    Next sendBlocks();
    void endOfFile();
    // Carrier and Esc; false after it ended the transfer.
    bool lineAndKeyboardOk();
    void end(int16_t code);
    void buildNextBlock();

    TransferState& transfer_;
    Platform& platform_;
    Clock& clock_;
    UartDriver& uart_;
    TransferWindow& window_;

    int32_t fileSize_ = 0;
    int32_t acknowledged_ = 0;
    Text current_;
    Text next_;
    bool buildNeeded_ = false;
    bool crc_ = false;
    int nakRun_ = 0;
    int canCount_ = 0;
    bool remoteSilent_ = false;
    Centiseconds lastEvent_ = 0;
};

}  // namespace kestrel
