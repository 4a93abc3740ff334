/*
 * Loads the board directory through a TomlStore and prints it, merges a phone book's numbers into
 * it, or checks that a name picks out one board. Each of the three public functions starts with
 * loaded() and gives up when it reports a problem. Only the import writes: it appends to the
 * loaded list and saves that list whole, once, at the end.
 */
#include "app/directory_commands.h"

#include <algorithm>
#include <ostream>

#include "directory/board_list.h"
#include "platform/line/modem/phone_book.h"
#include "platform/line_words.h"

namespace kestrel {

namespace {

// Also returned when the phone book does not load or the directory cannot be saved.
constexpr int kStatusUnreadable = 1;

std::string twoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string callTimeText(const CallTime& t) {
    return std::to_string(t.year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + " " +
           twoDigits(t.hour) + ":" + twoDigits(t.minute);
}

// Pads to `width` characters (UTF-8 characters, not bytes).
std::string padded(const std::string& text, std::size_t width) {
    std::size_t characters = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted, so "é" (C3 A9) counts
    // as one.
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // Text at or over the width comes back uncut, and the test keeps the subtraction from wrapping
    // below zero.
    return characters >= width ? text : text + std::string(width - characters, ' ');
}

bool loaded(TomlStore& store, std::vector<BbsEntry>& boards, std::ostream& err) {
    Text problem;
    boards = store.loadDirectory(problem);
    // An empty problem is the only sign of success; an empty list of boards is a valid directory.
    if (problem.empty()) return true;
    err << "kestrel: " << problem << "\n";
    return false;
}

}  // namespace

int listDirectory(TomlStore& store, std::ostream& out, std::ostream& err) {
    std::vector<BbsEntry> boards;
    if (!loaded(store, boards, err)) return kStatusUnreadable;
    if (boards.empty()) {
        out << "No boards in " << (store.path().empty() ? "the directory" : store.path()) << ".\n";
        return 0;
    }
    for (const BbsEntry& b : boards) {
        out << padded(b.name, BbsEntry::kMaxNameLength) << "  " << b.address << "\n"
            << padded("", BbsEntry::kMaxNameLength) << "  " << transportWord(b.transport) << ", "
            << (b.speed ? b.speed->withUnit() : "start-up speed") << ", "
            << (b.framing ? framingText(*b.framing) : "start-up framing") << ", "
            << (b.charset ? charsetWord(*b.charset) : "start-up set") << ", "
            << (b.lastCalled ? "last called " + callTimeText(*b.lastCalled) : "never called")
            << "\n";
    }
    return 0;
}

int importPhoneBook(TomlStore& store, const std::string& phoneBookPath, std::ostream& out,
                    std::ostream& err) {
    std::vector<BbsEntry> boards;
    if (!loaded(store, boards, err)) return kStatusUnreadable;
    PhoneBook book;
    if (!book.load(phoneBookPath, err)) return kStatusUnreadable;
    int added = 0;
    int known = 0;
    for (const PhoneBook::Listing& listing : book.listings()) {
        BbsEntry board;
        board.name = listing.number;
        board.address = listing.destination;
        board.speed = startingSpeed(board.address);
        // The search covers boards added earlier in this loop too, so a number listed twice is
        // added once and then counted as known.
        const bool there = std::any_of(boards.begin(), boards.end(), [&](const BbsEntry& b) {
            return equalNoCase(b.name, board.name);
        });
        if (there) {
            ++known;
            continue;
        }
        const Text problem = boardProblem(board);
        // A refused listing is reported and skipped; it enters neither count and leaves the status
        // at 0.
        if (!problem.empty()) {
            err << "kestrel: " << phoneBookPath << ": " << listing.number << ": " << problem
                << "\n";
            continue;
        }
        boards.push_back(board);
        ++added;
    }
    Text problem;
    // With nothing added the save is skipped and the file stays untouched.
    if (added > 0 && !store.saveDirectory(boards, problem)) {
        err << "kestrel: " << problem << "\n";
        return kStatusUnreadable;
    }
    out << added << (added == 1 ? " board" : " boards") << " added to " << store.path();
    if (known > 0) out << " (" << known << " already there)";
    out << "\n";
    return 0;
}

bool checkDialName(TomlStore& store, const std::string& name, std::ostream& err) {
    std::vector<BbsEntry> boards;
    if (!loaded(store, boards, err)) return false;
    bool ambiguous = false;
    if (boardNamed(boards, name, ambiguous)) return true;
    // No match and several matches both fail above; the flag tells them apart, and the boards
    // listed are those whose names begin with the given text, in either case.
    if (ambiguous) {
        err << "kestrel: --dial=" << name << " fits more than one board:";
        for (const BbsEntry& b : boards) {
            if (startsWithNoCase(b.name, name)) err << " \"" << b.name << "\"";
        }
        err << "\n";
    } else {
        err << "kestrel: --dial=" << name << ": no board of that name in "
            << (store.path().empty() ? "the directory" : store.path()) << "\n";
    }
    return false;
}

}  // namespace kestrel
