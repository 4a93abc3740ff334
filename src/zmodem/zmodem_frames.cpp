/*
 * Turns headers and data blocks into wire bytes and recognises them again in a received stream. On
 * the way out the check is computed over the plain bytes, before any escaping, and last_ carries
 * the previous wire byte from one call to the next. On the way in, feed() keeps the state and
 * hands bytes to hexDigit(), escapedByte() or dataByte(), which finish in headerDone() or
 * checkData() once field_ is long enough. The check width set by a header stays in crc32_ for the
 * subpackets behind it. A caller picks up header() or data() when the matching event comes back,
 * before feeding more bytes.
 */
#include "zmodem/zmodem_frames.h"

#include <zlib.h>

#include "xmodem/block_check.h"
#include "zmodem/zmodem_codes.h"

namespace kestrel::zmodem {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

Text hexPair(uint8_t value) {
    return Text{kHexDigits[value >> 4], kHexDigits[value & 15]};
}

int hexValue(uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    return -1;
}

// The header's type and four bytes as they are checked.
Text headerBytes(const Header& header) {
    Text text(1, static_cast<char>(header.type));
    for (const uint8_t b : header.bytes) text += static_cast<char>(b);
    return text;
}

// The two zero bytes make room for the check, so that running blockCrc() over data followed by
// this result gives zero. headerDone() and checkData() rely on that, and on the high byte going
// first.
Text crc16Of(const Text& data) {
    const BlockCrc crc = blockCrc(data + Text(2, '\0'));
    return Text{static_cast<char>(crc.high), static_cast<char>(crc.low)};
}

// The low byte goes first, the reverse of the CRC-16: 0x12345678 is sent as 78 56 34 12.
Text crc32Of(const Text& data) {
    const uint32_t crc = frameCrc32(data);
    Text text;
    for (int i = 0; i < 4; ++i) text += static_cast<char>((crc >> (8 * i)) & 0xFF);
    return text;
}

bool carriesData(uint8_t type) {
    return type == kZfile || type == kZdata || type == kZsinit || type == kZcommand;
}

bool isFrameEnd(uint8_t byte) {
    return byte == kZcrce || byte == kZcrcg || byte == kZcrcq || byte == kZcrcw;
}

}  // namespace

Header Header::at(uint8_t type, uint32_t position) {
    Header header;
    header.type = type;
    // Position 0x00012345 becomes 45 23 01 00; position() puts it together again in the same
    // order.
    for (int i = 0; i < 4; ++i) header.bytes[i] = static_cast<uint8_t>(position >> (8 * i));
    return header;
}

// Flags fill the array from its far end, so ZF0 lies where a position has its highest byte. The
// first two bytes stay zero.
Header Header::flags(uint8_t type, uint8_t zf0, uint8_t zf1) {
    Header header;
    header.type = type;
    header.bytes[3] = zf0;
    header.bytes[2] = zf1;
    return header;
}

uint32_t Header::position() const {
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint32_t frameCrc32(const Text& data) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                       reinterpret_cast<const Bytef*>(data.data()),
                                       static_cast<uInt>(data.size())));
}

// --- FrameWriter ---

Text FrameWriter::escaped(const Text& data) {
    Text out;
    out.reserve(data.size() + data.size() / 16 + 4);
    for (const char c : data) {
        const auto b = static_cast<uint8_t>(c);
        const uint8_t low = b & 0x7F;
        // ZDLE itself, XON and XOFF with either parity (a modem or a serial
        // driver may act on them), CR after "@" (the start of a Telenet
        // escape), and with ESCCTL every control byte. Nothing else: each
        // escape costs a byte of line time.
        const bool escape = b == kZdle || low == kXon || low == kXoff ||
                            (low == '\r' && (last_ & 0x7F) == '@') ||
                            (escapeControls_ && (b & 0x60) == 0);
        // Flipping bit 6 makes a control byte printable: XON 0x11 goes out as ZDLE 0x51, and
        // escapedByte() flips it back. last_ keeps the byte as sent, because the "@" test is about
        // what the line has seen.
        if (escape) {
            out += static_cast<char>(kZdle);
            last_ = b ^ 0x40;
        } else {
            last_ = b;
        }
        out += static_cast<char>(last_);
    }
    return out;
}

// Five header bytes and two check bytes give fourteen hex digits, so nothing after the ZDLE needs
// escaping.
Text FrameWriter::hexHeader(const Header& header) {
    const Text bytes = headerBytes(header);
    Text out = Text{static_cast<char>(kZpad), static_cast<char>(kZpad), static_cast<char>(kZdle),
                    static_cast<char>(kZhex)};
    for (const char c : bytes + crc16Of(bytes)) out += hexPair(static_cast<uint8_t>(c));
    out += "\r\x8a";
    // XON restarts a sender stopped by a stray XOFF; ZACK and ZFIN go without.
    if (header.type != kZack && header.type != kZfin) out += static_cast<char>(kXon);
    // The header does not end in "@", so a CR that follows it needs no escape.
    last_ = 0;
    return out;
}

Text FrameWriter::binaryHeader(const Header& header, bool crc32) {
    const Text bytes = headerBytes(header);
    Text out = Text{static_cast<char>(kZpad), static_cast<char>(kZdle),
                    static_cast<char>(crc32 ? kZbin32 : kZbin)};
    return out + escaped(bytes + (crc32 ? crc32Of(bytes) : crc16Of(bytes)));
}

// The check covers the end byte as well as the data, so a damaged end code is noticed too. ZDLE
// and the end byte bypass escaped(): escaping that ZDLE would turn it into data.
Text FrameWriter::subpacket(const Text& data, uint8_t end, bool crc32) {
    Text out = escaped(data);
    out += static_cast<char>(kZdle);
    out += static_cast<char>(end);
    const Text checked = data + static_cast<char>(end);
    out += escaped(crc32 ? crc32Of(checked) : crc16Of(checked));
    if (end == kZcrcw) out += static_cast<char>(kXon);
    return out;
}

// --- FrameReader ---

FrameReader::Event FrameReader::feed(uint8_t byte) {
    if (byte == kZdle) {
        if (++cans_ >= 5) {
            cans_ = 0;
            escape_ = false;
            state_ = State::Hunt;
            return Event::Cancel;
        }
    } else {
        cans_ = 0;
    }
    switch (state_) {
        case State::Hunt:
            if (byte == kZpad) state_ = State::Pad;
            return Event::None;
        // Further ZPADs are allowed here, so one, two or more may come before the ZDLE.
        case State::Pad:
            if (byte == kZdle) {
                state_ = State::PadZdle;
            } else if (byte != kZpad) {
                state_ = State::Hunt;
            }
            return Event::None;
        case State::PadZdle:
            field_.clear();
            hex_ = byte == kZhex;
            if (byte == kZbin || byte == kZbin32) {
                crc32_ = byte == kZbin32;
                escape_ = false;
                state_ = State::BinHeader;
            } else if (byte == kZhex) {
                crc32_ = false;
                // A nibble left over from a header that broke off must not pair with the first
                // digit of this one.
                hexValue_ = -1;
                state_ = State::HexHeader;
            } else {
                state_ = byte == kZpad ? State::Pad : State::Hunt;
            }
            return Event::None;
        case State::HexHeader:
            return hexDigit(byte);
        default:
            break;
    }
    // Binary header, data and its check: escapes and flow control.
    if ((byte & 0x7F) == kXon || (byte & 0x7F) == kXoff) return Event::None;
    // Flow control was dropped before this test, so an XON landing between a ZDLE and its second
    // byte leaves the escape pending.
    if (escape_) {
        escape_ = false;
        return escapedByte(byte);
    }
    if (byte == kZdle) {
        escape_ = true;
        return Event::None;
    }
    return dataByte(byte);
}

// Pairs up digits with the parity bit ignored: "4" waits in hexValue_, then "1" makes 0x41. Seven
// bytes, five of header and two of check, complete the field.
FrameReader::Event FrameReader::hexDigit(uint8_t byte) {
    const int value = hexValue(byte & 0x7F);
    if (value < 0) {
        state_ = byte == kZpad ? State::Pad : State::Hunt;
        return Event::BadHeader;
    }
    if (hexValue_ < 0) {
        hexValue_ = value;
        return Event::None;
    }
    field_ += static_cast<char>(hexValue_ << 4 | value);
    hexValue_ = -1;
    return field_.size() == 7 ? headerDone() : Event::None;
}

FrameReader::Event FrameReader::headerDone() {
    const Text bytes = field_.substr(0, 5);
    const Text check = field_.substr(5);
    // With CRC-16 the whole field, check included, must come to zero; with CRC-32 the check is
    // worked out anew and compared.
    const bool good = crc32_ ? check == crc32Of(bytes) : blockCrc(field_) == BlockCrc{0, 0};
    if (!good) {
        state_ = State::Hunt;
        return Event::BadHeader;
    }
    header_.type = static_cast<uint8_t>(bytes[0]);
    for (int i = 0; i < 4; ++i) header_.bytes[i] = static_cast<uint8_t>(bytes[i + 1]);
    data_.clear();
    // Zero means that no subpacket has ended since this header; dataByte() and escapedByte() use
    // it to tell whether data_ is old.
    end_ = 0;
    // Only a binary header carries data: a hex one ends in CR LF, which
    // would otherwise be read as the data's first bytes.
    state_ = carriesData(header_.type) && !hex_ ? State::Data : State::Hunt;
    return Event::Header;
}

// The end codes count only inside data. In a header or a check they match none of the cases below
// and make the frame bad.
FrameReader::Event FrameReader::escapedByte(uint8_t byte) {
    if (state_ == State::Data && isFrameEnd(byte)) {
        // An empty subpacket right after another: nothing of that one stays.
        if (end_ != 0) data_.clear();
        end_ = byte;
        field_.clear();
        state_ = State::DataCrc;
        return Event::None;
    }
    if (byte == kZrub0) return dataByte(0x7F);
    if (byte == kZrub1) return dataByte(0xFF);
    if ((byte & 0x60) == 0x40) return dataByte(byte ^ 0x40);
    // The state is noted before it changes, since it decides which kind of error to report.
    const bool inHeader = state_ == State::BinHeader;
    state_ = byte == kZpad ? State::Pad : State::Hunt;
    return inHeader ? Event::BadHeader : Event::BadData;
}

FrameReader::Event FrameReader::dataByte(int value) {
    const char c = static_cast<char>(value);
    switch (state_) {
        case State::BinHeader:
            field_ += c;
            // Five header bytes plus a check of four or two.
            return field_.size() == (crc32_ ? 9u : 7u) ? headerDone() : Event::None;
        case State::Data:
            if (end_ != 0) {
                // The previous subpacket was taken: this byte starts the next.
                data_.clear();
                end_ = 0;
            }
            data_ += c;
            // A subpacket of exactly 8192 bytes still passes; one byte more gives up the frame.
            if (data_.size() > kMaxData) {
                state_ = State::Hunt;
                return Event::BadData;
            }
            return Event::None;
        case State::DataCrc:
            field_ += c;
            return field_.size() == (crc32_ ? 4u : 2u) ? checkData() : Event::None;
        default:
            return Event::None;
    }
}

FrameReader::Event FrameReader::checkData() {
    const Text checked = data_ + static_cast<char>(end_);
    const bool good =
        crc32_ ? field_ == crc32Of(checked) : blockCrc(checked + field_) == BlockCrc{0, 0};
    if (!good) {
        state_ = State::Hunt;
        return Event::BadData;
    }
    // ZCRCE and ZCRCW close the frame. After the other two, more data follows without a header,
    // and end_ stays set so that data_ can be read until the next byte replaces it.
    state_ = end_ == kZcrce || end_ == kZcrcw ? State::Hunt : State::Data;
    return Event::Data;
}

}  // namespace kestrel::zmodem
