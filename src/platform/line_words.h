#pragma once
// The words of a serial line, named once for the terminal logic, the serial
// driver, the emulated UART, the line backends and the files kept between
// runs: its speed, its framing, the character set a board starts in, and how
// a network line carries its bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/types.h"
#include "platform/uart_registers.h"

namespace kestrel {

// The speed value for no character time (the word Bfull, speed = "full"):
// a network line then runs as fast as both ends take its bytes. Not a rate
// the divisor latch can hold, so no division ever sees it.
constexpr int32_t kFullSpeed_bps = 0;

// A speed a port can be set to: a rate the UART's divisor gives exactly,
// 300 bit/s up to 115200, or full speed.
class Speed {
  public:
    // 2400 bit/s, the rate a BIOS leaves a port at.
    constexpr Speed() = default;
    static constexpr Speed full() { return Speed(kFullSpeed_bps); }
    // `bps` as a speed: kFullSpeed_bps is full speed; nothing for a rate
    // the divisor does not give exactly or one below 300 bit/s.
    static constexpr std::optional<Speed> of(int32_t bps) {
        if (bps == kFullSpeed_bps) return full();
        if (bps < kSlowest_bps || bps > uart::kDivisorClock_bps ||
            uart::kDivisorClock_bps % bps != 0) {
            return std::nullopt;
        }
        return Speed(bps);
    }

    // The rate in bit/s; kFullSpeed_bps at full speed.
    constexpr int32_t bps() const { return bps_; }
    constexpr bool isFull() const { return bps_ == kFullSpeed_bps; }
    // The divisor latch's value. Full speed has none of its own: the chip
    // then reports its fastest rate, divisor 1.
    constexpr uint16_t divisor() const {
        return static_cast<uint16_t>(isFull() ? 1 : uart::kDivisorClock_bps / bps_);
    }

    // As the screens and the files show it: "full speed", or the rate.
    Text text() const { return isFull() ? Text("full speed") : std::to_string(bps_); }
    // The same with the unit a rate has: "full speed" or "2400 bit/s".
    Text withUnit() const { return text() + (isFull() ? "" : " bit/s"); }

    friend constexpr bool operator==(Speed, Speed) = default;

  private:
    static constexpr int32_t kSlowest_bps = 300;
    constexpr explicit Speed(int32_t bps) : bps_(bps) {}
    int32_t bps_ = 2400;
};

// The speeds a port is offered at, slowest first and full speed last: the
// steps of the board form. `word` marks the rates the command line takes as
// B<rate> (those of the usage screen, and the two fast ones of Wi-Fi modems
// and USB serial adapters, divisors 2 and 1); full speed is its word Bfull.
struct SpeedStep {
    Speed speed;
    bool word;
};
inline constexpr std::array<SpeedStep, 16> kSpeedSteps{{
    {*Speed::of(300), true},
    {*Speed::of(600), true},
    {*Speed::of(1200), true},
    {*Speed::of(1800), false},
    {*Speed::of(2400), true},
    {*Speed::of(3600), false},
    {*Speed::of(4800), true},
    {*Speed::of(7200), false},
    {*Speed::of(9600), true},
    {*Speed::of(14400), false},
    {*Speed::of(19200), true},
    {*Speed::of(28800), false},
    {*Speed::of(38400), true},
    {*Speed::of(57600), true},
    {*Speed::of(115200), true},
    {Speed::full(), true},
}};

// The word tables below: the row of `table` for `key`, and the key of the
// row a text names.
template <class Row, std::size_t N, class Key>
constexpr const Row& rowFor(const std::array<Row, N>& table, Key Row::*member, Key key) {
    for (const Row& row : table) {
        if (row.*member == key) return row;
    }
    return table.front();
}

template <class Row, std::size_t N, class Key>
std::optional<Key> keyNamed(const std::array<Row, N>& table, Key Row::*member,
                            const char* Row::*name, const Text& text) {
    for (const Row& row : table) {
        if (text == row.*name) return row.*member;
    }
    return std::nullopt;
}

// How a network line carries its bytes: raw unless the far end opens with
// a telnet negotiation, raw TCP, or telnet from the first byte. The values
// are the modem's S50. A transport of its own (SSH, TLS) is a value here
// and a row of kTransports.
enum class Transport : uint8_t { Detect = 0, Raw = 1, Telnet = 2 };

struct TransportWords {
    Transport transport;
    const char* word;    // in the directory file and on the screens
    const char* prefix;  // before an address to ask for it ("tcp:"); none for Detect
};
inline constexpr std::array<TransportWords, 3> kTransports{{
    {Transport::Detect, "detect", ""},
    {Transport::Raw, "raw", "tcp:"},
    {Transport::Telnet, "telnet", "telnet:"},
}};

inline constexpr const TransportWords& transportWords(Transport transport) {
    return rowFor(kTransports, &TransportWords::transport, transport);
}

inline constexpr const char* transportWord(Transport transport) {
    return transportWords(transport).word;
}

inline std::optional<Transport> transportFromWord(const Text& word) {
    return keyNamed(kTransports, &TransportWords::transport, &TransportWords::word, word);
}

inline constexpr const char* transportPrefix(Transport transport) {
    return transportWords(transport).prefix;
}

// The two framings a port is set to: 8 data bits, no parity, 1 stop bit,
// or 7 data bits, even parity, 1 stop bit.
enum class Framing : uint8_t { EightNoneOne, SevenEvenOne };

struct FramingParts {
    Framing framing;
    const char* text;  // "8N1": data bits, parity letter, stop bits, as screens and files write it
    int16_t dataBits;
    char parity;
    int16_t stopBits;
};
inline constexpr std::array<FramingParts, 2> kFramings{{
    {Framing::EightNoneOne, "8N1", 8, 'N', 1},
    {Framing::SevenEvenOne, "7E1", 7, 'E', 1},
}};

inline constexpr const FramingParts& framingParts(Framing framing) {
    return rowFor(kFramings, &FramingParts::framing, framing);
}

inline constexpr const char* framingText(Framing framing) {
    return framingParts(framing).text;
}

inline std::optional<Framing> framingFromText(const Text& text) {
    return keyNamed(kFramings, &FramingParts::framing, &FramingParts::text, text);
}

// The C64's two character sets: upper case and graphics, or lower and upper
// case.
enum class Charset : uint8_t { Upper, Lower };

inline constexpr Charset otherCharset(Charset charset) {
    return charset == Charset::Upper ? Charset::Lower : Charset::Upper;
}

// "upper" or "lower", as the files and the screens name a set.
inline const char* charsetWord(Charset charset) {
    return charset == Charset::Upper ? "upper" : "lower";
}

inline std::optional<Charset> charsetFromWord(const Text& word) {
    for (const Charset charset : {Charset::Upper, Charset::Lower}) {
        if (word == charsetWord(charset)) return charset;
    }
    return std::nullopt;
}

}  // namespace kestrel
