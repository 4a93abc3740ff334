/*
 * Sends the open file over the serial line in 128-byte blocks. sendFile first waits for the byte
 * that picks CRC or checksum, then runs the block loop, then repeats EOT until it is acknowledged
 * or the tries run out. The next block is built while the current one is on the line, so an ACK
 * can be answered at once, and a NAK repeats the stored bytes. A stage that ends the transfer does
 * so through the window, which closes the file.
 */
#include "xmodem/xmodem_sender.h"

#include "core/trapped.h"
#include "platform/pc_keys.h"
#include "xmodem/block_check.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel {

using namespace xmodem;

namespace {

constexpr Centiseconds kSilenceWarning_cs = 4000;
constexpr Centiseconds kTimeout_cs = 6000;
constexpr Centiseconds kEotRepeat_cs = 600;
constexpr int kMaxNakRepeats = 10;
constexpr int kMaxEots = 10;

Text byte(uint8_t value) {
    return Text(1, static_cast<char>(value));
}

}  // namespace

XmodemSender::XmodemSender(TransferState& transfer, Platform& platform, Clock& clock,
                           UartDriver& uart, TransferWindow& window)
    : transfer_(transfer), platform_(platform), clock_(clock), uart_(uart), window_(window) {}

Text XmodemSender::buildBlock(const Text& data, int32_t number, bool crc) {
    Text field = data.substr(0, kDataLength);
    // A short last block is filled up: a file of 300 bytes gives a third block with 44 bytes of
    // data and 84 of padding.
    field.resize(kDataLength, static_cast<char>(kPadding));
    const auto n = static_cast<uint8_t>(number & 0xFF);
    Text block = byte(kSoh) + byte(n) + byte(static_cast<uint8_t>(255 - n)) + field;
    if (crc) {
        // The CRC is run over two zero bytes after the data, in the place its own bytes will take;
        // that makes the receiver's run over data and CRC end in zero.
        const BlockCrc check = blockCrc(field + Text(2, '\0'));
        block += byte(static_cast<uint8_t>(check.high));
        block += byte(static_cast<uint8_t>(check.low));
    } else {
        block += byte(static_cast<uint8_t>(blockChecksum(field)));
    }
    return block;
}

void XmodemSender::sendFile() {
    uart_.comFlushReceive();
    fileSize_ = 0;
    trapped(platform_.dos, [&] { fileSize_ = platform_.dos.length(transfer_.file); });
    // Holds the number of the block on the line; buildNextBlock raises it to 1 when it sends the
    // first one.
    transfer_.blockNumber = 0;
    acknowledged_ = 0;
    current_.clear();
    next_.clear();
    nakRun_ = 0;
    canCount_ = 0;
    crc_ = false;
    remoteSilent_ = false;
    buildNeeded_ = true;
    window_.reportStatus(kWaitingForRemote);
    lastEvent_ = clock_.now();

    Next step = Next::Stay;
    while ((step = waitForReceiver()) == Next::Stay) clock_.endPass();
    if (step == Next::Done) return;

    buildNeeded_ = true;
    transfer_.transferStart = clock_.now();
    window_.showProgress(0);
    transfer_.transferStart = clock_.now();
    lastEvent_ = clock_.now();
    while ((step = sendBlocks()) == Next::Stay) clock_.endPass();
    if (step == Next::Done) return;

    endOfFile();
}

bool XmodemSender::lineAndKeyboardOk() {
    // What the receiver sent before it hung up is read first: a receiver
    // that acknowledges the end of the file and drops the line at once has
    // completed the transfer.
    if (uart_.comCarrier() == 0 && uart_.comReceiveCount() == 0) {
        end(kCarrierLost);
        return false;
    }
    const Text key = platform_.keyboard.poll();
    if (key.size() == 1 && key[0] == keychar::kEsc) {
        end(kAbortAtConsole);
        return false;
    }
    return true;
}

void XmodemSender::end(int16_t code) {
    window_.reportStatus(code);
}

XmodemSender::Next XmodemSender::waitForReceiver() {
    if (!lineAndKeyboardOk()) return Next::Done;
    // lastEvent_ is not moved in this stage, so stray bytes do not lengthen the wait. After the
    // warning at 40 seconds the limit watched becomes 60.
    const Centiseconds quiet =
        clock_.elapsedWatching(lastEvent_, remoteSilent_ ? kTimeout_cs : kSilenceWarning_cs);
    if (quiet > kSilenceWarning_cs && !remoteSilent_) {
        window_.reportStatus(kRemoteNotResponding);
        remoteSilent_ = true;
    }
    if (quiet > kTimeout_cs) {
        end(kTimeout);
        return Next::Done;
    }
    const std::optional<uint8_t> received = uart_.comReadByte();
    if (!received) return Next::Stay;
    switch (*received) {
        case kNak:
            window_.reportStatus(kSendingChecksum);
            crc_ = false;
            return Next::Advance;
        case kCrcRequest:
            window_.reportStatus(kSendingCrc);
            crc_ = true;
            return Next::Advance;
        case kCan:
            if (++canCount_ == 2) {
                end(kAbortByRemote);
                return Next::Done;
            }
            return Next::Stay;
        default:
            return Next::Stay;
    }
}

void XmodemSender::buildNextBlock() {
    // With a block on the line, the one after it is built: at 256 bytes acknowledged the current
    // block starts at offset 256 and the read starts at 384.
    const int32_t offset = current_.empty() ? acknowledged_ : acknowledged_ + kDataLength;
    // Past the end next_ keeps its old content, which is not sent, since the ACK of the last block
    // leads to the EOT instead.
    if (offset >= fileSize_) return;
    Text data;
    trapped(platform_.dos, [&] { data = platform_.dos.read(transfer_.file, offset, kDataLength); });
    next_ = buildBlock(data, transfer_.blockNumber + 1, crc_);
    if (current_.empty()) {
        current_ = next_;
        uart_.comSend(current_);
        buildNeeded_ = true;
        ++transfer_.blockNumber;
    }
}

XmodemSender::Next XmodemSender::sendBlocks() {
    if (!lineAndKeyboardOk()) return Next::Done;
    // Done before the line is read, so next_ is ready by the time an ACK is acted on.
    if (buildNeeded_) {
        buildNeeded_ = false;
        buildNextBlock();
    }
    if (const std::optional<uint8_t> received = uart_.comReadByte()) {
        switch (*received) {
            case kAck:
                // An answer that arrives while the block is still leaving
                // the transmit ring is ignored.
                if (uart_.comTransmitCount() != 0) break;
                // Counts whole blocks, so it can pass the file size: a file of 300 bytes ends at
                // 384.
                acknowledged_ += kDataLength;
                if (acknowledged_ >= fileSize_) {
                    uart_.comSend(byte(kEot));
                    window_.showProgress(acknowledged_);
                    lastEvent_ = clock_.now();
                    return Next::Advance;
                }
                current_ = next_;
                uart_.comSend(current_);
                window_.showProgress(acknowledged_);
                ++transfer_.blockNumber;
                canCount_ = 0;
                nakRun_ = 0;
                buildNeeded_ = true;
                lastEvent_ = clock_.now();
                break;
            case kNak:
                if (uart_.comTransmitCount() != 0) break;
                // Ten repeats of one block are allowed; the eleventh NAK without an ACK between
                // ends the transfer.
                if (nakRun_ == kMaxNakRepeats) {
                    end(kTooManyErrors);
                    return Next::Done;
                }
                canCount_ = 0;
                window_.reportStatus(kNakForBlock);
                ++nakRun_;
                uart_.comSend(current_);
                lastEvent_ = clock_.now();
                break;
            case kCan:
                if (++canCount_ == 2) {
                    end(kAbortByRemote);
                    return Next::Done;
                }
                break;
            default:
                break;
        }
    }
    // Only an ACK or NAK that is acted on restarts this clock; other bytes do not keep the
    // transfer alive.
    if (!clock_.within(lastEvent_, kTimeout_cs)) {
        end(kTimeout);
        return Next::Done;
    }
    return Next::Stay;
}

void XmodemSender::endOfFile() {
    nakRun_ = 0;
    canCount_ = 0;
    lastEvent_ = clock_.now();
    for (;;) {
        if (!lineAndKeyboardOk()) return;
        const std::optional<uint8_t> received = uart_.comReadByte();
        const bool nak = received == kNak;
        if (nak || !clock_.within(lastEvent_, kEotRepeat_cs)) {
            // nakRun_ serves here as the count of tries. sendBlocks sent the first EOT, so nine
            // repeats make ten in all before the file is taken as sent but unconfirmed.
            if (++nakRun_ == kMaxEots) {
                end(kCompletedUnconfirmed);
                return;
            }
            uart_.comSend(byte(kEot));
            canCount_ = 0;
            lastEvent_ = clock_.now();
        } else if (received == kAck) {
            end(kCompleted);
            return;
        } else if (received == kCan) {
            // The blocks have all been acknowledged by now, so a cancel at this point counts as an
            // unconfirmed completion and not as an abort.
            if (++canCount_ == 2) {
                end(kCompletedUnconfirmed);
                return;
            }
        }
        clock_.endPass();
    }
}

}  // namespace kestrel
