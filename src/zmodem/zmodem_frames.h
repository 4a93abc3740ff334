#pragma once
// ZMODEM frames on the wire: headers (hex, and binary with a CRC-16 or a
// CRC-32) and data subpackets, written with ZDLE escapes and read back one
// byte at a time.
//
// The reader is a small state machine: it hunts for a header's ZPAD, takes
// the header, and after a header that carries data (ZFILE, ZDATA, ZSINIT,
// ZCOMMAND; a binary one only) reads its subpackets until one ends the frame. Raw XON and XOFF
// are flow control and dropped; five CANs in a row are the other side's
// cancel. Whatever fails its check puts the reader back to hunting.

#include <array>
#include <cstdint>

#include "platform/types.h"

namespace kestrel::zmodem {

struct Header {
    uint8_t type = 0;
    // ZP0..ZP3 as sent; flags are ZF3..ZF0 in the same places.
    std::array<uint8_t, 4> bytes{};

    // A header whose four bytes hold a file position (ZP0 lowest).
    static Header at(uint8_t type, uint32_t position);
    // A header with the flag byte ZF0 (and ZF1) set.
    static Header flags(uint8_t type, uint8_t zf0, uint8_t zf1 = 0);
    uint32_t position() const;
    uint8_t zf0() const { return bytes[3]; }
};

// The CRC-32 ZMODEM sends (the one of zlib and Ethernet).
uint32_t frameCrc32(const Text& data);

class FrameWriter {
  public:
    // Escape every control byte too (the receiver asked with ESCCTL).
    void setEscapeControls(bool on) { escapeControls_ = on; }

    Text hexHeader(const Header& header);
    Text binaryHeader(const Header& header, bool crc32);
    Text subpacket(const Text& data, uint8_t end, bool crc32);
    // The bytes escaped as they go on the wire.
    Text escaped(const Text& data);

  private:
    bool escapeControls_ = false;
    uint8_t last_ = 0;
};

class FrameReader {
  public:
    enum class Event { None, Header, Data, BadHeader, BadData, Cancel };
    // The longest subpacket taken; anything longer is garbage.
    static constexpr std::size_t kMaxData = 8192;

    Event feed(uint8_t byte);
    // Back to hunting for a header: the data after the last header is not
    // wanted (a ZDATA at the wrong position).
    void skipData() { state_ = State::Hunt; }

    const Header& header() const { return header_; }
    // The data of the last subpacket and how it ended.
    const Text& data() const { return data_; }
    uint8_t frameEnd() const { return end_; }
    // The last header came with CRC-32 (its data does too).
    bool crc32() const { return crc32_; }

  private:
    enum class State { Hunt, Pad, PadZdle, HexHeader, BinHeader, Data, DataCrc };
    Event hexDigit(uint8_t byte);
    Event headerDone();
    Event escapedByte(uint8_t byte);
    Event dataByte(int value);
    Event checkData();

    State state_ = State::Hunt;
    int cans_ = 0;
    bool escape_ = false;
    bool crc32_ = false;
    bool hex_ = false;
    Text field_;  // the header or check bytes read so far
    Header header_;
    Text data_;
    uint8_t end_ = 0;
    int hexValue_ = -1;  // the high nibble of a hex pair
};

}  // namespace kestrel::zmodem
