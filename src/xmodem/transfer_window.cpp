/*
 * Draws the status panel of an XMODEM transfer and carries out the steps that end one. The panel
 * is painted first, which also zeroes the error counter; after that the sender or the receiver
 * feeds it positions and status codes. reportStatus shows the message of a code and, when the code
 * is negative, goes on to close the file and tell the host. The transfer state is shared with both
 * engines, so they must not use the file handle after reporting a negative code.
 */
#include "xmodem/transfer_window.h"

#include <string>

#include "core/trapped.h"
#include "transfer/transfer_texts.h"
#include "transfer/window_look.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel {

using namespace xmodem;

namespace {

using namespace transfer_look;
using transfer_texts::speedText;
using transfer_texts::timeText;

// A number as signed decimal formatting gives it: a blank before a
// non-negative value.
Text signedDecimal(int64_t value) {
    return (value >= 0 ? " " : "") + std::to_string(value);
}

}  // namespace

TransferWindow::TransferWindow(TransferState& transfer, TerminalState& state, Platform& platform,
                               Clock& clock, DirectVideo& directVideo, Screen& screen,
                               UartDriver& uart, PetsciiDisplay& display)
    : transfer_(transfer),
      state_(state),
      platform_(platform),
      clock_(clock),
      directVideo_(directVideo),
      screen_(screen),
      uart_(uart),
      display_(display) {}

void TransferWindow::drawTransferWindow() {
    DirectVideo& dv = directVideo_;
    const auto fg = [&](int colour) { return dv.fgEscape(colour); };
    const auto shown = [&](const Text& text) { return screen_.displayCase(text); };

    platform_.marks.transferStarted();
    screen_.restoreScreen(false);
    screen_.clearWindow(kTop, kLeft, kBottom, kRight, kHeadingColour, kBackground);
    dv.printAt(1, 1, fg(kHeadingColour) + dv.bgEscape(kBackground));
    if (transfer_.transferMode == kUpload) {
        dv.printAt(8, 7, shown("xmodem upload: esc to abort"));
    } else {
        dv.printAt(8, 6, shown("xmodem download: esc to abort"));
    }
    dv.printAt(10, 6, fg(kLabelColour) + shown("file: "));
    const Text& name = transfer_.fileName;
    // A name of up to 24 characters is shown whole. A longer one keeps its last 21 behind three
    // dots, so a name of 30 characters loses its first nine and still fills 24 columns.
    const Text nameShown = name.size() > 24 ? "..." + name.substr(name.size() - 21) : name;
    dv.printAt(10, 12, fg(kValueColour) + shown(nameShown));
    dv.printAt(11, 6, fg(kLabelColour) + shown("time:"));
    dv.printAt(12, 6, shown(" cps:"));
    dv.printAt(11, 24, shown("size:"));
    if (transfer_.transferMode == kUpload) {
        int32_t size = 0;
        trapped(platform_.dos, [&] { size = platform_.dos.length(transfer_.file); });
        dv.printAt(11, 29, fg(kValueColour) + signedDecimal(size) + fg(kLabelColour));
    }
    dv.printAt(12, 24, shown(" pos:"));
    const Text line(1, '`');
    // The gaps fit the words printed into them: eight blanks for "messages" and nine for "errors:
    // 0".
    dv.printAt(14, kLeft, line + Text(8, ' ') + Text(8, '`') + Text(9, ' ') + Text(6, '`'));
    dv.printAt(14, 6, shown("messages"));
    dv.printAt(14, 22, shown("errors: "));
    dv.printAt(14, 30, fg(kValueColour) + "0");
    transfer_.errorCount = 0;
}

// transferStart must be set before the call, as time and speed are both worked out from it. The
// first print sets the value colour and the two after it rely on that.
void TransferWindow::showProgress(int32_t position) {
    const Centiseconds elapsed = clock_.elapsedSince(transfer_.transferStart);
    directVideo_.printAt(11, 12, directVideo_.fgEscape(kValueColour) + timeText(elapsed));
    directVideo_.printAt(12, 29, signedDecimal(position));
    directVideo_.printAt(12, 12, speedText(position, elapsed));
}

Text TransferWindow::statusMessage(int16_t code) const {
    switch (code) {
        case kDuplicateBlock:
            return ">> Duplicate block" + signedDecimal(transfer_.blockNumber) + " <<";
        case kNakForBlock:
            return ">> NAK for block" + signedDecimal(transfer_.blockNumber) + " <<";
        case kInitiating:
            return "Initiating transfer...";
        case kSendingFile:
            return "Sending file";
        case kReceivingFile:
            return "Recieving file";
        case kWaitingForRemote:
            return "Waiting for remote...";
        case kChecksumMode:
            return "Checksum mode";
        case kCrcMode:
            return "CRC mode";
        case kRemoteNotResponding:
            return ">> Remote not responding <<";
        case kSendingCrc:
            return "Sending file, CRC mode";
        case kSendingChecksum:
            return "Sending file, Checksum mode";
        case kReceivingCrc:
            return "Recieving file, CRC mode";
        case kReceivingChecksum:
            return "Recieving file, Checksum mode";
        case kCompleted:
        case kCompletedUnconfirmed:
            return "Transfer completed";
        case kEmptyFile:
            return "Empty file recieved";
        case kAbortAtConsole:
            return "** Abort at console **";
        case kCarrierLost:
            return "** Carrier lost **";
        case kAbortByRemote:
            return "** Abort by remote **";
        case kTooManyErrors:
            return "** Too many errors **";
        case kTooManyDuplicates:
            return "** Too many duplicate blocks **";
        case kTimeout:
            return "** Timeout **";
        case kNonStopGarbage:
            return "** Non-stop garbage **";
        case kWriteFailed:
            return "** Cannot write the file **";
        default:
            return {};
    }
}

void TransferWindow::showStatusMessage(int16_t code) {
    Text message = statusMessage(code);
    // Moves the messages up one row to free the bottom row for the new one. The window constants
    // count from 1, as printAt takes them, so each is passed less one here.
    platform_.video.scrollUp(1, static_cast<uint8_t>(kBackground << 4 | kMessageColour),
                             kMessagesTop - 1, kLeft - 1, kBottom - 1, kRight - 1);
    if (state_.charset == Charset::Upper) {
        for (char& c : message) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // Blanks are added before the cut, so a short message is filled out and a long one cannot run
    // past kMessageWidth.
    message = (message + Text(40, ' ')).substr(0, kMessageWidth);
    directVideo_.printAt(kBottom, 6, directVideo_.fgEscape(kMessageColour) + message);
    // Only these three codes count as errors on the display. The engines decide when to give up
    // from run counters of their own, not from errorCount.
    if (code == kDuplicateBlock || code == kNakForBlock || code == kRemoteNotResponding) {
        ++transfer_.errorCount;
        directVideo_.printAt(
            14, 29, directVideo_.fgEscape(kValueColour) + signedDecimal(transfer_.errorCount));
    }
}

void TransferWindow::reportStatus(int16_t code) {
    showStatusMessage(code);
    if (code < 0) endTransfer(code);
}

void TransferWindow::endTransfer(int16_t code) {
    Dos& dos = platform_.dos;
    int32_t length = 0;
    // The length is asked for before the close because it needs the open handle; the delete of an
    // empty download waits until after it.
    trapped(dos, [&] {
        length = dos.length(transfer_.file);
        dos.close(transfer_.file);
    });
    transfer_.file = 0;
    const bool download = isDownload(transfer_.transferMode);
    if (length == 0 && download) {
        trapped(dos, [&] { dos.remove(transfer_.path()); });
    }
    const bool completed = code == kCompleted || code == kCompletedUnconfirmed;
    // The host gets a path only for a download that broke off with data in the file, such as an
    // abort after three blocks. An upload, a completed file or an empty one gives an empty text.
    const Text partial = download && !completed && length > 0 ? transfer_.path() : Text();
    // Of the ending codes only kCompleted (-1) passes. kCompletedUnconfirmed (-5) counts as
    // completed for the host but still goes through the tones and CANs below.
    if (code >= -4) {  // the confirmed ends: a short pause, no signals
        platform_.marks.transferEnded(completed, partial);
        clock_.delayFor(250, true);
        return;
    }
    // One clock tick is 1/18.2 s.
    platform_.speaker.sound(300, 0.1);
    platform_.speaker.sound(450, 0.2);
    platform_.speaker.sound(600, 0.5);
    // CANs sent in the middle of a block would be read as its data, so the line must fall silent
    // first.
    waitForQuietLine();
    for (int i = 0; i < 4; ++i) {
        uart_.comSend(Text(1, static_cast<char>(kCan)));
        clock_.delayFor(25, false);
    }
    platform_.marks.transferEnded(completed, partial);
    clock_.delayFor(120, true);
}

// Returns once the line has been idle for 50 centiseconds, or after 500 in any case, so a remote
// that keeps talking cannot hold up the end. Bytes still in the transmit ring count as traffic.
void TransferWindow::waitForQuietLine() {
    Centiseconds lastByte = clock_.now();
    Centiseconds start = lastByte;
    for (;;) {
        // During an upload the receiver may still be sending; what it sends
        // is read and thrown away.
        if (transfer_.transferMode == kUpload && !display_.readReceived().empty()) {
            lastByte = clock_.now();
        }
        if (uart_.comTransmitCount() != 0) lastByte = clock_.now();
        if (!clock_.within(start, 500) || !clock_.within(lastByte, 50)) return;
        clock_.endPass();
    }
}

}  // namespace kestrel
