#pragma once
// What the host keeps between runs for the terminal: the BBS directory. The
// logic reads and writes whole lists through this interface; the host edge
// decides where and how they are stored.

#include <algorithm>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/line_words.h"
#include "platform/types.h"

namespace kestrel {

// A calendar date and time of day as the host's clock gives it, with the
// offset from UTC in minutes when it is known.
struct CallTime {
    int16_t year = 0;
    int16_t month = 0;   // 1-12
    int16_t day = 0;     // 1-31
    int16_t hour = 0;    // 0-23
    int16_t minute = 0;  // 0-59
    int16_t second = 0;  // 0-59
    std::optional<int16_t> offsetMinutes;
    friend bool operator==(const CallTime&, const CallTime&) = default;
};

// One board of the directory. What is not set falls back, when the board is
// dialled, to the values the terminal started with.
struct BbsEntry {
    Text name;     // up to kMaxNameLength characters
    Text address;  // host, host:port, [v6]:port, with an optional tcp:/telnet:
    Transport transport = Transport::Detect;
    std::optional<Speed> speed;
    std::optional<Framing> framing;
    std::optional<Charset> charset;
    std::optional<CallTime> lastCalled;  // set each time the board is dialled
    friend bool operator==(const BbsEntry&, const BbsEntry&) = default;

    static constexpr int kMaxNameLength = 30;
};

// The longest address the modem's command line takes behind "ATDT".
constexpr int kMaxAddressLength = 250;

// A one-line description of what is wrong with a board, empty when it is
// fit to keep: the rule the directory screen and the directory file share.
inline Text boardProblem(const BbsEntry& board) {
    if (board.name.empty()) return "the board has no name";
    // Characters, not bytes: a name may be UTF-8.
    const auto characters = std::count_if(board.name.begin(), board.name.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    if (characters > BbsEntry::kMaxNameLength) {
        return "the name is longer than " + std::to_string(BbsEntry::kMaxNameLength) +
               " characters";
    }
    for (const char c : board.name) {
        if ((c >= 0 && c < 32) || c == 127) return "the name holds a control character";
    }
    if (board.address.empty()) return "the board has no address";
    if (static_cast<int>(board.address.size()) > kMaxAddressLength) {
        return "the address is longer than the " + std::to_string(kMaxAddressLength) +
               " characters the modem takes";
    }
    for (const char c : board.address) {
        if (c < 32 || c > 126 || c == '{' || c == '}')
            return "the address holds a character the modem cannot take";
    }
    return {};
}

class HostStore {
  public:
    virtual ~HostStore() = default;

    // The stored directory. When what is stored cannot be read, `problem`
    // gets one line that says why and where, the list is empty and the
    // stored copy is left as it is (later saves refuse to replace it).
    virtual std::vector<BbsEntry> loadDirectory(Text& problem) = 0;
    // Replaces the stored directory with `entries` as one step: after a
    // failure (a full disk, say) the stored copy is the one before. Where
    // another program may change the stored copy too, what it saved since
    // this store's last load or save stays: only what `entries` changed of
    // that list is stored over it. False, with `problem` set, when nothing
    // was stored.
    virtual bool saveDirectory(const std::vector<BbsEntry>& entries, Text& problem) = 0;
    // The host's date and local time, for the last-call stamps; nothing
    // when the host cannot tell.
    virtual std::optional<CallTime> now() = 0;
};

}  // namespace kestrel
