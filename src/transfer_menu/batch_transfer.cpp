/*
 * Runs the protocol menu and hands the chosen files to the matching engine. A menu upload collects
 * its paths through the XMODEM file prompt, borrowing that transfer's mode and file name, and then
 * goes through upload(), which tests the carrier before an engine starts. The YMODEM download
 * makes the same test itself. The YMODEM and ZMODEM engines share one batch window, so one
 * transfer runs at a time.
 */
#include "transfer_menu/batch_transfer.h"

#include <string>

#include "core/trapped.h"
#include "display/c64_colours.h"
#include "platform/pc_keys.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel {

namespace {

constexpr int kTop = 7;
constexpr int kBottom = 17;
constexpr int kLeft = 8;
constexpr int kRight = 33;
constexpr uint8_t kBackground = c64::kBlue;
constexpr uint8_t kTitleColour = c64::kCyan;
constexpr uint8_t kTextColour = c64::kLightGrey;
constexpr uint8_t kKeyColour = c64::kWhite;
constexpr std::size_t kMostFiles = 32;

struct Choice {
    char key;
    const char* text;
};
// The keys must agree with the range askProtocol accepts and with the cases in chooseTransfer: a
// new row alone would be drawn but its key ignored. The five rows fill screen rows 10 to 14, above
// the Esc line on row 16.
constexpr Choice kChoices[] = {
    {'1', "xmodem upload"}, {'2', "xmodem-1k upload"},      {'3', "ymodem batch upload"},
    {'4', "zmodem upload"}, {'5', "ymodem batch download"},
};

}  // namespace

// Members are built in the order the class declares them, so window_ has to stay declared before
// the four engines that are given it.
BatchTransfer::BatchTransfer(Platform& platform, Clock& clock, DirectVideo& directVideo,
                             Screen& screen, UartDriver& uart, PetsciiDisplay& display,
                             XmodemTransfer& xmodem)
    : platform_(platform),
      clock_(clock),
      directVideo_(directVideo),
      screen_(screen),
      uart_(uart),
      xmodem_(xmodem),
      window_(platform, clock, directVideo, screen, uart, display),
      zmodemReceiver_(platform, clock, uart, display, window_),
      zmodemSender_(platform, clock, uart, display, window_),
      ymodemReceiver_(platform, clock, uart, window_),
      ymodemSender_(platform, clock, uart, display, window_) {}

// The pointer is kept, so the folders must outlive this object. Only the receivers need it: the
// senders get paths that askFileList has already joined to the upload folder.
void BatchTransfer::setFolders(const TransferFolders* folders) {
    folders_ = folders;
    zmodemReceiver_.setFolders(folders);
    ymodemReceiver_.setFolders(folders);
}

void BatchTransfer::zmodemAutoDownload() {
    screen_.drawCursor(CursorDraw::Hide);
    // The terminal picture has to be saved before the receiver runs, since the batch window is
    // drawn over it.
    screen_.saveScreen(true);
    zmodemReceiver_.receiveBatch();
    screen_.restoreScreen(true);
}

char BatchTransfer::askProtocol() {
    DirectVideo& dv = directVideo_;
    screen_.clearWindow(kTop, kLeft, kBottom, kRight, kTextColour, kBackground);
    dv.printAt(1, 1, dv.fgEscape(kTextColour) + dv.bgEscape(kBackground));
    dv.printAt(kTop + 1, kLeft + 4,
               dv.fgEscape(kTitleColour) + screen_.displayCase("transfer protocol"));
    int row = kTop + 3;
    for (const Choice& choice : kChoices) {
        dv.printAt(row, kLeft + 2,
                   dv.fgEscape(kKeyColour) + Text(1, choice.key) + " " + dv.fgEscape(kTextColour) +
                       screen_.displayCase(choice.text));
        ++row;
    }
    dv.printAt(kBottom - 1, kLeft + 2,
               dv.fgEscape(kTitleColour) + screen_.displayCase("esc to leave"));
    for (;;) {
        const Text key = clock_.waitKey();
        // Keys reported as longer texts are ignored, and so is a character outside the menu; the
        // loop ends only with Esc or a valid digit.
        if (key.size() != 1) continue;
        if (key[0] == keychar::kEsc) return 0;
        if (key[0] >= '1' && key[0] <= '5') return key[0];
    }
}

std::vector<Text> BatchTransfer::askFileList(std::size_t most) {
    std::vector<Text> names;
    FileSelection& selection = xmodem_.fileSelection();
    // askFileName picks its prompt and folder by the transfer mode, so the mode must be upload
    // before the first question.
    xmodem_.setTransferMode(xmodem::kUpload);
    Dos& dos = platform_.dos;
    while (names.size() < most) {
        if (most > 1) {
            // Rows 9 and 10 lie just above the prompt box (rows 11 to 13), so the note stays
            // visible when the prompt clears its own box.
            screen_.clearWindow(9, 1, 10, 40, kTextColour, kBackground);
            const Text note = names.empty()
                                  ? Text("a name, then enter")
                                  : std::to_string(names.size()) + " chosen, enter alone starts";
            directVideo_.printAt(10, 2,
                                 directVideo_.fgEscape(kTextColour) +
                                     directVideo_.bgEscape(kBackground) +
                                     screen_.displayCase(note));
        }
        selection.askFileName();
        const Text typed = xmodem_.transfer().fileName;
        // Enter alone and Esc both arrive as an empty name; either ends the list, and the names
        // taken so far are returned.
        if (typed.empty()) break;
        const Text name = folders_ != nullptr ? folders_->uploadPath(typed) : typed;
        FileHandle probe = 0;
        // A trial open reports an unreadable file while the user can still type another name. A
        // rejected name is not counted towards `most`, and the handle is closed at once because
        // only paths are returned.
        if (!trapped(dos, [&] { probe = dos.open(name, FileMode::ReadBinary); }) || probe == 0) {
            selection.showFileError(2);
            continue;
        }
        dos.close(probe);
        names.push_back(name);
    }
    // The XMODEM state was only borrowed: name and mode go back to idle so that nothing of this
    // list remains in it.
    xmodem_.transfer().fileName.clear();
    xmodem_.setTransferMode(xmodem::kNoTransfer);
    return names;
}

bool BatchTransfer::carrierPresent() {
    if (uart_.comCarrier() != 0) return true;
    // No engine has drawn the window yet at this point, so it is drawn here to give the message a
    // place.
    window_.draw("transfer");
    window_.finish(false, "** Carrier lost **", {});
    return false;
}

void BatchTransfer::chooseTransfer() {
    const char choice = askProtocol();
    // Takes the menu off the screen before a prompt or window appears, using the picture the
    // caller saved.
    screen_.restoreScreen(false);
    switch (choice) {
        case '1':
            xmodem_.setTransferMode(xmodem::kUpload);
            xmodem_.upload();
            return;
        case '2': {
            const std::vector<Text> names = askFileList(1);
            if (!names.empty()) upload(UploadProtocol::Xmodem1k, names);
            return;
        }
        case '3':
        case '4': {
            const std::vector<Text> names = askFileList(kMostFiles);
            if (names.empty()) return;
            upload(choice == '3' ? UploadProtocol::Ymodem : UploadProtocol::Zmodem, names);
            return;
        }
        case '5':
            // This path does not pass through upload(), so it needs its own carrier test.
            if (!carrierPresent()) return;
            uart_.comFlushReceive();
            ymodemReceiver_.receiveBatch();
            return;
        default:
            return;
    }
}

// `names` must not be empty: the XMODEM-1K case takes the first entry unchecked and ignores the
// others.
void BatchTransfer::upload(UploadProtocol protocol, const std::vector<Text>& names) {
    if (!carrierPresent()) return;
    switch (protocol) {
        case UploadProtocol::Xmodem1k:
            // Drops bytes received before the start, which the sender could otherwise take for the
            // other side's answer.
            uart_.comFlushReceive();
            ymodemSender_.sendXmodem1k(names.front());
            break;
        case UploadProtocol::Ymodem:
            uart_.comFlushReceive();
            ymodemSender_.sendBatch(names);
            break;
        case UploadProtocol::Zmodem:
            // Nothing is flushed for ZMODEM, so bytes already received are still waiting when the
            // sender starts.
            zmodemSender_.sendBatch(names);
            break;
    }
}

}  // namespace kestrel
