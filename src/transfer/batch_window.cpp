/*
 * Paints the transfer window and keeps its figures, asks yes or no questions in it, and handles
 * the transfer's file from opening to the closing report. A transfer calls draw once, beginFile
 * for each file, then showProgress as bytes move; message and error scroll text through the lower
 * part. beginFile sets the size, start position and start time from which showProgress works out
 * speed and time left. closeFile notes which partial file remains, and finish passes that on after
 * a failure.
 */
#include "transfer/batch_window.h"

#include <string>

#include "core/trapped.h"
#include "platform/pc_keys.h"
#include "transfer/transfer_texts.h"
#include "transfer/window_look.h"

namespace kestrel {

namespace {

using namespace transfer_look;

constexpr int kValueColumn = 12;
constexpr int kValueWidth = 11;
constexpr int kRightValueColumn = 29;
constexpr int kRightValueWidth = 8;
constexpr int kNameWidth = 24;
constexpr Centiseconds kEndPause_cs = 300;

// Cuts or pads to exactly the width, so that a short value wipes out what a longer one left: "95"
// printed over "1000" leaves no stray digits.
Text fitted(const Text& text, std::size_t width) {
    return (text + Text(width, ' ')).substr(0, width);
}

}  // namespace

BatchWindow::BatchWindow(Platform& platform, Clock& clock, DirectVideo& directVideo, Screen& screen,
                         UartDriver& uart, PetsciiDisplay& display)
    : platform_(platform),
      clock_(clock),
      directVideo_(directVideo),
      screen_(screen),
      uart_(uart),
      display_(display) {}

Text BatchWindow::durationText(int64_t seconds) {
    return transfer_texts::timeText(static_cast<Centiseconds>(seconds * 100));
}

void BatchWindow::draw(const Text& title) {
    DirectVideo& dv = directVideo_;
    const auto label = [&](int row, int col, const Text& text) {
        dv.printAt(row, col, dv.fgEscape(kLabelColour) + screen_.displayCase(text));
    };
    platform_.marks.transferStarted();
    // Forgets the partial file of an earlier transfer, which finish would otherwise report for
    // this one.
    partialFile_.clear();
    screen_.restoreScreen(false);
    screen_.clearWindow(kTop, kLeft, kBottom, kRight, kHeadingColour, kBackground);
    dv.printAt(1, 1, dv.fgEscape(kHeadingColour) + dv.bgEscape(kBackground));
    const Text heading = title + ": esc to abort";
    const int width = kRight - kLeft + 1;
    dv.printAt(kTop, kLeft + (width - static_cast<int>(heading.size())) / 2,
               dv.fgEscape(kHeadingColour) + screen_.displayCase(heading));
    label(10, 6, "file:");
    label(11, 6, "size:");
    label(11, 23, "batch:");
    label(12, 6, " pos:");
    label(12, 24, "cps:");
    label(13, 6, "time:");
    label(13, 23, "left:");
    const Text line(1, '`');
    dv.printAt(14, kLeft, line + Text(8, ' ') + Text(8, '`') + Text(9, ' ') + Text(6, '`'));
    label(14, 6, "messages");
    label(14, 22, "errors: ");
    dv.printAt(14, 30, dv.fgEscape(kValueColour) + "0");
    errors_ = 0;
    messages_.clear();
    name_.clear();
    number_ = 0;
}

// A negative size means unknown and shows as "?"; a count of zero or less leaves out the " of "
// part. The start is where a resumed file goes on, so bytes before it do not count towards the
// speed.
void BatchWindow::beginFile(const Text& name, int32_t size, int number, int count, int32_t start) {
    DirectVideo& dv = directVideo_;
    name_ = name;
    size_ = size;
    number_ = number;
    count_ = count;
    start_ = start;
    fileStart_ = clock_.now();
    // A long name keeps its end: with 24 columns, "..." and the last 21 characters.
    const Text shownName =
        name.size() > kNameWidth ? "..." + name.substr(name.size() - (kNameWidth - 3)) : name;
    const Text value = dv.fgEscape(kValueColour);
    dv.printAt(10, kValueColumn, value + screen_.displayCase(fitted(shownName, kNameWidth)));
    dv.printAt(11, kValueColumn,
               value + fitted(size < 0 ? Text("?") : std::to_string(size), kValueWidth));
    Text batch = std::to_string(number);
    if (count > 0) batch += screen_.displayCase(" of ") + std::to_string(count);
    dv.printAt(11, kRightValueColumn + 1, value + fitted(batch, kRightValueWidth - 1));
    showProgress(start);
}

void BatchWindow::showProgress(int32_t position) {
    DirectVideo& dv = directVideo_;
    const Centiseconds elapsed = clock_.elapsedSince(fileStart_);
    const int32_t moved = position - start_;
    const Text value = dv.fgEscape(kValueColour);
    dv.printAt(12, kValueColumn, value + fitted(std::to_string(position), kValueWidth));
    // Bytes per second from centiseconds: 5000 bytes in 250 give 2000. The product is 64-bit
    // because 32 bits would overflow beyond about 21 MB, and an elapsed time of 0 must not divide.
    dv.printAt(
        12, kRightValueColumn,
        value + fitted(elapsed > 0 ? std::to_string(static_cast<int64_t>(moved) * 100 / elapsed)
                                   : Text("0"),
                       kRightValueWidth));
    dv.printAt(13, kValueColumn, value + fitted(transfer_texts::timeText(elapsed), kValueWidth));
    Text left = "?";
    if (size_ >= 0 && position >= size_) {
        left = durationText(0);
    } else if (size_ >= 0 && moved > 0 && elapsed > 0) {
        // Assumes the rest moves at the average rate so far. With 20000 of 100000 bytes moved from
        // position 0 in 1000 centiseconds, 80000 * 1000 / 20000 / 100 gives 40 seconds. The
        // conditions above keep both an unknown size and a zero divisor out.
        const int64_t rest = static_cast<int64_t>(size_ - position) * elapsed / moved / 100;
        left = durationText(rest);
    }
    dv.printAt(13, kRightValueColumn + 1, value + fitted(left, kRightValueWidth - 1));
}

void BatchWindow::message(const Text& text) {
    messages_.push_back(text);
    // Frees the bottom row for the new text. The scroll takes rows and columns counted from 0,
    // printAt from 1, hence the - 1 on each edge.
    platform_.video.scrollUp(1, static_cast<uint8_t>(kBackground << 4 | kMessageColour),
                             kMessagesTop - 1, kLeft - 1, kBottom - 1, kRight - 1);
    directVideo_.printAt(
        kBottom, 6,
        directVideo_.fgEscape(kMessageColour) + screen_.displayCase(fitted(text, kMessageWidth)));
}

void BatchWindow::error(const Text& text) {
    message(text);
    ++errors_;
    directVideo_.printAt(14, 30,
                         directVideo_.fgEscape(kValueColour) + fitted(std::to_string(errors_), 6));
}

// Only y in either case answers yes; n, Esc or the limit running out answers no, and other keys
// leave the question open.
bool BatchWindow::confirm(const Text& question, Centiseconds limit) {
    message(question);
    const Centiseconds asked = clock_.now();
    Centiseconds since = asked;
    asking_ = true;
    bool yes = false;
    while (clock_.within(since, limit)) {
        const Text key = platform_.keyboard.poll();
        if (key == "y" || key == "Y") {
            yes = true;
            break;
        }
        if (key == "n" || key == "N" ||
            (key.size() == 1 && static_cast<uint8_t>(key[0]) == keychar::kEsc)) {
            break;
        }
        clock_.endPass();
    }
    asking_ = false;
    message(yes ? "Yes" : "No");
    return yes;
}

bool BatchWindow::escPressed() {
    const Text key = platform_.keyboard.poll();
    return key.size() == 1 && static_cast<uint8_t>(key[0]) == keychar::kEsc;
}

// Handle 0 stands for no file, so it counts as a failure just like a trapped DOS error. The member
// is set only on success, which keeps closeFile from closing a file that never opened.
bool BatchWindow::openToSend(const Text& path, int32_t& size) {
    Dos& dos = platform_.dos;
    FileHandle opened = 0;
    if (!trapped(dos,
                 [&] {
                     opened = dos.open(path, FileMode::ReadBinary);
                     size = dos.length(opened);
                 }) ||
        opened == 0) {
        error(">> Cannot open " + path + " <<");
        return false;
    }
    file = opened;
    return true;
}

// With no file open this returns early and leaves the noted partial file alone. Otherwise an empty
// file is deleted on request, while one of 512 bytes stays and its path is noted for finish.
void BatchWindow::closeFile(bool removeIfEmpty, const Text& path) {
    if (file == 0) return;
    Dos& dos = platform_.dos;
    int32_t length = 0;
    trapped(dos, [&] {
        length = dos.length(file);
        dos.close(file);
    });
    file = 0;
    const bool removed = removeIfEmpty && length == 0;
    if (removed) trapped(dos, [&] { dos.remove(path); });
    // Closed with its path only when the transfer failed in it.
    partialFile_ = removed || length == 0 ? Text() : path;
}

void BatchWindow::finish(bool completed, const Text& text, const Text& cancel) {
    // Closing with an empty path also clears the noted partial file, so a caller that wants it
    // reported must call closeFile with the path first.
    if (file != 0) closeFile(false, {});
    message(text);
    if (!completed) {
        platform_.speaker.sound(300, 0.1);
        platform_.speaker.sound(450, 0.2);
        platform_.speaker.sound(600, 0.5);
        // The cancel goes first: a streaming sender stops only when it
        // sees it. What is still on its way is read and thrown away. What
        // this side still had queued is of no use now: the cancel goes at
        // once, not behind up to a ring of data (seconds on a slow line).
        if (!cancel.empty()) uart_.comFlushTransmit();
        uart_.comSend(cancel);
        // Also lets the cancel itself leave, since queued bytes count as activity.
        waitForQuietLine();
    }
    platform_.marks.transferEnded(completed, completed ? Text() : partialFile_);
    ending_ = true;
    clock_.delayFor(kEndPause_cs, true);
    ending_ = false;
    // Counted after the pause, so a changed count means the whole ending has run.
    ++finishes_;
}

// Returns once nothing has arrived or waited to be sent for 50 centiseconds, or after 300 in all.
// A last byte at 120 ends the wait at about 170; a sender that never stops is given up at about
// 300.
void BatchWindow::waitForQuietLine() {
    Centiseconds lastByte = clock_.now();
    Centiseconds start = lastByte;
    for (;;) {
        if (!display_.readReceived().empty()) lastByte = clock_.now();
        if (uart_.comTransmitCount() != 0) lastByte = clock_.now();
        if (!clock_.within(start, 300) || !clock_.within(lastByte, 50)) return;
        clock_.endPass();
    }
}

}  // namespace kestrel
