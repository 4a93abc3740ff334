/*
 * Sends files by strict turn-taking: a block goes out through sendUntilAcknowledged, and the next
 * one is read from the file only after its ACK. waitForStart must succeed before the first block,
 * since it sets crc_, which decides both the check field and the block length; a batch runs it
 * again after block 0 and before the closing empty block. The bool results mean "go on": false
 * comes after fail has set ended_ and finished the window, so callers just return.
 */
#include "ymodem/ymodem_sender.h"

#include <string>

#include "core/trapped.h"
#include "transfer/download_names.h"
#include "xmodem/xmodem_codes.h"
#include "ymodem/ymodem_blocks.h"
#include "ymodem/ymodem_link.h"

namespace kestrel {

using namespace xmodem;

namespace {

constexpr Centiseconds kStartTimeout_cs = 6000;
constexpr Centiseconds kAnswerTimeout_cs = 1000;
constexpr int kMaxRepeats = 10;
constexpr int kBlock = 1024;
constexpr int kShortBlock = 128;

}  // namespace

YmodemSender::YmodemSender(Platform& platform, Clock& clock, UartDriver& uart,
                           PetsciiDisplay& display, BatchWindow& window)
    : platform_(platform), clock_(clock), uart_(uart), window_(window), link_(clock, uart, window) {
    (void)display;
}

void YmodemSender::sendBatch(const std::vector<Text>& names) {
    ended_ = false;
    completed_ = false;
    link_.reset();
    window_.draw("ymodem upload");
    window_.message("Waiting for the receiver...");
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i) {
        if (!sendFile(names[static_cast<std::size_t>(i)], i + 1, count, true)) return;
    }
    // After the last file's EOT the receiver asks for another block 0, and the empty one answers
    // that request. An empty list of names comes straight here.
    if (!waitForStart()) return;
    if (!sendUntilAcknowledged(ymodem::endOfBatchBlock(crc_))) return;
    completed_ = true;
    window_.finish(true, "Transfer completed", {});
}

void YmodemSender::sendXmodem1k(const Text& name) {
    ended_ = false;
    completed_ = false;
    link_.reset();
    window_.draw("xmodem-1k upload");
    window_.message("Waiting for the receiver...");
    if (!sendFile(name, 1, 1, false)) return;
    completed_ = true;
    window_.finish(true, "Transfer completed", {});
}

int YmodemSender::readByte(Centiseconds limit) {
    const int byte = link_.readByte(limit, true);
    if (link_.end() != YmodemLink::End::None) fail(link_.endMessage(), link_.endSendsCancel());
    return byte;
}

bool YmodemSender::waitForStart() {
    Centiseconds since = clock_.now();
    // The minute is waited out in slices of at most 10 seconds, and bytes other than "C" and NAK
    // are ignored. The latest request decides the mode, so crc_ can change between files.
    while (clock_.elapsedSince(since) <= kStartTimeout_cs) {
        const int byte = readByte(kAnswerTimeout_cs);
        if (ended_) return false;
        if (byte == kCrcRequest || byte == kNak) {
            crc_ = byte == kCrcRequest;
            return true;
        }
    }
    fail("** Timeout **");
    return false;
}

bool YmodemSender::sendUntilAcknowledged(const Text& wire) {
    // The first sending is repeat 0, so a block goes out at most eleven times.
    for (int repeat = 0; repeat <= kMaxRepeats; ++repeat) {
        uart_.comSend(wire);
        // Bytes that are no answer do not make the wait any longer.
        Centiseconds sent = clock_.now();
        for (;;) {
            const Centiseconds waited = clock_.elapsedSince(sent);
            if (waited > kAnswerTimeout_cs) break;
            // Only the rest of the 10 seconds is passed on: a stray byte after 4 seconds leaves 6
            // for the real answer.
            const int byte = readByte(kAnswerTimeout_cs - waited);
            if (ended_) return false;
            if (byte == kAck) return true;
            // A NAK, or silence: the block again. A "C" repeated while
            // the block was on its way is not an answer.
            if (byte == kNak || byte < 0) break;
        }
        window_.error(">> NAK for block <<");
    }
    fail("** Too many errors **");
    return false;
}

bool YmodemSender::sendFile(const Text& name, int number, int count, bool batch) {
    int32_t size = 0;
    // In a batch, true here passes over a file that was not opened and lets the next name have its
    // turn.
    if (!window_.openToSend(name, size)) return true;
    window_.beginFile(name, size, number, count, 0);
    if (!waitForStart()) return false;
    if (batch) {
        if (!sendUntilAcknowledged(ymodem::headerBlock(sentName(name), size, crc_))) return false;
        // The receiver asks again for the data.
        if (!waitForStart()) return false;
    }
    int32_t position = 0;
    // Data starts at block 1 because 0 is the header; the count runs on past 255 and block() keeps
    // its low 8 bits.
    int32_t blockNumber = 1;
    while (position < size) {
        const int32_t rest = size - position;
        // This must agree with block(), which picks 1024 only for data longer than 128 bytes. In
        // CRC mode, 1500 bytes go as 1024 and then 476 padded to 1024, while 1100 bytes end with
        // 76 padded to 128. An empty file skips the loop and goes straight to the EOT.
        const int32_t length = !crc_ || rest <= kShortBlock ? kShortBlock : kBlock;
        Text data;
        Dos& dos = platform_.dos;
        const FileHandle file = window_.file;
        const int32_t wanted = std::min(length, rest);
        // A file that got shorter since it was opened cannot be sent as
        // block 0 announced it (the padding would pass for its data).
        if (!trapped(dos, [&] { data = dos.read(file, position, wanted); }) ||
            static_cast<int32_t>(data.size()) < wanted) {
            fail("** Cannot read the file **");
            return false;
        }
        if (!sendUntilAcknowledged(ymodem::block(blockNumber, data, kPadding, crc_))) return false;
        position += wanted;
        ++blockNumber;
        window_.showProgress(position);
    }
    if (!endOfFile()) return false;
    window_.closeFile(false, {});
    window_.message("Sent " + sentName(name));
    return true;
}

// A receiver may refuse the first EOT with NAK to be sure of it, so anything but an ACK, silence
// included, brings another EOT, up to eleven in all.
bool YmodemSender::endOfFile() {
    for (int repeat = 0; repeat <= kMaxRepeats; ++repeat) {
        uart_.comSend(Text(1, static_cast<char>(kEot)));
        const int byte = readByte(kAnswerTimeout_cs);
        if (ended_) return false;
        if (byte == kAck) return true;
    }
    fail("** Timeout **");
    return false;
}

void YmodemSender::fail(const Text& text, bool sendCancel) {
    ended_ = true;
    window_.finish(false, text, sendCancel ? YmodemLink::cancelBytes() : Text());
}

}  // namespace kestrel
