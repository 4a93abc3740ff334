#pragma once
// One side of a ZMODEM session on the serial driver: frames written through
// the transmit ring, received bytes read into the frame reader, the cancel
// sequence, and the file-information subpacket of ZFILE.

#include <cstdint>

#include "core/clock.h"
#include "platform/types.h"
#include "serial/uart_driver.h"
#include "zmodem/zmodem_frames.h"

namespace kestrel::zmodem {

// How long either side waits for the other's answer, and how many times it
// asks again before it gives up.
inline constexpr Centiseconds kAnswerTimeout_cs = 1000;
inline constexpr int kMaxRetries = 6;

// Eight CANs (five are enough) and eight backspaces to wipe them from a
// screen that shows them.
Text cancelSequence();

// The most files a sender may say are left in its batch: far more than any
// BBS sends at once, and few enough that counting on from there cannot
// overflow. A larger count is taken as not given.
inline constexpr int kMaxFilesLeft = 99999;

// What ZFILE's subpacket says: "name\0size mtime mode serial filesleft
// bytesleft\0" (numbers after the name optional). Numbers out of range (a
// size beyond 2^31 - 1, a count beyond kMaxFilesLeft, negative ones) are
// taken as not given.
struct FileInfo {
    Text name;
    int32_t size = -1;  // -1: not given
    int filesLeft = 0;  // this file included; 0: not given
};
FileInfo parseFileInfo(const Text& data);
Text fileInfoData(const Text& name, int32_t size, int filesLeft, int64_t bytesLeft);

class ZmodemLink {
  public:
    explicit ZmodemLink(UartDriver& uart) : uart_(uart) {}

    void reset();
    void send(const Text& bytes) { uart_.comSend(bytes); }
    void sendHex(const Header& header) { send(writer_.hexHeader(header)); }
    void sendBinary(const Header& header, bool crc32) { send(writer_.binaryHeader(header, crc32)); }
    void sendData(const Text& data, uint8_t end, bool crc32) {
        send(writer_.subpacket(data, end, crc32));
    }
    FrameWriter& writer() { return writer_; }
    FrameReader& reader() { return reader_; }

  private:
    UartDriver& uart_;
    FrameWriter writer_;
    FrameReader reader_;
};

}  // namespace kestrel::zmodem
