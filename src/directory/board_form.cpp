#include "directory/board_form.h"

#include <algorithm>
#include <array>
#include <string>

#include "directory/board_list.h"
#include "directory/shown_text.h"
#include "display/c64_colours.h"
#include "platform/line_words.h"
#include "platform/pc_keys.h"

namespace kestrel {

namespace {

// Black on light grey, the prompt colours; values in blue, problems in red.
constexpr int kBoxTop = 7, kBoxBottom = 19;
constexpr int kText = c64::kBlack, kBox = c64::kLightGrey, kValue = c64::kBlue,
              kProblem = c64::kRed;
constexpr int kTitleRow = 8;
constexpr int kFirstFieldRow = 10;
constexpr int kLabelColumn = 2;
constexpr int kValueColumn = 11;
// Column 11 plus 30 cells ends at column 40, the right edge of the box.
constexpr int kValueWidth = 30;
constexpr int kProblemRow = 17;

constexpr std::array<const char*, 6> kLabels = {
    "Name:", "Address:", "Line:", "Speed:", "Framing:", "Charset:"};
// The choices of a field a board may leave unset: first "as started".
constexpr std::array<std::optional<Framing>, 3> kFramingChoices = {
    std::nullopt, Framing::EightNoneOne, Framing::SevenEvenOne};
constexpr std::array<std::optional<Charset>, 3> kCharsetChoices = {std::nullopt, Charset::Upper,
                                                                   Charset::Lower};
// What an unset choice shows: the board uses what the terminal started with.
constexpr const char* kStartUp = "as started";

bool isPrintable(const Text& key) {
    return key.size() == 1 && key[0] >= 32 && key[0] <= 126;
}

int indexOf(const auto& choices, const auto& choice) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choice == choices[i]) return static_cast<int>(i);
    }
    return 0;
}

// Drops the last character, all of its UTF-8 bytes.
void dropLast(Text& text) {
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        // Bytes of the form 10xxxxxx continue a character, so removal goes on until its first byte
        // is gone. For C3 A9, A9 is dropped and the loop continues; C3 is dropped and ends it.
        if ((byte & 0xC0) != 0x80) break;
    }
}

Text withoutOuterBlanks(const Text& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // A text of blanks only becomes empty.
    if (first == Text::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells a typed field shows: the whole text while it leaves room for
// the cursor, else "..." and its end, the cursor in the last column.
Text fieldText(const Text& text) {
    // 29 characters are shown whole; from 30 on, the tail is fitted to 29 cells, which leaves
    // column 40 for the cursor.
    const Text plain = plainText(text);
    return static_cast<int>(plain.size()) < kValueWidth ? plain
                                                        : tailFitted(plain, kValueWidth - 1);
}

}  // namespace

BoardForm::BoardForm(Console& console, Clock& clock, DirectVideo& directVideo, Screen& screen)
    : console_(console), clock_(clock), directVideo_(directVideo), screen_(screen) {}

bool BoardForm::edit(BbsEntry& board, bool adding) {
    name_ = board.name;
    address_ = board.address;
    line_ = static_cast<int>(&transportWords(board.transport) - kTransports.data());
    speeds_.assign(1, std::nullopt);
    for (const SpeedStep& step : kSpeedSteps) speeds_.emplace_back(step.speed);
    if (board.speed && std::find(speeds_.begin(), speeds_.end(), board.speed) == speeds_.end()) {
        // A speed the file gives that the steps do not have stays choosable
        // (among the rates: full speed stays last).
        const auto slower = [](const std::optional<Speed>& a, const std::optional<Speed>& b) {
            return a->bps() < b->bps();
        };
        speeds_.insert(
            std::upper_bound(speeds_.begin() + 1, speeds_.end() - 1, board.speed, slower),
            board.speed);
    }
    speedFollowsAddress_ = adding;
    chooseSpeed(adding ? startingSpeed(address_) : board.speed);
    framing_ = indexOf(kFramingChoices, board.framing);
    charset_ = indexOf(kCharsetChoices, board.charset);

    drawBox(adding);
    int field = kName;
    console_.setCursorShape(0, 7);
    console_.showCursor(true);
    for (;;) {
        placeCursor(field);
        const Text key = clock_.waitKey();
        Text* typed = field == kName ? &name_ : field == kAddress ? &address_ : nullptr;
        if (isExtendedKey(key, scan::kUp)) {
            field = (field + kFieldCount - 1) % kFieldCount;
        } else if (isExtendedKey(key, scan::kDown)) {
            field = (field + 1) % kFieldCount;
        } else if (key == Text(1, keychar::kReturn)) {
            const BbsEntry changed = result(board);
            const Text problem = boardProblem(changed);
            if (problem.empty()) {
                board = changed;
                break;
            }
            showProblem(problem);
        } else if (key == Text(1, keychar::kEsc)) {
            console_.showCursor(false);
            return false;
        } else if (typed != nullptr && isPrintable(key)) {
            const bool room = field == kName ? static_cast<int>(plainText(*typed).size()) <
                                                   BbsEntry::kMaxNameLength
                                             : static_cast<int>(typed->size()) < kMaxAddressLength;
            if (room) *typed += key;
            drawField(field);
            addressChanged(field);
        } else if (typed != nullptr && key == Text(1, keychar::kBackspace)) {
            dropLast(*typed);
            drawField(field);
            addressChanged(field);
        } else if (typed == nullptr && (key == " " || isExtendedKey(key, scan::kRight))) {
            step(field, 1);
        } else if (typed == nullptr && isExtendedKey(key, scan::kLeft)) {
            step(field, -1);
        }
    }
    console_.showCursor(false);
    return true;
}

BbsEntry BoardForm::result(const BbsEntry& original) const {
    BbsEntry board = original;
    board.name = withoutOuterBlanks(name_);
    board.address = withoutOuterBlanks(address_);
    board.transport = kTransports[static_cast<std::size_t>(line_)].transport;
    board.speed = speeds_[static_cast<std::size_t>(speed_)];
    board.framing = kFramingChoices[static_cast<std::size_t>(framing_)];
    board.charset = kCharsetChoices[static_cast<std::size_t>(charset_)];
    return board;
}

void BoardForm::drawBox(bool adding) {
    screen_.clearWindow(kBoxTop, 1, kBoxBottom, 40, kText, kBox);
    const Text title = adding ? "Add a board" : "Change the board";
    directVideo_.printAt(
        kTitleRow, Screen::messageLeft(static_cast<int>(title.size())) + 1,
        directVideo_.fgEscape(kText) + directVideo_.bgEscape(kBox) + screen_.displayCase(title));
    for (int field = 0; field < kFieldCount; ++field) {
        directVideo_.printAt(kFirstFieldRow + field, kLabelColumn,
                             directVideo_.fgEscape(kText) + screen_.displayCase(kLabels[field]));
        drawField(field);
    }
    directVideo_.printAt(
        kBoxBottom - 1, kLabelColumn,
        directVideo_.fgEscape(kText) + screen_.displayCase("up/down: field    space: change"));
    directVideo_.printAt(kBoxBottom, kLabelColumn,
                         screen_.displayCase("return: keep      esc: leave"));
}

void BoardForm::drawField(int field) {
    Text value;
    switch (field) {
        case kName:
            value = fieldText(name_);
            break;
        case kAddress:
            value = fieldText(address_);
            break;
        case kLine:
            value = kTransports[static_cast<std::size_t>(line_)].word;
            break;
        case kSpeed: {
            const auto& speed = speeds_[static_cast<std::size_t>(speed_)];
            value = speed ? speed->text() : kStartUp;
            break;
        }
        case kFraming: {
            const auto& framing = kFramingChoices[static_cast<std::size_t>(framing_)];
            value = framing ? framingText(*framing) : kStartUp;
            break;
        }
        case kCharset: {
            const auto& charset = kCharsetChoices[static_cast<std::size_t>(charset_)];
            value = charset ? charsetWord(*charset) : kStartUp;
            break;
        }
        default:
            return;
    }
    directVideo_.printAt(kFirstFieldRow + field, kValueColumn,
                         directVideo_.fgEscape(kValue) + directVideo_.bgEscape(kBox) +
                             screen_.displayCase(fitted(value, kValueWidth)));
}

// Uses the same fieldText() as the drawing, so the cursor sits right after the shown text even
// when only its tail fits. On a choice it stays on the first cell.
void BoardForm::placeCursor(int field) {
    int column = kValueColumn;
    if (field == kName || field == kAddress) {
        column += static_cast<int>(fieldText(field == kName ? name_ : address_).size());
    }
    console_.locate(kFirstFieldRow + field, column);
}

void BoardForm::step(int field, int by) {
    const auto round = [by](int value, int count) { return (value + by + count) % count; };
    if (field == kLine) line_ = round(line_, static_cast<int>(kTransports.size()));
    if (field == kSpeed) {
        speed_ = round(speed_, static_cast<int>(speeds_.size()));
        speedFollowsAddress_ = false;
    }
    if (field == kFraming) framing_ = round(framing_, static_cast<int>(kFramingChoices.size()));
    if (field == kCharset) charset_ = round(charset_, static_cast<int>(kCharsetChoices.size()));
    drawField(field);
    showProblem("");
}

void BoardForm::chooseSpeed(std::optional<Speed> speed) {
    speed_ = static_cast<int>(std::find(speeds_.begin(), speeds_.end(), speed) - speeds_.begin());
}

void BoardForm::addressChanged(int field) {
    if (field != kAddress || !speedFollowsAddress_) return;
    chooseSpeed(startingSpeed(address_));
    drawField(kSpeed);
}

void BoardForm::showProblem(const Text& problem) {
    // 38 cells from column 2 end at column 39, inside the box.
    directVideo_.printAt(kProblemRow, kLabelColumn,
                         directVideo_.fgEscape(kProblem) + directVideo_.bgEscape(kBox) +
                             screen_.displayCase(fitted(plainText(problem), 38)));
}

}  // namespace kestrel
