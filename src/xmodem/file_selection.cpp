/*
 * Asks for a file name and gets the transfer ready to run. prepareTransfer stores the typed name
 * and its path in the shared TransferState, opens or creates the file, and then draws the window
 * and tests the carrier. The transfer mode must be set beforehand, because it decides the prompt,
 * the folder and the way the file is opened. The batch uploads use only the prompt and the error
 * box and open their files elsewhere.
 */
#include "xmodem/file_selection.h"

#include "core/trapped.h"
#include "display/c64_colours.h"
#include "platform/pc_keys.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel {

using namespace xmodem;

namespace {

constexpr int kPromptRow = 12;
constexpr int kFieldColumn = 17;  // prompt length + 3
constexpr int kLastColumn = 40;
// The name box, light grey on blue, and its errors in light red.
constexpr int kBoxText = c64::kLightGrey;
constexpr int kBoxBackground = c64::kBlue;
constexpr int kErrorText = c64::kLightRed;

}  // namespace

FileSelection::FileSelection(TransferState& transfer, Platform& platform, Clock& clock,
                             DirectVideo& directVideo, Screen& screen, UartDriver& uart,
                             TransferWindow& window)
    : transfer_(transfer),
      platform_(platform),
      clock_(clock),
      directVideo_(directVideo),
      screen_(screen),
      uart_(uart),
      window_(window) {}

bool FileSelection::prepareTransfer() {
    askFileName();
    if (transfer_.fileName.empty()) return false;
    const Text& name = transfer_.fileName;
    // path() prefers filePath whenever it is not empty, so one left from an earlier transfer would
    // win over the name just typed.
    transfer_.filePath.clear();
    if (folders_ != nullptr) {
        transfer_.filePath = isDownload(transfer_.transferMode) ? folders_->downloadPath(name)
                                                                : folders_->uploadPath(name);
    }
    // Bytes that came in while the user was typing are dropped before the protocol starts.
    uart_.comFlushReceive();
    const bool opened = isDownload(transfer_.transferMode) ? openDownloadFile() : openUploadFile();
    if (!opened) return false;
    // The window comes before the carrier test because a lost carrier is reported through it.
    window_.drawTransferWindow();
    if (uart_.comCarrier() == 0) {
        window_.reportStatus(kCarrierLost);
        return false;
    }
    return true;
}

bool FileSelection::openDownloadFile() {
    Dos& dos = platform_.dos;
    const Text& name = transfer_.path();
    FileHandle probe = 0;
    // Here a successful open is the failure case: the name is taken, and the download must not
    // replace that file.
    if (trapped(dos, [&] { probe = dos.open(name, FileMode::ReadBinary); })) {
        dos.close(probe);
        showFileError(1);
        return false;
    }
    // An exclusive create: a file that appeared since the test above is
    // never overwritten.
    FileHandle file = 0;
    if (!trapped(dos, [&] { file = dos.open(name, FileMode::CreateNew); }) || file == 0) {
        // An existing file that cannot be read passes the first test and fails only at the create;
        // asking again whether it exists gives the right message. If it does not exist, the name
        // or folder is reported as bad.
        showFileError(dos.exists(name) ? 1 : 2);
        return false;
    }
    transfer_.file = file;
    return true;
}

bool FileSelection::openUploadFile() {
    Dos& dos = platform_.dos;
    const Text& name = transfer_.path();
    FileHandle probe = 0;
    if (!trapped(dos, [&] { probe = dos.open(name, FileMode::ReadBinary); })) {
        showFileError(2);
        return false;
    }
    dos.close(probe);
    FileHandle file = 0;
    if (!trapped(dos, [&] { file = dos.open(name, FileMode::ReadBinary); }) || file == 0) {
        return false;
    }
    // Set only after a successful open, so a failed attempt never stores a handle in the shared
    // state.
    transfer_.file = file;
    return true;
}

// Every mode but upload gets the download prompt and folder. Only fileName is set; joining it to
// the folder is left to the caller.
void FileSelection::askFileName() {
    const bool upload = transfer_.transferMode == kUpload;
    const Text noFolder;
    const Text& folder = folders_ == nullptr ? noFolder
                         : upload            ? folders_->uploadFolder()
                                             : folders_->downloadFolder();
    // Both prompts are 14 characters long, the upload one padded with blanks, because the field
    // starts at a fixed column: 2 + 14 + 1 = 17.
    transfer_.fileName = askName(upload ? "  Upload File:" : "Download File:", folder);
}

Text FileSelection::askName(const Text& prompt, const Text& folder) {
    DirectVideo& dv = directVideo_;
    Console& console = platform_.console;
    screen_.clearWindow(11, 1, 13, kLastColumn, kBoxText, kBoxBackground);
    dv.printAt(kPromptRow, 2,
               dv.fgEscape(kBoxText) + dv.bgEscape(kBoxBackground) + screen_.displayCase(prompt));
    showFolder(folder);
    console.setCursorShape(0, 7);
    console.showCursor(true);
    console.locate(kPromptRow, kFieldColumn);

    // The name keeps the characters as typed: file names are case-sensitive
    // here. Only what is shown goes through displayCase.
    Text name;
    for (;;) {
        const Text key = clock_.waitKey();
        if (key.size() != 1) continue;
        char c = key[0];
        if (c == '\\') c = '/';
        if (c >= ' ' && c <= '~') {
            // At 63 characters further ones are ignored, but Backspace, Enter and Esc still work.
            if (static_cast<int>(name.size()) >= kMaxNameLength) continue;
            name += c;
            const int length = static_cast<int>(name.size());
            if (length <= kFieldWidth) {
                // `length` already counts the new character: the first lands in column 17, the
                // 23rd in column 39, with the cursor one column further on.
                dv.printAt(kPromptRow, kFieldColumn - 1 + length, screen_.displayCase(Text(1, c)));
                console.locate(kPromptRow, kFieldColumn + length);
            } else {
                // From the 24th character on, three dots and the last 20 characters fill the same
                // 23 columns, so the end being typed stays in view.
                dv.printAt(kPromptRow, kFieldColumn,
                           "..." + screen_.displayCase(name.substr(name.size() - 20)));
                console.locate(kPromptRow, kLastColumn);
            }
        } else if (c == keychar::kBackspace) {
            if (name.empty()) continue;
            name.pop_back();
            const int length = static_cast<int>(name.size());
            if (length < kFieldWidth) {
                // `length` is the count after the removal: going from 23 to 22 blanks column 39
                // and puts the cursor there.
                dv.printAt(kPromptRow, kFieldColumn + length, " ");
                console.locate(kPromptRow, kFieldColumn + length);
            } else {
                // At exactly 23 the whole name fits again and overwrites the dots. Above that the
                // dots stay, and only the 20 characters behind them are redrawn.
                if (length == kFieldWidth) {
                    dv.printAt(kPromptRow, kFieldColumn, screen_.displayCase(name));
                } else {
                    dv.printAt(kPromptRow, kFieldColumn + 3,
                               screen_.displayCase(name.substr(name.size() - 20)));
                }
                console.locate(kPromptRow, kLastColumn);
            }
        } else if (c == keychar::kReturn) {
            break;
        } else if (c == keychar::kEsc) {
            // What was typed is discarded, so callers see Esc as the same empty name that Enter
            // alone gives.
            name.clear();
            break;
        }
    }
    console.showCursor(false);
    return name;
}

void FileSelection::showFolder(const Text& folder) {
    if (folder.empty()) return;
    // The line below the prompt, in the box's colours; a long folder shows
    // its end.
    constexpr std::size_t kRoom = 30;
    // A folder of 40 characters shows as three dots and its last 27. With the 8 characters of the
    // label, the 30 shown end in column 39, inside the box.
    Text shown =
        folder.size() <= kRoom ? folder : "..." + folder.substr(folder.size() - (kRoom - 3));
    // Braces would start colour changes in the printed text.
    for (char& c : shown) {
        // `shown` is a copy, so the folder used for the path keeps its braces.
        if (c == '{' || c == '}') c = '?';
    }
    directVideo_.printAt(kPromptRow + 1, 2, screen_.displayCase("Folder: " + shown));
}

// Takes over the rows of the prompt box, so a caller that goes on asking must draw the prompt
// again, as askName does. Any code other than 1 shows the bad-name text.
void FileSelection::showFileError(int code) {
    DirectVideo& dv = directVideo_;
    screen_.clearWindow(11, 1, 13, kLastColumn, c64::kBlack, kBoxBackground);
    if (code == 1) {
        dv.printAt(kPromptRow, 8,
                   dv.fgEscape(kErrorText) + screen_.displayCase("Error: File already exists"));
    } else {
        dv.printAt(kPromptRow, 11,
                   dv.fgEscape(kErrorText) + screen_.displayCase("Error: Bad filename"));
    }
    // Holds the message on the screen for a while; askFileList, for one, redraws these rows as
    // soon as this returns.
    clock_.delayFor(250, true);
}

}  // namespace kestrel
