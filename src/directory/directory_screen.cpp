/*
 * Runs the directory as a key loop over a list held in memory. A key goes first to the name search
 * and, if refused there, to the commands, which change the list or the selection and redraw what
 * they touched. The selection and the top row are indices into that list, so code that sorts it
 * must look the chosen board up again. Changes to boards are written back as the whole list, and a
 * failed save leaves the list in memory as changed and puts the reason in the message rows.
 */
#include "directory/directory_screen.h"

#include <algorithm>
#include <string>

#include "directory/shown_text.h"
#include "display/c64_colours.h"
#include "platform/line_words.h"
#include "platform/pc_keys.h"

namespace kestrel {

namespace {

// Colours: the Commodore 64's own blue screen.
constexpr int kBackground = c64::kBlue;
constexpr int kTitle = c64::kWhite;
constexpr int kHeading = c64::kLightGrey;
constexpr int kListText = c64::kLightBlue;
constexpr int kDetail = c64::kLightGrey;
constexpr int kValue = c64::kWhite;
constexpr int kKeys = c64::kYellow;
constexpr int kMessage = c64::kLightRed;

constexpr int kNameColumn = 2;
constexpr int kNameWidth = BbsEntry::kMaxNameLength;
// A list row is a blank, 30 cells of name and a blank, 32 in all, so the 8-cell date fills columns
// 33 to 40.
constexpr int kDateColumn = 33;
constexpr int kMessageRow = 20;  // and the row below
constexpr int kAddressRow = 22;
constexpr int kSettingsRow = 23;
constexpr int kKeysRow = 24;
constexpr int kSearchColumn = 29;
// Columns 29 to 40, the rest of the row after the "Find:" label.
constexpr int kSearchWidth = 12;

// Keeps the last two digits: 2031 gives "31", and 5 gives "05".
Text twoDigits(int value) {
    const Text digits = std::to_string(value % 100);
    return digits.size() < 2 ? "0" + digits : digits;
}

// yy-mm-dd: the date of a call fits beside a 30-character name.
Text shortDate(const CallTime& time) {
    return twoDigits(time.year) + "-" + twoDigits(time.month) + "-" + twoDigits(time.day);
}

}  // namespace

DirectoryScreen::DirectoryScreen(Platform& platform, Clock& clock, DirectVideo& directVideo,
                                 Screen& screen, HostStore& store)
    : clock_(clock),
      directVideo_(directVideo),
      screen_(screen),
      store_(store),
      form_(platform.console, clock, directVideo, screen) {}

std::optional<BbsEntry> DirectoryScreen::pickBoard() {
    load();
    drawAll();
    for (;;) {
        const Text key = clock_.waitKey();
        // Signed, so that Up on the first board asks for -1, which select() clamps to 0; an
        // unsigned index would wrap to a huge one.
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(selected_);
        if (key == Text(1, keychar::kEsc)) return std::nullopt;
        if (key == Text(1, keychar::kReturn)) {
            if (boards_.empty()) continue;
            return stampCall();
        }
        if (searchFor(key)) continue;
        // A key the search refuses ends it, even one with no command below; the next letter starts
        // a new search.
        search_.clear();
        if (isExtendedKey(key, scan::kUp)) {
            select(at - 1);
        } else if (isExtendedKey(key, scan::kDown)) {
            select(at + 1);
        } else if (isExtendedKey(key, scan::kPgUp)) {
            select(at - kListRows);
        } else if (isExtendedKey(key, scan::kPgDn)) {
            select(at + kListRows);
        } else if (isExtendedKey(key, scan::kHome)) {
            select(0);
        } else if (isExtendedKey(key, scan::kEnd)) {
            select(static_cast<std::ptrdiff_t>(boards_.size()) - 1);
        } else if (isExtendedKey(key, scan::kIns)) {
            addBoard();
        } else if (isExtendedKey(key, scan::kF2)) {
            changeBoard();
        } else if (isExtendedKey(key, scan::kDel)) {
            deleteBoard();
        } else if (isExtendedKey(key, scan::kF5)) {
            nextSortOrder();
        }
        // Shows the emptied search field.
        drawFooter();
    }
}

std::optional<BbsEntry> DirectoryScreen::callBoard(const Text& name) {
    load();
    bool ambiguous = false;
    const std::optional<std::size_t> found = boardNamed(boards_, name, ambiguous);
    if (!found) return std::nullopt;
    // The index is valid only for the list just loaded and sorted, so load() has to come first.
    selected_ = *found;
    return stampCall();
}

// Needs a non-empty list with selected_ inside it; both callers see to that. A failed save doesn't
// hold up the call: the stamped board is returned all the same. The list isn't sorted again here,
// even when it is shown by last call.
BbsEntry DirectoryScreen::stampCall() {
    BbsEntry& board = boards_[selected_];
    board.lastCalled = store_.now();
    const BbsEntry called = board;
    Text problem;
    store_.saveDirectory(boards_, problem);
    message_ = problem.empty() ? "" : "Not saved: " + problem;
    return called;
}

void DirectoryScreen::load() {
    message_.clear();
    boards_ = store_.loadDirectory(message_);
    // The user's order outlives a reload, while the boards come afresh from the store.
    if (order_) sortBoards(boards_, *order_);
    // The stored list may have become shorter since the last visit. The empty case is tested apart
    // because size() - 1 would wrap.
    selected_ = std::min(selected_, boards_.empty() ? 0 : boards_.size() - 1);
    top_ = 0;
    search_.clear();
    // Scrolls just far enough to show the chosen board on the last row: board 20 gives top_ = 4,
    // rows 4 to 20.
    if (selected_ >= top_ + kListRows) top_ = selected_ - kListRows + 1;
}

// Text may carry colour escapes, so names, addresses and other outside text go through plainText()
// first, which takes their braces away.
void DirectoryScreen::print(int row, int col, int fg, const Text& text) {
    directVideo_.printAt(
        row, col,
        directVideo_.fgEscape(fg) + directVideo_.bgEscape(kBackground) + screen_.displayCase(text));
}

void DirectoryScreen::drawAll() {
    screen_.clearWindow(1, 1, 25, 40, kListText, kBackground);
    drawTitle();
    drawList();
    drawFooter();
}

void DirectoryScreen::drawTitle() {
    const Text count =
        std::to_string(boards_.size()) + (boards_.size() == 1 ? " board" : " boards");
    // Title and count share 38 cells from column 2: "12 boards" takes 9, so the title is padded to
    // 29 and the count ends in column 39.
    print(1, 2, kTitle, fitted("BBS Directory", 38 - static_cast<int>(count.size())) + count);
    const char* order = !order_ ? "" : *order_ == SortOrder::Name ? " by name" : " by last call";
    // The padding is 33 - 2 - 1 = 30 cells, which starts "Last call" in column 32, one left of the
    // dates; from 33 its nine letters would run past column 40.
    print(2, kNameColumn, kHeading,
          fitted(Text("Name") + order, kDateColumn - kNameColumn - 1) + "Last call");
}

void DirectoryScreen::drawList() {
    for (int row = 0; row < kListRows; ++row) drawRow(row);
    drawDetails();
    drawMessage();
}

void DirectoryScreen::drawRow(int listRow) {
    const int row = kListTop + listRow;
    const std::size_t index = top_ + static_cast<std::size_t>(listRow);
    // Rows below the last board are still printed, as blanks, to wipe what an earlier, longer or
    // differently scrolled list left there.
    if (index >= boards_.size()) {
        const bool empty = boards_.empty() && listRow == 0;
        print(row, 1, kListText, fitted(empty ? " No boards yet: Ins adds one." : "", 40));
        return;
    }
    const BbsEntry& board = boards_[index];
    const Text date = board.lastCalled ? shortDate(*board.lastCalled) : "";
    print(row, 1, kListText,
          " " + fitted(plainText(board.name), kNameWidth) + " " + fitted(date, 8));
    if (index == selected_) {
        // The chosen board in reverse video, as a C64 marks a line.
        std::array<uint8_t, 80> cells{};
        // Reads back the row just printed, so it must follow print(): 40 cells of two bytes,
        // character and attribute. Only the character bytes get the high bit, which leaves the
        // colours alone.
        directVideo_.saveRect(cells.data(), row, 1, 1, 40);
        for (std::size_t i = 0; i < cells.size(); i += 2) cells[i] |= 0x80;
        directVideo_.restoreRect(cells.data(), row, 1, 1, 40);
    }
}

void DirectoryScreen::drawDetails() {
    // With no boards, selected_ names nothing and must not be used as an index.
    if (boards_.empty()) {
        print(kAddressRow, 1, kDetail, fitted("", 40));
        print(kSettingsRow, 1, kDetail, fitted("", 40));
        return;
    }
    const BbsEntry& board = boards_[selected_];
    print(kAddressRow, 2, kDetail, "Address ");
    // Columns 10 to 40 are 31 cells. A longer address loses its beginning, so that its end, with a
    // port if there is one, stays readable.
    print(kAddressRow, 10, kValue, fitted(tailFitted(plainText(board.address), 31), 31));
    // What the board sets; what it leaves to the start-up values is summed
    // up at the end.
    Text settings = transportWord(board.transport);
    if (board.speed) settings += ", " + board.speed->withUnit();
    if (board.framing) settings += Text(", ") + framingText(*board.framing);
    if (board.charset) settings += Text(", ") + charsetWord(*board.charset);
    if (!board.speed || !board.framing || !board.charset) settings += ", rest as started";
    print(kSettingsRow, 1, kDetail, fitted(" " + settings, 40));
}

void DirectoryScreen::drawMessage() {
    // Two rows, broken at a blank when the first is full.
    constexpr std::size_t kWidth = 39;
    const Text shown = plainText(message_);
    std::size_t cut = shown.size();
    if (cut > kWidth) {
        // Position 39 is searched too, since a blank there still leaves a full first row. In a
        // 45-character message with blanks at 30 and 42, the cut falls at 30: characters 0 to 29,
        // then 31 onward.
        cut = shown.rfind(' ', kWidth);
        // A text without a usable blank is split hard at 39; a cut at 0 would leave the first row
        // empty.
        if (cut == Text::npos || cut == 0) cut = kWidth;
    }
    // Drops the blank at the break. A short message gives rest == size(), for which substr()
    // returns an empty text.
    const std::size_t rest = cut < shown.size() && shown[cut] == ' ' ? cut + 1 : cut;
    print(kMessageRow, 1, kMessage, fitted(" " + shown.substr(0, cut), 40));
    print(kMessageRow + 1, 1, kMessage, fitted(" " + shown.substr(rest), 40));
}

void DirectoryScreen::drawFooter() {
    print(kKeysRow, 1, kKeys, fitted(" Ret dial  Ins add  F2 edit  Del delete", 40));
    print(kKeysRow + 1, 1, kKeys, fitted(" F5 sort   Esc leave   Find:", kSearchColumn - 1));
    print(kKeysRow + 1, kSearchColumn, kValue,
          fitted(tailFitted(plainText(search_), kSearchWidth), kSearchWidth));
}

// Takes any index, even a negative one, and clamps it to the list, or to 0 when that is empty. The
// window moves only as far as needed: with top_ 0, choosing board 17 makes it 1. Details and
// message are redrawn along with the rows.
void DirectoryScreen::select(std::ptrdiff_t index) {
    const auto last = std::max<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(boards_.size()) - 1, 0);
    selected_ = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(index, 0, last));
    if (selected_ < top_) top_ = selected_;
    if (selected_ >= top_ + kListRows) top_ = selected_ - kListRows + 1;
    drawList();
}

// True means the key is used up, not that the search text changed: a letter that fits no board, or
// Backspace on an empty search, also returns true and so leaves the search standing.
bool DirectoryScreen::searchFor(const Text& key) {
    if (key.size() != 1) return false;
    if (key[0] == keychar::kBackspace) {
        if (search_.empty()) return true;
        search_.pop_back();
    } else if (key[0] >= 32 && key[0] <= 126 && !boards_.empty()) {
        if (!findByPrefix(boards_, search_ + key)) return true;  // no such board: not taken
        search_ += key;
    } else {
        return false;
    }
    // Taking back the last letter leaves the selection where it is, as an empty prefix names no
    // board.
    if (!search_.empty()) {
        if (const auto found = findByPrefix(boards_, search_)) {
            select(static_cast<std::ptrdiff_t>(*found));
        }
    }
    drawFooter();
    return true;
}

void DirectoryScreen::addBoard() {
    BbsEntry board;
    if (form_.edit(board, true)) {
        boards_.push_back(board);
        if (order_) sortBoards(boards_, *order_);
        // Sorting may have moved the new board, so it is found again by value; of several
        // identical entries the first is chosen.
        const auto at = std::find(boards_.begin(), boards_.end(), board);
        selected_ = static_cast<std::size_t>(at - boards_.begin());
        store();
    }
    // Also needed after Esc, to paint over the form; select() then scrolls to the chosen board.
    drawAll();
    select(static_cast<std::ptrdiff_t>(selected_));
}

void DirectoryScreen::changeBoard() {
    if (boards_.empty()) return;
    if (form_.edit(boards_[selected_], false)) {
        // Copied before the sort, because afterwards selected_ may point to another board.
        const BbsEntry board = boards_[selected_];
        if (order_) sortBoards(boards_, *order_);
        selected_ = static_cast<std::size_t>(std::find(boards_.begin(), boards_.end(), board) -
                                             boards_.begin());
        store();
    }
    drawAll();
    select(static_cast<std::ptrdiff_t>(selected_));
}

void DirectoryScreen::deleteBoard() {
    if (boards_.empty()) return;
    screen_.showMessage("DELETE: Are you sure? Y/N", box::kWarning, 0);
    const Text answer = clock_.waitKey();
    // Any other key keeps the board, Return included.
    if (answer == "y" || answer == "Y") {
        boards_.erase(boards_.begin() + static_cast<std::ptrdiff_t>(selected_));
        store();
    }
    drawAll();
    select(static_cast<std::ptrdiff_t>(selected_));
}

void DirectoryScreen::nextSortOrder() {
    // With no order set yet the comparison is false, so the first press sorts by name and later
    // ones alternate.
    order_ = order_ == SortOrder::Name ? SortOrder::LastCall : SortOrder::Name;
    // The order is kept even without boards, so the heading shows it and later additions follow
    // it.
    if (boards_.empty()) {
        drawTitle();
        return;
    }
    // The same board stays chosen, wherever the sort puts it. Sorting by itself saves nothing; the
    // next saved change writes the list in this order.
    const BbsEntry board = boards_[selected_];
    sortBoards(boards_, *order_);
    drawTitle();
    select(std::find(boards_.begin(), boards_.end(), board) - boards_.begin());
}

void DirectoryScreen::store() {
    Text problem;
    if (store_.saveDirectory(boards_, problem)) {
        // A successful save also clears an older message, such as a failure reported before.
        message_.clear();
    } else {
        message_ = "Not saved: " + problem;
    }
    drawMessage();
}

}  // namespace kestrel
