#include "zmodem/zmodem_receiver.h"

#include <cstdint>
#include <string>

#include "core/trapped.h"
#include "transfer/download_names.h"
#include "zmodem/zmodem_codes.h"

namespace kestrel {

using namespace zmodem;
using Event = FrameReader::Event;

namespace {

// A ZRPOS is sent again when this much arrives without the ZDATA it asks
// for: the sender did not hear it and streams on.
constexpr std::size_t kRepositionRetryBytes = 16384;
// While a refused stream drains, each this many of its bytes count as word
// from the sender (a 300 bit/s line carries more within one answer
// time-out): a trickle of stray bytes does not hold the wait open.
constexpr std::size_t kStreamAliveBytes = 256;
constexpr Centiseconds kResumeQuestion_cs = 1500;
constexpr Centiseconds kOverAndOut_cs = 100;
// Counts errors without good data in between; the 31st ends the batch.
constexpr int kMaxErrorRun = 30;

}  // namespace

ZmodemReceiver::ZmodemReceiver(Platform& platform, Clock& clock, UartDriver& uart,
                               PetsciiDisplay& display, BatchWindow& window)
    : platform_(platform),
      clock_(clock),
      uart_(uart),
      display_(display),
      window_(window),
      link_(uart) {}

void ZmodemReceiver::receiveBatch() {
    link_.reset();
    phase_ = Phase::WaitFile;
    ended_ = false;
    completed_ = false;
    awaitingData_ = false;
    dataFor_ = 0xFF;
    fileNumber_ = 0;
    retries_ = 0;
    errorRun_ = 0;
    uncreated_.clear();
    skippedOffer_.clear();
    saved_.clear();
    window_.draw("zmodem download");
    window_.message("Waiting for the sender...");
    answer(Header::flags(kZrinit, kCanFdx | kCanOvio | kCanFc32));
    lastEvent_ = clock_.now();
    while (!ended_) {
        if (window_.escPressed()) {
            fail("** Abort at console **");
            break;
        }
        if (uart_.comCarrier() == 0) {
            fail("** Carrier lost **", false);
            break;
        }
        const Text bytes = display_.readReceived();
        if (awaitingData_ && !bytes.empty()) {
            // The rest of a refused stream: the sender is there while it
            // keeps coming.
            const std::size_t before = refusedBytes_;
            refusedBytes_ += bytes.size();
            if (refusedBytes_ / kStreamAliveBytes != before / kStreamAliveBytes) {
                lastEvent_ = clock_.now();
            }
        }
        for (std::size_t i = 0; i < bytes.size() && !ended_; ++i) {
            handle(link_.reader().feed(static_cast<uint8_t>(bytes[i])));
        }
        if (!ended_) timers();
        // One pass: a pass that took bytes lets the machine sleep only
        // after a whole pass that found none, so a backlog in the ring
        // (a sender at full speed) is worked through without a pause.
        clock_.endPass();
    }
}

// Remembers the header for timers() and onHeader() to repeat. Replies such as ZACK go straight to
// the link, so a repeat never brings back one of those.
void ZmodemReceiver::answer(const Header& header) {
    lastAnswer_ = header;
    link_.sendHex(header);
}

// Opens a new file's stream as well as repairing a broken one. Data is refused from here until a
// ZDATA names exactly position_.
void ZmodemReceiver::askPosition() {
    awaitingData_ = true;
    refusedBytes_ = 0;
    answer(Header::at(kZrpos, static_cast<uint32_t>(position_)));
}

void ZmodemReceiver::progressed() {
    lastEvent_ = clock_.now();
    retries_ = 0;
}

bool ZmodemReceiver::countError() {
    if (++errorRun_ <= kMaxErrorRun) return true;
    fail("** Too many errors **");
    return false;
}

void ZmodemReceiver::refuseData() {
    window_.error(">> Bad data at " + std::to_string(position_) + " <<");
    askPosition();
}

void ZmodemReceiver::timers() {
    if (phase_ == Phase::Receiving && awaitingData_ && refusedBytes_ > kRepositionRetryBytes) {
        if (!countError()) return;
        askPosition();
    }
    if (clock_.within(lastEvent_, kAnswerTimeout_cs)) return;
    if (++retries_ > kMaxRetries) {
        fail("** Timeout **");
        return;
    }
    window_.error(">> Remote not responding <<");
    lastEvent_ = clock_.now();
    if (phase_ == Phase::Receiving) {
        askPosition();
    } else {
        answer(lastAnswer_);
    }
}

void ZmodemReceiver::handle(Event event) {
    switch (event) {
        case Event::None:
            return;
        case Event::Cancel:
            fail("** Abort by remote **", false);
            return;
        case Event::BadHeader:
        case Event::BadData:
            onBad();
            return;
        // Only what moves the transfer on (progressed) holds the time-out
        // off: a sender that answers and answers without ever getting
        // anywhere is given up on as one that is silent.
        case Event::Header:
            onHeader(link_.reader().header());
            return;
        case Event::Data:
            onData();
            return;
    }
}

void ZmodemReceiver::onBad() {
    if (!countError()) return;
    if (phase_ == Phase::Receiving) {
        if (awaitingData_) return;  // the rest of a stream already refused
        refuseData();
    } else if (dataFor_ == kZfile) {
        window_.error(">> Bad file header <<");
        dataFor_ = 0xFF;
        answer(Header::at(kZnak, 0));
    }
}

void ZmodemReceiver::onHeader(const Header& header) {
    dataFor_ = header.type;
    switch (header.type) {
        case kZrqinit:
            if (phase_ == Phase::WaitFile) answer(lastAnswer_);
            break;
        case kZdata:
            if (phase_ != Phase::Receiving) {
                link_.reader().skipData();
            } else if (header.position() != static_cast<uint32_t>(position_)) {
                // Data for another place (ahead of ours it would leave a
                // gap): never written, asked for from here, and counted, so
                // a sender that keeps sending it elsewhere is given up on.
                link_.reader().skipData();
                if (countError()) refuseData();
            } else {
                awaitingData_ = false;
            }
            break;
        case kZeof:
            if (phase_ == Phase::Receiving &&
                header.position() == static_cast<uint32_t>(position_)) {
                completeFile();
            } else if (phase_ == Phase::Receiving) {
                // The end of a stream already refused is no news; any other
                // ZEOF at the wrong place means data went missing.
                if (!awaitingData_) askPosition();
            } else {
                answer(lastAnswer_);  // our ZRINIT was lost
            }
            break;
        case kZfin:
            finishBatch();
            break;
        case kZchallenge:
            link_.sendHex(Header{kZack, header.bytes});
            break;
        case kZfreecnt:
            link_.sendHex(Header::at(kZack, 0));
            break;
        case kZcommand:
            // Commands from the remote are never run.
            link_.reader().skipData();
            link_.sendHex(Header::at(kZcompl, 1));
            break;
        default:
            break;
    }
}

void ZmodemReceiver::onData() {
    const FrameReader& reader = link_.reader();
    const uint8_t end = reader.frameEnd();
    switch (dataFor_) {
        case kZsinit:
            link_.sendHex(Header::at(kZack, 0));
            break;
        case kZfile:
            // A further subpacket in the same frame must not be taken for another file offer.
            dataFor_ = 0xFF;
            openFile(reader.data());
            break;
        case kZdata:
            if (phase_ != Phase::Receiving || awaitingData_) break;
            writeData(reader.data());
            // writeData() may have failed and closed the batch, and then no ZACK may follow.
            if (ended_) return;
            errorRun_ = 0;
            // These two endings ask for an acknowledgement. It is sent after the write, so it
            // covers the bytes just stored.
            if (end == kZcrcw || end == kZcrcq) {
                link_.sendHex(Header::at(kZack, static_cast<uint32_t>(position_)));
            }
            break;
        default:
            break;
    }
}

void ZmodemReceiver::openFile(const Text& infoData) {
    const FileInfo info = parseFileInfo(infoData);
    if (phase_ == Phase::Receiving) {
        // Our ZRPOS was lost and the sender offers the file again.
        if (info.name == offeredName_) askPosition();
        return;
    }
    const Text name = safeDownloadName(info.name);
    offeredName_ = info.name;
    offeredSize_ = info.size;
    position_ = 0;
    createdNew_ = false;
    if (!resumeFile(name, info.size)) {
        window_.file = createDownload(platform_.dos, folders_, name, savedAs_);
        if (window_.file == 0) {
            // Skipped, and the rest of the batch still comes; but the batch
            // then ends as failed, as a YMODEM batch does at once.
            window_.error(">> Cannot create " + name + " <<");
            if (uncreated_.empty()) uncreated_ = name;
            // The same file offered again and again is no progress.
            if (info.name != skippedOffer_) progressed();
            skippedOffer_ = info.name;
            answer(Header::at(kZskip, 0));
            return;
        }
        createdNew_ = true;
    }
    progressed();
    ++fileNumber_;
    const int count = info.filesLeft > 0 ? fileNumber_ - 1 + info.filesLeft : 0;
    window_.beginFile(savedAs_, info.size, fileNumber_, count, position_);
    if (savedAs_ != name) window_.message("Saved as " + savedAs_);
    if (position_ > 0) window_.message("Resuming at " + std::to_string(position_));
    phase_ = Phase::Receiving;
    errorRun_ = 0;
    askPosition();
}

bool ZmodemReceiver::resumeFile(const Text& name, int32_t offered) {
    Dos& dos = platform_.dos;
    const Text path = downloadPath(folders_, name);
    if (offered <= 0 || !dos.exists(path)) return false;
    // One open for the question and the writing, of the file itself: a
    // symbolic link of that name (to a file outside the download folder,
    // or to nothing) is never written through, it is a taken name and the
    // download gets a number.
    int32_t length = 0;
    FileHandle file = 0;
    if (!trapped(dos,
                 [&] {
                     file = dos.open(path, FileMode::ReadWriteExisting);
                     if (file != 0) length = dos.length(file);
                 }) ||
        file == 0) {
        return false;
    }
    bool resume = false;
    if (length > 0 && length < offered) {
        window_.message(name + ": " + std::to_string(length) + " bytes");
        resume = window_.confirm("Resume the partial file? (y/n)", kResumeQuestion_cs);
        // The answer took a while: the time-outs count from now.
        lastEvent_ = clock_.now();
    }
    if (!resume) {
        dos.close(file);
        return false;
    }
    window_.file = file;
    savedAs_ = name;
    position_ = length;
    return true;
}

void ZmodemReceiver::writeData(const Text& data) {
    if (data.empty()) return;
    Dos& dos = platform_.dos;
    const FileHandle file = window_.file;
    // A file position stops at 2^31 - 1 bytes: data beyond is refused as a
    // full disk is.
    const bool fits = data.size() <= static_cast<std::size_t>(INT32_MAX - position_);
    if (!fits || !trapped(dos, [&] { dos.write(file, position_ + 1, data); })) {
        fail("** Cannot write the file **");
        return;
    }
    position_ += static_cast<int32_t>(data.size());
    progressed();
    window_.showProgress(position_);
}

void ZmodemReceiver::completeFile() {
    window_.showProgress(position_);
    if (offeredSize_ >= 0 && position_ < offeredSize_) {
        // The sender ended the file short of the size it offered.
        fail("** File incomplete **");
        return;
    }
    progressed();
    window_.closeFile(false, {});
    window_.message("Received " + savedAs_);
    saved_.push_back(savedAs_);
    phase_ = Phase::WaitFile;
    awaitingData_ = false;
    answer(Header::flags(kZrinit, kCanFdx | kCanOvio | kCanFc32));
}

void ZmodemReceiver::finishBatch() {
    link_.sendHex(Header::at(kZfin, 0));
    if (phase_ == Phase::Receiving) {
        fail("** File incomplete **");
        return;
    }
    // The sender's "OO" (over and out) ends the session; it may not come.
    Centiseconds since = clock_.now();
    int seen = 0;
    while (seen < 2 && clock_.within(since, kOverAndOut_cs)) {
        if (const std::optional<uint8_t> byte = uart_.comReadByte()) {
            seen = *byte == 'O' ? seen + 1 : 0;
        }
        clock_.endPass();
    }
    ended_ = true;
    if (!uncreated_.empty()) {
        // The session ended in order: no cancel, but no success either.
        window_.finish(false, "** Cannot create " + uncreated_ + " **", {});
        return;
    }
    completed_ = true;
    window_.finish(true, "Transfer completed", {});
}

// An open file is closed before the window reports the end. Callers pass false for sendCancel when
// the carrier is gone or the other side has cancelled, as nobody is left to tell.
void ZmodemReceiver::fail(const Text& text, bool sendCancel) {
    if (phase_ == Phase::Receiving)
        window_.closeFile(createdNew_, downloadPath(folders_, savedAs_));
    ended_ = true;
    window_.finish(false, text, sendCancel ? cancelSequence() : Text());
}

}  // namespace kestrel
