#pragma once
// The BBS directory as a list: the speed a new board starts with, the two
// sort orders, the search by first letters, the name a user gives
// on the command line, and the dial string of a board.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/store.h"
#include "platform/text_words.h"
#include "platform/types.h"

namespace kestrel {

enum class SortOrder { Name, LastCall };

// An address the virtual modem reaches over the network (a host name, an
// IP address, host:port, a line word), as opposed to a phone number that a
// modem on a serial port dials.
bool isNetworkAddress(const Text& address);
// The speed a board added with `address` starts with: full speed for a
// network address, else the speed the terminal started with.
std::optional<Speed> startingSpeed(const Text& address);

// Names compared as the user reads them: ASCII letters without case.
bool equalNoCase(const Text& a, const Text& b);

// Sorts in place, keeping the order of equal keys: by name A to Z, or by
// last call, the latest first and boards never called at the end.
void sortBoards(std::vector<BbsEntry>& boards, SortOrder order);

// The first board, from `from` on and then from the top, whose name starts
// with `prefix`.
std::optional<std::size_t> findByPrefix(const std::vector<BbsEntry>& boards, const Text& prefix,
                                        std::size_t from = 0);

// The board a user means by `name`: the one of that name, else the only one
// whose name starts with it. `ambiguous` tells the two failures apart.
std::optional<std::size_t> boardNamed(const std::vector<BbsEntry>& boards, const Text& name,
                                      bool& ambiguous);

// What follows "ATDT" for a board: the address, with the prefix its line
// transport asks for unless the address has one.
Text dialString(const BbsEntry& board);

}  // namespace kestrel
