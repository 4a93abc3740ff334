/*
 * Receives a batch by alternating two phases: nextFile asks for block 0 and creates the file, then
 * receiveData takes the data blocks up to the EOT, until either returns false. Both get their
 * blocks from readBlock, which puts them together from single bytes read through link_. Failures
 * go through fail, which sets ended_; code that reads must check that flag straight after, because
 * a -1 can also be a plain timeout. window_.file and savedAs_, set in nextFile, carry the open
 * file into receiveData and fail.
 */
#include "ymodem/ymodem_receiver.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/trapped.h"
#include "transfer/download_names.h"
#include "xmodem/xmodem_codes.h"
#include "ymodem/ymodem_blocks.h"
#include "ymodem/ymodem_link.h"

namespace kestrel {

using namespace xmodem;

namespace {

// Times are in hundredths of a second: 300 is 3 seconds, so kMaxPolls requests cover about a
// minute of silence.
constexpr Centiseconds kPollInterval_cs = 300;
constexpr Centiseconds kBlockTimeout_cs = 1000;
constexpr Centiseconds kByteTimeout_cs = 100;
constexpr Centiseconds kPurgeQuiet_cs = 30;
constexpr Centiseconds kPurgeLimit_cs = 1000;
constexpr int kMaxPolls = 20;
constexpr int kMaxErrors = 10;

}  // namespace

YmodemReceiver::YmodemReceiver(Platform& platform, Clock& clock, UartDriver& uart,
                               BatchWindow& window)
    : platform_(platform),
      clock_(clock),
      uart_(uart),
      window_(window),
      link_(clock, uart, window) {}

void YmodemReceiver::send(uint8_t byte) {
    uart_.comSend(Text(1, static_cast<char>(byte)));
}

void YmodemReceiver::receiveBatch() {
    ended_ = false;
    completed_ = false;
    link_.reset();
    fileNumber_ = 0;
    saved_.clear();
    window_.draw("ymodem download");
    window_.message("Waiting for the sender...");
    for (;;) {
        int32_t size = -1;
        if (!nextFile(size)) return;
        if (!receiveData(size)) return;
    }
}

// link_.end() stays set until reset, so a caller that read on after an end would run fail a second
// time.
int YmodemReceiver::readByte(Centiseconds limit, bool inBlock) {
    const int byte = link_.readByte(limit, !inBlock);
    if (link_.end() != YmodemLink::End::None) fail(link_.endMessage(), link_.endSendsCancel());
    return byte;
}

YmodemReceiver::Got YmodemReceiver::readBlock(Centiseconds limit, int& number, Text& data) {
    Centiseconds since = clock_.now();
    int header = -1;
    // Bytes that are neither a block header nor EOT are dropped, and the elapsed check keeps a
    // stream of them from stretching the wait without end.
    while (header != kSoh && header != kStx) {
        if (clock_.elapsedSince(since) > limit) return Got::Silence;
        header = readByte(limit, false);
        if (ended_) return Got::Ended;
        if (header == kEot) return Got::Eot;
    }
    const std::size_t length = header == kStx ? 1024 : 128;
    Text wire(1, static_cast<char>(header));
    // Five bytes surround the data: header, number, its complement and two CRC bytes, so a block
    // is 133 or 1029 bytes long. A gap inside it gives Bad, not Silence, which makes the callers
    // purge.
    while (wire.size() < length + 5) {
        const int byte = readByte(kByteTimeout_cs, true);
        if (ended_) return Got::Ended;
        if (byte < 0) return Got::Bad;
        wire += static_cast<char>(byte);
    }
    if (!ymodem::blockIsGood(wire, length, true)) return Got::Bad;
    // Without the cast a number such as 200 would come out negative where char is signed and match
    // no awaited block.
    number = static_cast<uint8_t>(wire[1]);
    data = wire.substr(3, length);
    return Got::Block;
}

void YmodemReceiver::purge() {
    Centiseconds start = clock_.now();
    Centiseconds quiet = start;
    // Each byte restarts the quiet period but not the overall limit. Left in the ring, the rest of
    // a broken block could hold a 0x01 or 0x04 that readBlock would take for a header or an EOT.
    while (clock_.within(quiet, kPurgeQuiet_cs) && clock_.within(start, kPurgeLimit_cs)) {
        if (uart_.comReadByte()) quiet = clock_.now();
        clock_.endPass();
    }
}

bool YmodemReceiver::nextFile(int32_t& size) {
    for (int poll = 0; poll < kMaxPolls; ++poll) {
        send(kCrcRequest);
        int number = -1;
        Text data;
        const Got got = readBlock(kPollInterval_cs, number, data);
        if (got == Got::Ended) return false;
        if (got == Got::Eot) {
            // The last file's EOT again: our ACK was lost.
            send(kAck);
            continue;
        }
        if (got == Got::Bad) {
            purge();
            continue;
        }
        if (got != Got::Block) continue;
        if (number != 0) {
            fail("** Not a YMODEM sender **");
            return false;
        }
        const ymodem::HeaderInfo info = ymodem::parseHeaderBlock(data);
        if (info.name.empty()) {
            send(kAck);
            completed_ = true;
            window_.finish(true, "Transfer completed", {});
            return false;
        }
        const Text name = safeDownloadName(info.name);
        // The file is created before the ACK goes out, so the sender is not told to go on while
        // there is nowhere to put its data.
        window_.file = createDownload(platform_.dos, folders_, name, savedAs_);
        if (window_.file == 0) {
            fail("** Cannot create " + name + " **");
            return false;
        }
        send(kAck);
        ++fileNumber_;
        size = info.size;
        window_.beginFile(savedAs_, size, fileNumber_, 0, 0);
        if (savedAs_ != name) window_.message("Saved as " + savedAs_);
        return true;
    }
    fail("** Timeout **");
    return false;
}

bool YmodemReceiver::receiveData(int32_t size) {
    int expected = 1;
    int errors = 0;
    int repeats = 0;
    int32_t written = 0;
    bool eotSeen = false;
    bool started = false;
    Dos& dos = platform_.dos;
    send(kCrcRequest);
    for (;;) {
        int number = -1;
        Text data;
        const Got got = readBlock(kBlockTimeout_cs, number, data);
        switch (got) {
            case Got::Ended:
                return false;
            case Got::Silence:
            case Got::Bad:
                // Silences and bad blocks share this count, which only a new good block clears;
                // the eleventh ends the transfer.
                if (++errors > kMaxErrors) {
                    fail(got == Got::Bad ? "** Too many errors **" : "** Timeout **");
                    return false;
                }
                if (got == Got::Bad) {
                    window_.error(">> NAK for block " + std::to_string(expected) + " <<");
                    // The purge comes before the NAK, or it would swallow the start of the
                    // repeated block.
                    purge();
                }
                // Before the first block the sender may still be waiting for its start, where a
                // NAK would ask for checksum blocks, and readBlock takes only CRC ones.
                send(started ? kNak : kCrcRequest);
                break;
            case Got::Eot:
                // A single EOT may be a damaged byte, so the first is answered with NAK and only a
                // repeat is believed. A good block in between clears eotSeen.
                if (!eotSeen) {
                    eotSeen = true;
                    send(kNak);
                    break;
                }
                if (size >= 0 && written < size) {
                    // The sender ended the file short of the size block 0 gave.
                    fail("** File incomplete **");
                    return false;
                }
                send(kAck);
                window_.closeFile(false, {});
                window_.message("Received " + savedAs_);
                saved_.push_back(savedAs_);
                return true;
            case Got::Block: {
                started = true;
                eotSeen = false;
                // Wire numbers wrap at 256: when expected is 256, awaited is 0 and the repeat to
                // recognise is 255, which the cast makes of -1. When expected is 1, a repeated
                // block 0 matches too and is acknowledged again.
                const auto awaited = static_cast<uint8_t>(expected & 0xFF);
                if (number == static_cast<uint8_t>(awaited - 1)) {
                    // A repeat: our ACK was lost. Not for ever, though.
                    if (++repeats > kMaxErrors) {
                        fail("** Too many duplicate blocks **");
                        return false;
                    }
                    send(kAck);
                    break;
                }
                if (number != awaited) {
                    fail("** Block out of sequence **");
                    return false;
                }
                int32_t take = static_cast<int32_t>(data.size());
                // With a size of 1500, the first 1024-byte block is kept whole and 476 bytes of
                // the second; a block beyond the size gives 0 and is acknowledged without a write.
                if (size >= 0) take = std::max<int32_t>(0, std::min(take, size - written));
                const FileHandle file = window_.file;
                const Text kept = data.substr(0, static_cast<std::size_t>(take));
                // A file position stops at 2^31 - 1 bytes (a file of no given
                // size can go on): beyond is refused as a full disk is.
                const bool fits = take <= INT32_MAX - written;
                // fits is tested before the write, so written + 1 is computed only when it cannot
                // overflow.
                if (take > 0 &&
                    (!fits || !trapped(dos, [&] { dos.write(file, written + 1, kept); }))) {
                    fail("** Cannot write the file **");
                    return false;
                }
                // The ACK follows the write, because once it arrives the sender moves on and will
                // not repeat the block.
                send(kAck);
                written += take;
                ++expected;
                errors = 0;
                repeats = 0;
                window_.showProgress(written);
                break;
            }
        }
    }
}

void YmodemReceiver::fail(const Text& text, bool sendCancel) {
    ended_ = true;
    // A part of a file stays; a file with nothing in it goes.
    if (window_.file != 0) window_.closeFile(true, downloadPath(folders_, savedAs_));
    window_.finish(false, text, sendCancel ? YmodemLink::cancelBytes() : Text());
}

}  // namespace kestrel
