#pragma once
// The YMODEM batch receiver: asks with "C", takes block 0 with the file's
// name and size, creates the file safely and exclusively, takes 128- and
// 1024-byte CRC blocks, cuts the file to the size block 0 gave (no padding
// left in it), answers the EOT handshake, and goes on to the next file
// until the empty block 0 ends the batch. A file that ends short of that
// size is incomplete, and a block repeated more than ten times in a row
// ends the transfer.

#include <cstdint>
#include <vector>

#include "core/clock.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "serial/uart_driver.h"
#include "transfer/batch_window.h"
#include "transfer/transfer_folders.h"
#include "ymodem/ymodem_link.h"

namespace kestrel {

class YmodemReceiver {
  public:
    YmodemReceiver(Platform& platform, Clock& clock, UartDriver& uart, BatchWindow& window);

    void receiveBatch();
    // The folders downloads go to; none: the current directory.
    void setFolders(const TransferFolders* folders) { folders_ = folders; }
    const std::vector<Text>& saved() const { return saved_; }
    bool completed() const { return completed_; }

  private:
    enum class Got { Block, Eot, Bad, Silence, Ended };
    // Block 0 of the next file; false when the batch ended.
    bool nextFile(int32_t& size);
    bool receiveData(int32_t size);
    // A block within `limit`: its number and data for Block.
    Got readBlock(Centiseconds limit, int& number, Text& data);
    // The next byte within `limit`, -1 for none. Outside a block two CANs
    // are the sender's cancel.
    int readByte(Centiseconds limit, bool inBlock);
    // Reads until the line is quiet, after a bad block.
    void purge();
    void send(uint8_t byte);
    void fail(const Text& text, bool sendCancel = true);

    Platform& platform_;
    Clock& clock_;
    UartDriver& uart_;
    BatchWindow& window_;
    const TransferFolders* folders_ = nullptr;
    YmodemLink link_;

    bool ended_ = false;
    bool completed_ = false;
    int fileNumber_ = 0;
    Text savedAs_;
    std::vector<Text> saved_;
};

}  // namespace kestrel
