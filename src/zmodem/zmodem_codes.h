#pragma once
// ZMODEM's wire constants: the frame marks, the header types, the
// subpacket ends, the capability flags of ZRINIT and the cancel sequence.

#include <cstdint>

namespace kestrel::zmodem {

inline constexpr uint8_t kZpad = '*';
inline constexpr uint8_t kZdle = 0x18;   // also CAN: five in a row cancel
inline constexpr uint8_t kZbin = 'A';    // binary header, CRC-16
inline constexpr uint8_t kZhex = 'B';    // hex header, CRC-16
inline constexpr uint8_t kZbin32 = 'C';  // binary header, CRC-32

// Header types.
enum FrameType : uint8_t {
    kZrqinit = 0,
    kZrinit = 1,
    kZsinit = 2,
    kZack = 3,
    kZfile = 4,
    kZskip = 5,
    kZnak = 6,
    kZabort = 7,
    kZfin = 8,
    kZrpos = 9,
    kZdata = 10,
    kZeof = 11,
    kZferr = 12,
    kZcrc = 13,
    kZchallenge = 14,
    kZcompl = 15,
    kZcan = 16,
    kZfreecnt = 17,
    kZcommand = 18,
    kZstderr = 19,
};

// What follows ZDLE at the end of a data subpacket.
enum FrameEnd : uint8_t {
    kZcrce = 'h',  // end of frame, a header follows
    kZcrcg = 'i',  // more data follows, no answer
    kZcrcq = 'j',  // more data follows, answer with ZACK
    kZcrcw = 'k',  // end of frame, answer with ZACK
};
inline constexpr uint8_t kZrub0 = 'l';  // 0x7F
inline constexpr uint8_t kZrub1 = 'm';  // 0xFF

// ZRINIT ZF0 flags.
inline constexpr uint8_t kCanFdx = 0x01;   // full duplex
inline constexpr uint8_t kCanOvio = 0x02;  // receives while writing
inline constexpr uint8_t kCanFc32 = 0x20;  // takes CRC-32 frames
inline constexpr uint8_t kEscCtl = 0x40;   // wants every control byte escaped

inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;
inline constexpr uint8_t kBackspace = 0x08;

// The data bytes of one subpacket this side sends.
inline constexpr int kSubpacketLength = 1024;

}  // namespace kestrel::zmodem
