#pragma once
// The XMODEM receiver: polls with "C" for CRC mode and falls back to NAK
// (checksum), takes 128-byte SOH blocks in both modes and 1024-byte STX
// blocks in CRC mode, acknowledges and appends every good block, answers
// duplicates, purges the line after a bad block, and ends with the EOT
// handshake.

#include <cstdint>

#include "core/clock.h"
#include "display/petscii_display.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "serial/uart_driver.h"
#include "xmodem/transfer_state.h"
#include "xmodem/transfer_window.h"

namespace kestrel {

class XmodemReceiver {
  public:
    XmodemReceiver(TransferState& transfer, Platform& platform, Clock& clock, UartDriver& uart,
                   PetsciiDisplay& display, TransferWindow& window);

    // The protocol, on a newly created file with the window drawn; ends
    // with one negative reportStatus.
    void receiveFile();

  private:
    enum class Next { Stay, Advance, Done };
    Next waitForFirstBlock();
    void startBlocks(uint8_t header);
    Next receiveBlocks();
    // The end-of-file handshake; Advance when a block header shows the EOT
    // was not one.
    Next endOfFile();
    // The block in the buffer is complete; Done when it ended the transfer.
    Next evaluateBlock();
    bool blockIsGood() const;
    // Reads the line until it is quiet for half a second; false when it
    // ended the transfer.
    bool purgeLine();
    bool escPressed();
    bool crcMode() const;
    void setLengths(int32_t dataLength);
    void send(uint8_t byte);
    void end(int16_t code);

    TransferState& transfer_;
    Platform& platform_;
    Clock& clock_;
    UartDriver& uart_;
    PetsciiDisplay& display_;
    TransferWindow& window_;

    Text buffer_;
    int32_t dataLength_ = 128;
    int32_t blockLength_ = 133;
    int errorRun_ = 0;
    int duplicateRun_ = 0;
    int pollCount_ = 0;
    int canCount_ = 0;
    bool eotSeen_ = false;
    bool remoteSilent_ = false;
    Centiseconds lastPoll_ = 0;
    Centiseconds lastActivity_ = 0;
    Centiseconds lastData_ = 0;
    Centiseconds quietSince_ = 0;
    Centiseconds purgeStart_ = 0;
};

}  // namespace kestrel
