/*
 * Works on the directory as a plain vector of boards: orders it, finds boards by name and turns an
 * address into a starting speed or dial string. The functions keep no state, and the searches
 * return indices into the vector as passed, so a later sort makes them stale.
 */
#include "directory/board_list.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/line_words.h"

namespace kestrel {

namespace {

// Compares as unsigned char, so bytes above 127 sort after the ASCII letters even where char is
// signed.
bool lessNoCase(const Text& a, const Text& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(foldedCase(x)) <
               static_cast<unsigned char>(foldedCase(y));
    });
}

// The moment of a call in seconds, its offset taken off (a time written
// without one counts as it stands).
int64_t timeKey(const CallTime& t) {
    using namespace std::chrono;
    const sys_days date =
        year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)};
    // 10:00 with an offset of 120 gives 600 - 120 = 480 minutes, or 08:00, so calls stamped in
    // different zones compare by their true moment.
    const int64_t minutes = int64_t{t.hour} * 60 + t.minute - t.offsetMinutes.value_or(0);
    return int64_t{date.time_since_epoch().count()} * 86400 + minutes * 60 + t.second;
}

// Rows with an empty prefix are passed over, so they can't count as a match.
bool hasPrefix(const Text& address) {
    return std::any_of(kTransports.begin(), kTransports.end(), [&](const TransportWords& row) {
        return *row.prefix != '\0' && startsWithNoCase(address, row.prefix);
    });
}

}  // namespace

bool isNetworkAddress(const Text& address) {
    // A phone number is digits, blanks, punctuation and the dial modifiers
    // (W waits for a tone, P and T pick pulse or tone).
    return std::any_of(address.begin(), address.end(), [](char c) {
        const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return c == '.' || c == ':' ||
               (upper >= 'A' && upper <= 'Z' && upper != 'W' && upper != 'P' && upper != 'T');
    });
}

// An empty address holds no deciding character and so gets no speed of its own.
std::optional<Speed> startingSpeed(const Text& address) {
    if (isNetworkAddress(address)) return Speed::full();
    return std::nullopt;
}

bool equalNoCase(const Text& a, const Text& b) {
    return a.size() == b.size() && startsWithNoCase(a, b);
}

void sortBoards(std::vector<BbsEntry>& boards, SortOrder order) {
    if (order == SortOrder::Name) {
        std::stable_sort(boards.begin(), boards.end(), [](const BbsEntry& a, const BbsEntry& b) {
            return lessNoCase(a.name, b.name);
        });
        return;
    }
    std::stable_sort(boards.begin(), boards.end(), [](const BbsEntry& a, const BbsEntry& b) {
        // Two boards never called must compare as equal: stable_sort needs a strict ordering, and
        // this also keeps their present order.
        if (!a.lastCalled || !b.lastCalled) return a.lastCalled.has_value() && !b.lastCalled;
        return timeKey(*b.lastCalled) < timeKey(*a.lastCalled);
    });
}

std::optional<std::size_t> findByPrefix(const std::vector<BbsEntry>& boards, const Text& prefix,
                                        std::size_t from) {
    for (std::size_t n = 0; n < boards.size(); ++n) {
        // With 5 boards and `from` 3 the order is 3, 4, 0, 1, 2. An empty list never enters the
        // loop, so there is no division by zero.
        const std::size_t i = (from + n) % boards.size();
        if (startsWithNoCase(boards[i].name, prefix)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> boardNamed(const std::vector<BbsEntry>& boards, const Text& name,
                                      bool& ambiguous) {
    ambiguous = false;
    std::optional<std::size_t> only;
    int matches = 0;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        // A full match wins at once, even after several boards that merely start with `name`;
        // hence the prefix matches are only counted until the loop ends.
        if (equalNoCase(boards[i].name, name)) return i;
        if (!name.empty() && startsWithNoCase(boards[i].name, name)) {
            only = i;
            ++matches;
        }
    }
    if (matches == 1) return only;
    ambiguous = matches > 1;
    return std::nullopt;
}

Text dialString(const BbsEntry& board) {
    if (hasPrefix(board.address)) return board.address;
    return transportPrefix(board.transport) + board.address;
}

}  // namespace kestrel
