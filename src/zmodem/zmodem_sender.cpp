#include "zmodem/zmodem_sender.h"

#include <algorithm>
#include <string>

#include "core/trapped.h"
#include "transfer/download_names.h"
#include "zmodem/zmodem_codes.h"

namespace kestrel {

using namespace zmodem;
using Event = FrameReader::Event;

namespace {

constexpr Centiseconds kFinTimeout_cs = 500;
// ZRPOS asked in a row without the receiver's position moving on past the
// furthest it asked for before. A long file over a noisy line is asked
// again many times in all, and each error can bring several ZRPOS while
// what was in flight still arrives, so only a receiver that gets no
// further (stuck at one place, or going back and forth) makes the sender
// give up.
constexpr int kMaxRestarts = 30;
constexpr uint8_t kBinaryConversion = 1;  // ZCBIN: the file as it is
// The next subpacket is written once the transmit ring holds less than this.
constexpr uint16_t kRingLow = 512;

// The place a receiver's ZRPOS asks for in a file of `size` bytes: one past
// the end, or beyond what a file position holds, is the end.
int32_t askedPosition(const Header& header, int32_t size) {
    const uint32_t asked = header.position();
    return asked > static_cast<uint32_t>(size) ? size : static_cast<int32_t>(asked);
}

}  // namespace

ZmodemSender::ZmodemSender(Platform& platform, Clock& clock, UartDriver& uart,
                           PetsciiDisplay& display, BatchWindow& window)
    : platform_(platform),
      clock_(clock),
      uart_(uart),
      display_(display),
      window_(window),
      link_(uart) {}

// Sizes are gathered before the first offer because each offer states the bytes still to come.
// Files of 100, 200 and 300 bytes are offered with 600, 500 and 300 left.
void ZmodemSender::sendBatch(const std::vector<Text>& names) {
    link_.reset();
    inbox_.clear();
    ended_ = false;
    completed_ = false;
    window_.draw("zmodem upload");
    window_.message("Waiting for the receiver...");
    if (!waitForReceiver()) return;

    Dos& dos = platform_.dos;
    std::vector<int32_t> sizes;
    int64_t bytesLeft = 0;
    for (const Text& name : names) {
        int32_t size = 0;
        // A file that cannot be opened counts as 0 bytes here and does not stop the batch.
        trapped(dos, [&] {
            const FileHandle file = dos.open(name, FileMode::ReadBinary);
            size = dos.length(file);
            dos.close(file);
        });
        sizes.push_back(size);
        bytesLeft += size;
    }
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (sendFile(names[at], i + 1, count, bytesLeft) == Result::Ended) return;
        // A skipped file is taken off as well, since its bytes will not come.
        bytesLeft -= sizes[at];
    }
    endSession();
}

// Feeds bytes until one header is complete and leaves the rest in inbox_ for the next call, so
// that two headers arriving together are handled one by one. False means that fail() has already
// run. Damaged headers are passed over; the callers' time-outs make up for them.
bool ZmodemSender::poll(std::optional<Header>& header) {
    header.reset();
    if (window_.escPressed()) {
        fail("** Abort at console **");
        return false;
    }
    if (uart_.comCarrier() == 0) {
        fail("** Carrier lost **", false);
        return false;
    }
    if (inbox_.empty()) inbox_ = display_.readReceived();
    std::size_t used = 0;
    while (used < inbox_.size()) {
        const Event event = link_.reader().feed(static_cast<uint8_t>(inbox_[used++]));
        if (event == Event::Cancel) {
            fail("** Abort by remote **", false);
            return false;
        }
        if (event == Event::Header) {
            header = link_.reader().header();
            break;
        }
    }
    inbox_.erase(0, used);
    return true;
}

std::optional<Header> ZmodemSender::awaitHeader(Centiseconds since, Centiseconds limit) {
    std::optional<Header> header;
    while (clock_.within(since, limit)) {
        if (!poll(header)) return std::nullopt;
        if (header) return header;
        clock_.endPass();
    }
    return std::nullopt;
}

bool ZmodemSender::waitForReceiver() {
    link_.send("rz\r");
    for (int tries = 0; tries < kMaxRetries; ++tries) {
        link_.sendHex(Header::at(kZrqinit, 0));
        const Centiseconds since = clock_.now();
        for (;;) {
            const std::optional<Header> header = awaitHeader(since, kAnswerTimeout_cs);
            if (ended_) return false;
            if (!header) break;
            if (header->type == kZrinit) {
                crc32_ = (header->zf0() & kCanFc32) != 0;
                link_.writer().setEscapeControls((header->zf0() & kEscCtl) != 0);
                receiverBuffer_ = header->bytes[0] | static_cast<uint32_t>(header->bytes[1]) << 8;
                return true;
            }
            if (header->type == kZchallenge) link_.sendHex(Header{kZack, header->bytes});
        }
        if (tries > 0) window_.error(">> Remote not responding <<");
    }
    fail("** Timeout **");
    return false;
}

ZmodemSender::Result ZmodemSender::sendFile(const Text& name, int number, int count,
                                            int64_t bytesLeft) {
    int32_t size = 0;
    // A file that cannot be opened is left out before the receiver hears of it.
    if (!window_.openToSend(name, size)) return Result::Skipped;
    window_.beginFile(name, size, number, count, 0);
    // Second of five files: 5 - 2 + 1 = 4 left, this one included.
    const Text info = fileInfoData(sentName(name), size, count - number + 1, bytesLeft);
    int32_t start = 0;
    Result result = offerFile(info, size, start);
    if (result == Result::Sent) {
        if (start > 0) window_.message("Resuming at " + std::to_string(start));
        // The window is set up again because the starting position is known only after the offer
        // is answered.
        window_.beginFile(name, size, number, count, start);
        result = streamFile(size, start);
    }
    if (result == Result::Skipped) window_.message("Skipped by the receiver");
    if (result != Result::Ended) {
        window_.closeFile(false, {});
        if (result == Result::Sent) window_.message("Sent " + sentName(name));
    }
    return result;
}

ZmodemSender::Result ZmodemSender::offerFile(const Text& info, int32_t size, int32_t& start) {
    for (int tries = 0; tries < kMaxRetries; ++tries) {
        link_.sendBinary(Header::flags(kZfile, kBinaryConversion), crc32_);
        link_.sendData(info, kZcrcw, crc32_);
        // Headers that are no answer do not make the wait any longer.
        const Centiseconds offered = clock_.now();
        for (;;) {
            const std::optional<Header> header = awaitHeader(offered, kAnswerTimeout_cs);
            if (ended_) return Result::Ended;
            if (!header || header->type == kZnak) break;  // offered again
            switch (header->type) {
                case kZrpos:
                    start = askedPosition(*header, size);
                    return Result::Sent;
                case kZskip:
                    return Result::Skipped;
                case kZcrc:
                    answerCrcRequest(*header, size);
                    break;
                case kZfin:
                case kZabort:
                case kZferr:
                    fail("** Abort by remote **");
                    return Result::Ended;
                default:
                    break;  // a ZRINIT still on its way, say
            }
        }
        window_.error(">> No answer to the file header <<");
    }
    fail("** Timeout **");
    return Result::Ended;
}

void ZmodemSender::answerCrcRequest(const Header& header, int32_t size) {
    const uint32_t wanted = header.position();
    // For a 5000-byte file a request for 0 or 9000 bytes covers the whole file, and one for 1000
    // covers the first 1000.
    const int32_t length =
        wanted == 0 || wanted > static_cast<uint32_t>(size) ? size : static_cast<int32_t>(wanted);
    Text data;
    trapped(platform_.dos, [&] { data = platform_.dos.read(window_.file, 0, length); });
    link_.sendHex(Header::at(kZcrc, frameCrc32(data)));
}

ZmodemSender::Result ZmodemSender::streamFile(int32_t size, int32_t start) {
    Dos& dos = platform_.dos;
    int32_t position = start;
    int32_t acknowledged = start;
    bool needHeader = true;
    bool afterFlush = false;
    bool eofSent = false;
    bool awaitingAck = false;
    int restarts = 0;
    int32_t restartedFrom = start;
    int32_t furthest = start;  // the furthest position the receiver asked for
    int eofTries = 0;
    Centiseconds lastSent = clock_.now();
    for (;;) {
        std::optional<Header> header;
        if (!poll(header)) return Result::Ended;
        if (header) {
            switch (header->type) {
                case kZrpos: {
                    const int32_t asked = askedPosition(*header, size);
                    // The same request again while the first subpacket sent
                    // for it is still going out: the receiver asked before it
                    // could see the answer (the stale bytes still on the line
                    // when it asked first). Starting over once more would cut
                    // that answer off and make the receiver ask yet again.
                    if (restarts > 0 && asked == restartedFrom &&
                        position - restartedFrom <= kSubpacketLength &&
                        uart_.comTransmitCount() > 0) {
                        break;
                    }
                    position = asked;
                    if (position > furthest) {
                        furthest = position;
                        restarts = 0;
                    }
                    restartedFrom = position;
                    if (++restarts > kMaxRestarts) {
                        fail("** Too many errors **");
                        return Result::Ended;
                    }
                    acknowledged = position;
                    uart_.comFlushTransmit();
                    window_.error(">> Resending from " + std::to_string(position) + " <<");
                    needHeader = true;
                    afterFlush = true;
                    eofSent = false;
                    awaitingAck = false;
                    break;
                }
                case kZack:
                    // Only what was sent can be acknowledged.
                    if (header->position() <= static_cast<uint32_t>(position)) {
                        acknowledged =
                            std::max(acknowledged, static_cast<int32_t>(header->position()));
                    }
                    if (awaitingAck && acknowledged >= position) awaitingAck = false;
                    break;
                case kZskip:
                    return Result::Skipped;
                case kZrinit:
                    if (eofSent) {
                        window_.showProgress(size);
                        return Result::Sent;
                    }
                    break;
                case kZfin:
                case kZabort:
                case kZferr:
                    fail("** Abort by remote **");
                    return Result::Ended;
                default:
                    break;
            }
            continue;
        }
        if (eofSent || awaitingAck) {
            if (!clock_.within(lastSent, kAnswerTimeout_cs)) {
                if (++eofTries > kMaxRetries) {
                    fail("** Timeout **");
                    return Result::Ended;
                }
                window_.error(">> Remote not responding <<");
                if (eofSent) {
                    link_.sendHex(Header::at(kZeof, static_cast<uint32_t>(size)));
                } else {
                    position = acknowledged;
                    needHeader = true;
                    awaitingAck = false;
                }
                lastSent = clock_.now();
            }
            clock_.endPass();
            continue;
        }
        if (uart_.comTransmitCount() >= kRingLow) continue;
        if (needHeader) {
            // After a flush a ZDLE may have been the last byte out: the extra
            // ZPAD is what it spoils.
            if (afterFlush) link_.send(Text(1, static_cast<char>(kZpad)));
            link_.sendBinary(Header::at(kZdata, static_cast<uint32_t>(position)), crc32_);
            needHeader = false;
            afterFlush = false;
        }
        const int32_t length = std::min<int32_t>(kSubpacketLength, size - position);
        Text data;
        const bool read =
            length <= 0 || trapped(dos, [&] { data = dos.read(window_.file, position, length); });
        // A file that got shorter since it was offered cannot be sent as
        // offered.
        if (!read || static_cast<int32_t>(data.size()) < length) {
            fail("** Cannot read the file **");
            return Result::Ended;
        }
        position += static_cast<int32_t>(data.size());
        lastSent = clock_.now();
        eofTries = 0;
        if (position >= size) {
            link_.sendData(data, kZcrce, crc32_);
            link_.sendHex(Header::at(kZeof, static_cast<uint32_t>(size)));
            eofSent = true;
        } else if (receiverBuffer_ != 0 &&
                   static_cast<uint32_t>(position - acknowledged + kSubpacketLength) >=
                       receiverBuffer_) {
            link_.sendData(data, kZcrcw, crc32_);
            awaitingAck = true;
        } else {
            link_.sendData(data, kZcrcg, crc32_);
        }
        window_.showProgress(position);
    }
}

void ZmodemSender::endSession() {
    for (int tries = 0; tries < 3; ++tries) {
        link_.sendHex(Header::at(kZfin, 0));
        const Centiseconds sent = clock_.now();
        for (;;) {
            const std::optional<Header> header = awaitHeader(sent, kFinTimeout_cs);
            if (ended_) return;
            if (!header) break;
            if (header->type == kZfin) {
                link_.send("OO");
                completed_ = true;
                window_.finish(true, "Transfer completed", {});
                ended_ = true;
                return;
            }
        }
    }
    // Every file went through; only the goodbye went unanswered.
    completed_ = true;
    ended_ = true;
    window_.finish(true, "Transfer completed", {});
}

void ZmodemSender::fail(const Text& text, bool sendCancel) {
    // Set for awaitHeader()'s callers, who tell a failed session from a mere time-out by it.
    ended_ = true;
    window_.finish(false, text, sendCancel ? cancelSequence() : Text());
}

}  // namespace kestrel
