#pragma once
// The YMODEM batch sender, and its single-file form without block 0,
// XMODEM-1K: 1024-byte blocks (128 for a short tail) with the CRC the
// receiver asks for with "C" (a receiver that asks with NAK gets 128-byte
// blocks with the checksum), each sent until acknowledged, the EOT
// handshake, and for a batch the file's name and size in block 0 and the
// empty block 0 at the end.

#include <cstdint>
#include <vector>

#include "core/clock.h"
#include "display/petscii_display.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "serial/uart_driver.h"
#include "transfer/batch_window.h"
#include "ymodem/ymodem_link.h"

namespace kestrel {

class YmodemSender {
  public:
    YmodemSender(Platform& platform, Clock& clock, UartDriver& uart, PetsciiDisplay& display,
                 BatchWindow& window);

    // A YMODEM batch of the files (paths as typed).
    void sendBatch(const std::vector<Text>& names);
    // One file as XMODEM-1K.
    void sendXmodem1k(const Text& name);
    bool completed() const { return completed_; }

  private:
    bool sendFile(const Text& name, int number, int count, bool batch);
    // Waits for the receiver's "C" or NAK; false when the transfer ended.
    bool waitForStart();
    // Sends `wire` until the receiver acknowledges it.
    bool sendUntilAcknowledged(const Text& wire);
    bool endOfFile();
    // The next byte from the receiver within `limit`, -1 for none; ends the
    // transfer on Esc, a lost carrier or two CANs.
    int readByte(Centiseconds limit);
    void fail(const Text& text, bool sendCancel = true);

    Platform& platform_;
    Clock& clock_;
    UartDriver& uart_;
    BatchWindow& window_;
    YmodemLink link_;

    bool ended_ = false;
    bool completed_ = false;
    bool crc_ = true;
};

}  // namespace kestrel
