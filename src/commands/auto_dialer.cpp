#include "commands/auto_dialer.h"

#include <string>

#include "display/c64_colours.h"
#include "platform/pc_keys.h"

namespace kestrel {

namespace {

// What ends a modem command and each line of its replies.
constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;

// The entry box and the status window, light grey on blue.
constexpr int kEntryTop = 11, kEntryLeft = 3, kEntryBottom = 13, kEntryRight = 38;
constexpr int kStatusTop = 9, kStatusLeft = 5, kStatusBottom = 15, kStatusRight = 36;
constexpr int kBoxForeground = c64::kLightGrey, kBoxBackground = c64::kBlue;

constexpr const char* kPrompt = "Number to dial:";
constexpr int kEntryRow = 12;
// The column before the first character of the number.
constexpr int kNumberBase = 19;

constexpr int kStatusRow = 14, kStatusCol = 17;
constexpr int kStatusWidth = 20;
constexpr const char* kPausing = "pausing...                  ";

constexpr Centiseconds kSendDelay_cs = 15;
constexpr Centiseconds kQuiet_cs = 50;
constexpr Centiseconds kReplyComplete_cs = 40;
constexpr Centiseconds kLeaveDelay_cs = 150;
constexpr Centiseconds kHangUpDelay_cs = 100;
constexpr Centiseconds kConnectDelay_cs = 200;
// The attempt clock starts this much early, so the shown time begins at 1.
constexpr Centiseconds kClockHeadStart_cs = 100;
constexpr int32_t kAttemptLimit_s = 40;

constexpr const char* kConnectNote = "MBL4O1E";

bool isPrintable(const Text& key) {
    return key.size() == 1 && key[0] >= 32 && key[0] <= 126;
}

// A number as the dialer shows it: one leading blank.
Text withBlank(int32_t value) {
    return " " + std::to_string(value);
}

bool containsConnect(const Text& reply) {
    Text upper = reply;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper.find("CONNECT") != Text::npos;
}

// A destination as the status window shows it: whole when it fits before
// the window's edge, else "..." and its end, where the port is.
Text shownTarget(const Text& target) {
    constexpr std::size_t kRoom = kStatusRight - 17;
    if (target.size() <= kRoom) return target;
    return "..." + target.substr(target.size() - (kRoom - 3));
}

}  // namespace

AutoDialer::AutoDialer(TerminalState& /*state*/, Platform& platform, Clock& clock,
                       DirectVideo& directVideo, Screen& screen, UartDriver& uart,
                       PetsciiDisplay& display)
    : platform_(platform),
      clock_(clock),
      directVideo_(directVideo),
      screen_(screen),
      uart_(uart),
      display_(display) {}

Centiseconds AutoDialer::lastShowing(int32_t seconds) {
    return seconds * 100 + (seconds % 2 != 0 ? 49 : 50);
}

void AutoDialer::print(int row, int col, const Text& text) {
    directVideo_.printAt(row, col, screen_.displayCase(text));
}

void AutoDialer::setDialNumber(const Text& number) {
    dialNumber_.clear();
    for (const char c : number) {
        if (static_cast<int>(dialNumber_.size()) == kMaxNumberLength) break;
        if (isPrintable(Text(1, c))) dialNumber_ += c;
    }
}

void AutoDialer::runDialer() {
    if (!enterNumber()) return;
    dialTarget();
}

void AutoDialer::dialDestination(const Text& destination) {
    target_ = destination;
    dialTarget();
}

void AutoDialer::dialTarget() {
    screen_.restoreScreen(false);
    drawStatusWindow();
    for (int16_t attempt = 1;; ++attempt) {
        const AttemptEnd end = dialOnce(attempt);
        if (end == AttemptEnd::Leave) return;
        if (end == AttemptEnd::Connected) break;
    }
    platform_.speaker.play(kConnectNote);
    connectedPause();
}

// The pause after the connect tune ends at a key, or as soon as the BBS
// sends: its bytes are the terminal's to show, and at high speeds the ring
// would overflow while the pause waited.
void AutoDialer::connectedPause() {
    Centiseconds start = clock_.now();
    while (clock_.within(start, kConnectDelay_cs)) {
        if (!platform_.keyboard.poll().empty() || uart_.comReceiveCount() != 0) return;
        platform_.cpu.idle();
        clock_.endPass();
    }
}

void AutoDialer::drawEntryBox() {
    Console& console = platform_.console;
    screen_.clearWindow(kEntryTop, kEntryLeft, kEntryBottom, kEntryRight, kBoxForeground,
                        kBoxBackground);
    print(kEntryRow, 4,
          directVideo_.fgEscape(kBoxForeground) + directVideo_.bgEscape(kBoxBackground) + kPrompt);
    print(kEntryRow, kNumberBase + 1, dialNumber_);
    const int q = static_cast<int>(dialNumber_.size()) + 1;
    console.locate(kEntryRow, kNumberBase + q);
    console.setCursorShape(0, 7);
    console.showCursor(true);
}

bool AutoDialer::enterNumber() {
    Console& console = platform_.console;
    drawEntryBox();
    int q = static_cast<int>(dialNumber_.size()) + 1;
    for (;;) {
        const Text key = clock_.waitKey();
        const bool pickKey = key == Text(1, keychar::kTab) || isExtendedKey(key, scan::kDown);
        if (pickKey && picker_ != nullptr) {
            console.showCursor(false);
            if (const std::optional<Text> picked = picker_->pickDestination()) {
                target_ = *picked;
                return true;
            }
            // Back from the list: the terminal and the entry as they were.
            screen_.restoreScreen(false);
            drawEntryBox();
        } else if (isPrintable(key) && q <= kMaxNumberLength) {
            print(kEntryRow, kNumberBase + q, key);
            console.locate(kEntryRow, kNumberBase + q + 1);
            dialNumber_ += key;
            ++q;
        } else if (key.size() == 1 && key[0] == keychar::kBackspace && q > 1) {
            dialNumber_.pop_back();
            --q;
            print(kEntryRow, kNumberBase + q, " ");
            console.locate(kEntryRow, kNumberBase + q);
        } else if (key.size() == 1 && key[0] == keychar::kReturn) {
            console.showCursor(false);
            target_ = dialNumber_;
            return !dialNumber_.empty();
        } else if (key.size() == 1 && key[0] == keychar::kEsc) {
            console.showCursor(false);
            return false;
        }
    }
}

void AutoDialer::drawStatusWindow() {
    screen_.clearWindow(kStatusTop, kStatusLeft, kStatusBottom, kStatusRight, kBoxForeground,
                        kBoxBackground);
    print(kStatusRow, kStatusCol, directVideo_.fgEscape(c64::kWhite) + "none");
    print(12, 8, directVideo_.fgEscape(kBoxForeground) + "attempt: ");
    print(12, 26, "time: ");
    print(14, 8, "message: ");
}

AutoDialer::AttemptEnd AutoDialer::dialOnce(int16_t attempt) {
    print(10, 8, directVideo_.fgEscape(kBoxForeground) + "dialing: ");
    print(10, 17, directVideo_.fgEscape(c64::kWhite) + shownTarget(target_));
    print(12, 16, withBlank(attempt));
    print(12, 32, "0   ");
    uart_.comSend("ATDT" + target_ + Text(1, kCarriageReturn));
    clock_.delayFor(kSendDelay_cs, false);

    // Keys typed while the command went out are dropped, except an Esc.
    Text lastKey;
    for (;;) {
        lastKey = platform_.keyboard.poll();
        if (lastKey.empty() || lastKey == Text(1, keychar::kEsc)) break;
    }
    // The modem's echo of the command.
    waitForQuiet();
    return awaitReply(lastKey);
}

AutoDialer::AttemptEnd AutoDialer::awaitReply(Text& lastKey) {
    Text reply;
    Centiseconds attemptStart = clock_.now() - kClockHeadStart_cs;
    Centiseconds lastReplyByte = 0;
    int32_t shown = -1;
    for (;;) {
        // A pass watches for the next change of the shown seconds, which is
        // also when the attempt may run out.
        const int32_t secs =
            roundedSeconds(shown < 0 ? clock_.elapsedSince(attemptStart)
                                     : clock_.elapsedWatching(attemptStart, lastShowing(shown)));
        shown = secs;
        if (lastKey != Text(1, keychar::kEsc)) lastKey = platform_.keyboard.poll();

        if (lastKey == Text(1, keychar::kEsc)) {
            leave("abort               ", true);
            return AttemptEnd::Leave;
        }
        if (lastKey == Text(1, keychar::kReturn)) {
            leave("break               ", false);
            return AttemptEnd::Leave;
        }
        if (lastKey == " ") {
            print(10, 8, kPausing);
            print(kStatusRow, kStatusCol, "recycle             ");
            hangUpPause();
            return AttemptEnd::Redial;
        }
        if (secs > kAttemptLimit_s) {
            print(kStatusRow, kStatusCol, "timeout             ");
            return AttemptEnd::Redial;
        }
        print(12, 31, withBlank(secs));
        const ReplyProgress progress = gatherReply(reply);
        if (progress == ReplyProgress::ConnectLineEnded) return judgeReply(reply);
        if (progress == ReplyProgress::More) {
            lastReplyByte = clock_.now();
        } else if (!reply.empty() && !clock_.within(lastReplyByte, kReplyComplete_cs)) {
            return judgeReply(reply);
        } else {
            platform_.cpu.idle();
        }
        clock_.endPass();
    }
}

// The BBS may start sending the moment the call is up: the reply ends with
// the line that says CONNECT (a result ends with CR LF), and whatever
// follows that line end stays in the ring for the terminal to show.
AutoDialer::ReplyProgress AutoDialer::gatherReply(Text& reply) {
    ReplyProgress progress = ReplyProgress::Nothing;
    while (uart_.comReceiveCount() != 0) {
        if (!reply.empty() && reply.back() == kCarriageReturn && containsConnect(reply)) {
            // The CONNECT line has ended; an LF right behind its CR is part
            // of the line end, anything else is the BBS's.
            if (uart_.comPeekByte() == kLineFeed) reply += static_cast<char>(*uart_.comReadByte());
            return ReplyProgress::ConnectLineEnded;
        }
        const std::optional<uint8_t> byte = uart_.comReadByte();
        if (!byte) break;
        reply += static_cast<char>(*byte);
        progress = ReplyProgress::More;
        if (reply.back() == kLineFeed && containsConnect(reply)) {
            return ReplyProgress::ConnectLineEnded;
        }
    }
    return progress;
}

AutoDialer::AttemptEnd AutoDialer::judgeReply(const Text& reply) {
    Text shown;
    for (const char c : reply) {
        if (c >= 32 && c <= 126) shown += c;
    }
    const bool connected = containsConnect(shown);
    shown.resize(kStatusWidth, ' ');
    print(kStatusRow, kStatusCol, shown);
    if (connected) return AttemptEnd::Connected;
    print(10, 8, kPausing);
    hangUpPause();
    return AttemptEnd::Redial;
}

void AutoDialer::waitForQuiet() {
    Centiseconds lastByte = clock_.now();
    while (clock_.within(lastByte, kQuiet_cs)) {
        if (!display_.readReceived().empty()) {
            lastByte = clock_.now();
        } else {
            platform_.cpu.idle();
        }
        clock_.endPass();
    }
}

void AutoDialer::hangUpPause() {
    uart_.comFlushReceive();
    uart_.comSend(Text(1, kCarriageReturn));
    print(12, 32, "0   ");
    clock_.delayFor(kHangUpDelay_cs, false);
    waitForQuiet();
    uart_.comFlushReceive();
}

void AutoDialer::leave(const char* status, bool stopDialling) {
    print(kStatusRow, kStatusCol, status);
    uart_.comFlushReceive();
    // Any character makes the modem abandon the call; without it the call
    // goes on and its result shows in terminal mode.
    if (stopDialling) uart_.comSend(Text(1, kCarriageReturn));
    clock_.delayFor(kLeaveDelay_cs, true);
}

}  // namespace kestrel
