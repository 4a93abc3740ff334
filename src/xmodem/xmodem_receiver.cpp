/*
 * Takes a file in over the serial line and appends it block by block to the open transfer file.
 * receiveFile drives three stages: polling until a block header arrives, collecting and judging
 * blocks, and the handshake after an EOT, which can lead back to the blocks. Stay means the stage
 * is called again on the next pass, Advance moves on, and Done means end() has already closed the
 * file through the window, so nothing may be written after it.
 */
#include "xmodem/xmodem_receiver.h"

#include "core/trapped.h"
#include "platform/pc_keys.h"
#include "xmodem/block_check.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel {

using namespace xmodem;

namespace {

constexpr Centiseconds kPollInterval_cs = 1000;
constexpr Centiseconds kSilenceWarning_cs = 4000;
constexpr Centiseconds kTimeout_cs = 6000;
constexpr Centiseconds kBlockSilence_cs = 1000;
constexpr Centiseconds kPurgeQuiet_cs = 50;
constexpr Centiseconds kPurgeLimit_cs = 1000;
constexpr Centiseconds kEotRetry_cs = 600;
// Three "C" polls go out, at about 0, 10 and 20 seconds; the poll at 30 seconds is a NAK.
constexpr int kCrcPolls = 3;
constexpr int kMaxRepeats = 10;
constexpr int kMaxEotTries = 10;
constexpr std::size_t kChecksumBlockLength = 132;

uint8_t at(const Text& text, std::size_t index) {
    return static_cast<uint8_t>(text[index]);
}

}  // namespace

XmodemReceiver::XmodemReceiver(TransferState& transfer, Platform& platform, Clock& clock,
                               UartDriver& uart, PetsciiDisplay& display, TransferWindow& window)
    : transfer_(transfer),
      platform_(platform),
      clock_(clock),
      uart_(uart),
      display_(display),
      window_(window) {}

bool XmodemReceiver::crcMode() const {
    return transfer_.transferMode == kDownloadCrc;
}

void XmodemReceiver::send(uint8_t byte) {
    uart_.comSend(Text(1, static_cast<char>(byte)));
}

void XmodemReceiver::end(int16_t code) {
    window_.reportStatus(code);
}

bool XmodemReceiver::escPressed() {
    const Text key = platform_.keyboard.poll();
    return key.size() == 1 && key[0] == keychar::kEsc;
}

// Header, number and complement stand before the data, so 128 data bytes make a block of 133 with
// a CRC and 132 with a checksum. The result is stored and must be worked out again after
// transferMode changes.
void XmodemReceiver::setLengths(int32_t dataLength) {
    dataLength_ = dataLength;
    blockLength_ = dataLength + 3 + (crcMode() ? 2 : 1);
}

void XmodemReceiver::receiveFile() {
    buffer_.clear();
    duplicateRun_ = 0;
    pollCount_ = 0;
    transfer_.blockNumber = 1;
    canCount_ = 0;
    remoteSilent_ = false;
    window_.reportStatus(kInitiating);
    eotSeen_ = false;
    lastActivity_ = clock_.now();
    // The first poll goes out on the first pass; elapsedSince copes with
    // the negative value just after midnight.
    lastPoll_ = clock_.now() - (kPollInterval_cs + 100);

    Next step = Next::Stay;
    while ((step = waitForFirstBlock()) == Next::Stay) clock_.endPass();
    if (step == Next::Done) return;
    for (;;) {
        while ((step = receiveBlocks()) == Next::Stay) clock_.endPass();
        if (step == Next::Done) return;
        if (endOfFile() == Next::Done) return;
    }
}

XmodemReceiver::Next XmodemReceiver::waitForFirstBlock() {
    if (escPressed()) {
        end(kAbortAtConsole);
        return Next::Done;
    }
    if (uart_.comCarrier() == 0) {
        end(kCarrierLost);
        return Next::Done;
    }
    if (!clock_.within(lastPoll_, kPollInterval_cs)) {
        // The time limits are looked at only when a poll is due. Of the bytes that leave this
        // stage waiting, only an EOT moves lastActivity_, so noise cannot stretch the wait.
        if (clock_.elapsedSince(lastActivity_) > kTimeout_cs) {
            end(kTimeout);
            return Next::Done;
        }
        if (pollCount_ == kCrcPolls && crcMode()) {
            transfer_.transferMode = kDownloadChecksum;
            window_.reportStatus(kChecksumMode);
        }
        ++pollCount_;
        send(crcMode() ? kCrcRequest : kNak);
        if (clock_.elapsedSince(lastActivity_) > kSilenceWarning_cs && !remoteSilent_) {
            window_.reportStatus(kRemoteNotResponding);
            remoteSilent_ = true;
        }
        lastPoll_ = clock_.now();
    }
    const std::optional<uint8_t> received = uart_.comReadByte();
    if (!received) return Next::Stay;
    const uint8_t byte = *received;
    if (byte == kSoh || (byte == kStx && crcMode())) {
        startBlocks(byte);
        return Next::Advance;
    }
    if (byte == kCan) {
        if (++canCount_ == 2) {
            end(kAbortByRemote);
            return Next::Done;
        }
    } else if (byte == kEot) {
        lastActivity_ = clock_.now();
        // A lone EOT may be line noise, so the first is answered with NAK and only a repeat is
        // taken as an empty file.
        if (!eotSeen_) {
            send(kNak);
            eotSeen_ = true;
        } else {
            send(kAck);
            end(kEmptyFile);
            return Next::Done;
        }
    }
    return Next::Stay;
}

void XmodemReceiver::startBlocks(uint8_t header) {
    setLengths(header == kStx ? 1024 : 128);
    errorRun_ = 0;
    buffer_ = Text(1, static_cast<char>(header));
    canCount_ = 0;
    window_.reportStatus(crcMode() ? kReceivingCrc : kReceivingChecksum);
    // showProgress measures from this time; it is set again afterwards so that drawing does not
    // count as transfer time.
    transfer_.transferStart = clock_.now();
    window_.showProgress(0);
    transfer_.transferStart = clock_.now();
    lastActivity_ = clock_.now();
    // The last-data clock keeps the time of the last poll.
    lastData_ = lastPoll_;
}

XmodemReceiver::Next XmodemReceiver::receiveBlocks() {
    if (buffer_.empty()) {
        if (const std::optional<uint8_t> received = uart_.comReadByte()) {
            const uint8_t byte = *received;
            // EOT is looked for only while the buffer is empty, as inside a block 0x04 is ordinary
            // data. The NAK asks for a second EOT, which endOfFile waits for.
            if (byte == kEot) {
                send(kNak);
                lastActivity_ = clock_.now();
                return Next::Advance;
            }
            // A sender may mix block sizes in CRC mode, so every header sets the length anew. Any
            // byte but STX is taken as opening a 128-byte block, and a false header then fails in
            // blockIsGood.
            if (crcMode()) setLengths(byte == kStx ? 1024 : 128);
            buffer_ = Text(1, static_cast<char>(byte));
        }
    }
    if (!buffer_.empty()) {
        const Text text = display_.readReceived();
        // The length test also lets a full buffer through with no new bytes. That happens after
        // the switch to checksum mode below, when 132 collected bytes become a whole block.
        if (!text.empty() || static_cast<int32_t>(buffer_.size()) >= blockLength_) {
            buffer_ += text;
            if (buffer_.size() >= 2 && at(buffer_, 0) == kCan && at(buffer_, 1) == kCan) {
                end(kAbortByRemote);
                return Next::Done;
            }
            lastActivity_ = lastData_ = clock_.now();
            if (static_cast<int32_t>(buffer_.size()) >= blockLength_) {
                if (evaluateBlock() == Next::Done) return Next::Done;
                // Bytes beyond the block go with it.
                buffer_.clear();
            }
        }
    }
    // Two clocks run here: lastActivity_ restarts with each NAK and paces the retries at ten
    // seconds, while lastData_ moves only when bytes are collected and ends the transfer after
    // sixty.
    if (!clock_.within(lastActivity_, kBlockSilence_cs)) {
        if (clock_.elapsedSince(lastData_) > kTimeout_cs) {
            end(kTimeout);
            return Next::Done;
        }
        if (buffer_.size() == kChecksumBlockLength && transfer_.blockNumber == 1) {
            // A sender that answered "C" with a checksum block: the buffer
            // is evaluated as one on the next pass.
            transfer_.transferMode = kDownloadChecksum;
            setLengths(128);
            window_.reportStatus(kChecksumMode);
        } else {
            buffer_.clear();
            window_.reportStatus(kNakForBlock);
            send(kNak);
        }
        lastActivity_ = clock_.now();
    }
    if (uart_.comCarrier() == 0) {
        end(kCarrierLost);
        return Next::Done;
    }
    if (escPressed()) {
        end(kAbortAtConsole);
        return Next::Done;
    }
    return Next::Stay;
}

bool XmodemReceiver::blockIsGood() const {
    const Text& b = buffer_;
    const auto length = static_cast<std::size_t>(blockLength_);
    // The number and its complement must add up to 255, as 5 and 250 do; the sum is an int and
    // does not wrap.
    if (at(b, 1) + at(b, 2) != 255) return false;
    if (at(b, 0) != kSoh && at(b, 0) != kStx) return false;
    const std::string_view data(b.data() + 3, static_cast<std::size_t>(dataLength_));
    if (!crcMode()) return at(b, length - 1) == blockChecksum(data);
    // A CRC taken over the data and its own two check bytes comes out as zero for an undamaged
    // block.
    Text checked(data);
    checked += b[length - 2];
    checked += b[length - 1];
    return blockCrc(checked) == BlockCrc{0, 0};
}

XmodemReceiver::Next XmodemReceiver::evaluateBlock() {
    bool bad = !blockIsGood();
    const uint8_t number = at(buffer_, 1);
    // Only the low eight bits travel in a block, so block 256 is awaited as 0 and block 257 as 1.
    const auto awaited = static_cast<uint8_t>(transfer_.blockNumber & 0xFF);
    if (!bad && number == awaited) {
        // Must come before the ACK: afterwards it could throw away the start of the next block.
        uart_.comFlushReceive();
        // The ACK goes out before the write, so the sender's next block
        // overlaps it.
        send(kAck);
        Dos& dos = platform_.dos;
        int32_t length = 0;
        const Text data = buffer_.substr(3, static_cast<std::size_t>(dataLength_));
        const bool written = trapped(dos, [&] {
            length = dos.length(transfer_.file);
            // Write positions count from 1: with 256 bytes in the file the next block goes to 257.
            dos.write(transfer_.file, length + 1, data);
        });
        if (!written) {
            // Never absorbed: what was written so far stays in the file.
            end(kWriteFailed);
            return Next::Done;
        }
        window_.showProgress(length + dataLength_);
        ++transfer_.blockNumber;
        duplicateRun_ = 0;
        errorRun_ = 0;
    } else if (!bad && static_cast<uint8_t>(number + 1) == awaited) {
        // A sender repeats a block when it missed the ACK, so the block is acknowledged again but
        // not written. Ten repeats in a row are accepted and the next one ends the transfer.
        if (duplicateRun_ == kMaxRepeats) {
            end(kTooManyDuplicates);
            return Next::Done;
        }
        window_.reportStatus(kDuplicateBlock);
        ++duplicateRun_;
        send(kAck);
        errorRun_ = 0;
    } else {
        // An undamaged block with any other number also lands here and is treated as bad.
        bad = true;
        window_.reportStatus(kNakForBlock);
        duplicateRun_ = 0;
        ++errorRun_;
        // purgeLine measures its silence from this time, so it must be set before the call.
        quietSince_ = clock_.now();
    }
    if (errorRun_ > kMaxRepeats) {
        end(kTooManyErrors);
        return Next::Done;
    }
    if (bad) {
        // The line is emptied before the NAK, or the rest of the bad block would be taken for the
        // start of the repeat.
        if (!purgeLine()) return Next::Done;
        send(kNak);
        lastActivity_ = clock_.now();
    }
    return Next::Stay;
}

bool XmodemReceiver::purgeLine() {
    purgeStart_ = clock_.now();
    for (;;) {
        const Text text = display_.readReceived();
        const bool canPair = text.find("\x18\x18") != Text::npos;
        if (canPair) {
            end(kAbortByRemote);
            return false;
        }
        // A CAN at the very end of a read is remembered, in case its partner opens the next one.
        if (!text.empty() && at(text, text.size() - 1) == kCan && canCount_ == 0) {
            canCount_ = 1;
        } else if (!text.empty() && at(text, 0) == kCan && canCount_ == 1) {
            // A CAN pair split across two reads.
            end(kAbortByRemote);
            return false;
        } else {
            if (!clock_.within(purgeStart_, kPurgeLimit_cs)) {
                end(kNonStopGarbage);
                return false;
            }
            if (!text.empty()) {
                quietSince_ = clock_.now();
                canCount_ = 0;
            }
        }
        if (!clock_.within(quietSince_, kPurgeQuiet_cs)) return true;
        clock_.endPass();
    }
}

XmodemReceiver::Next XmodemReceiver::endOfFile() {
    int tries = 0;
    lastActivity_ = clock_.now();
    for (;;) {
        if (escPressed()) {
            end(kAbortAtConsole);
            return Next::Done;
        }
        if (uart_.comCarrier() == 0) {
            // An EOT has been seen and the received blocks are in the file, so a dropped line
            // still counts as completed. The carrier message is only shown, since a second
            // reportStatus would run the end of the transfer twice.
            end(kCompletedUnconfirmed);
            window_.showStatusMessage(kCarrierLost);
            return Next::Done;
        }
        const std::optional<uint8_t> received = uart_.comReadByte();
        if (received) {
            const uint8_t byte = *received;
            if (byte == kEot) {
                send(kAck);
                end(kCompleted);
                return Next::Done;
            }
            if (byte == kSoh || (byte == kStx && crcMode())) {
                // The EOT that led here was a spoilt block header and the
                // sender is still sending blocks: ending now would report a
                // cut file as received. Block reception goes on with this
                // header.
                if (crcMode()) setLengths(byte == kStx ? 1024 : 128);
                buffer_ = Text(1, static_cast<char>(byte));
                lastActivity_ = lastData_ = clock_.now();
                return Next::Advance;
            }
            // The rest of a block, or noise: one try for the whole burst,
            // not one for each of its bytes.
            quietSince_ = clock_.now();
            if (!purgeLine()) return Next::Done;
        }
        if (received || !clock_.within(lastActivity_, kEotRetry_cs)) {
            // Noise and six seconds of silence each use up a try. The first nine send a NAK; the
            // tenth sends an ACK and takes the file as complete without a second EOT.
            if (++tries == kMaxEotTries) {
                send(kAck);
                end(kCompletedUnconfirmed);
                return Next::Done;
            }
            send(kNak);
            lastActivity_ = clock_.now();
        }
        clock_.endPass();
    }
}

}  // namespace kestrel
