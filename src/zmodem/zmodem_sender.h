#pragma once
// The ZMODEM sender (upload): a batch of files offered one by one with
// ZFILE, each streamed from the position the receiver asks for in
// 1024-byte subpackets (CRC-32 when the receiver takes it), ended with
// ZEOF; a ZRPOS from the receiver restarts the stream at that position,
// a ZSKIP moves to the next file. A receiver with a limited buffer gets a
// subpacket that asks for ZACK before its buffer fills.
//
// One busy loop on the program's clock, as the other engines; Esc sends the
// cancel sequence.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "display/petscii_display.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "serial/uart_driver.h"
#include "transfer/batch_window.h"
#include "zmodem/zmodem_frames.h"
#include "zmodem/zmodem_link.h"

namespace kestrel {

class ZmodemSender {
  public:
    ZmodemSender(Platform& platform, Clock& clock, UartDriver& uart, PetsciiDisplay& display,
                 BatchWindow& window);

    // Sends the files (paths as typed) with the window drawn first.
    void sendBatch(const std::vector<Text>& names);
    bool completed() const { return completed_; }

  private:
    enum class Result { Sent, Skipped, Ended };
    bool waitForReceiver();
    Result sendFile(const Text& name, int number, int count, int64_t bytesLeft);
    // Offers the file until the receiver gives a position (or skips it).
    Result offerFile(const Text& info, int32_t size, int32_t& start);
    Result streamFile(int32_t size, int32_t start);
    void endSession();
    // Esc, the carrier, and the received bytes up to the next header; false
    // when the transfer ended.
    bool poll(std::optional<zmodem::Header>& header);
    // Waits for a header until `limit` has passed since `since`.
    std::optional<zmodem::Header> awaitHeader(Centiseconds since, Centiseconds limit);
    void answerCrcRequest(const zmodem::Header& header, int32_t size);
    void fail(const Text& text, bool sendCancel = true);

    Platform& platform_;
    Clock& clock_;
    UartDriver& uart_;
    PetsciiDisplay& display_;
    BatchWindow& window_;
    zmodem::ZmodemLink link_;

    Text inbox_;  // received bytes not yet read
    bool ended_ = false;
    bool completed_ = false;
    bool crc32_ = false;
    uint32_t receiverBuffer_ = 0;  // 0: the receiver streams without limit
};

}  // namespace kestrel
