/*
 * Puts a terminal and an XMODEM remote together and drives whole transfers through them. The
 * constructor attaches the line and the tone counter before the program starts up; each transfer
 * then queues its file name as keys, calls the program's transfer code directly, and leaves its
 * outcome on the screen for endMessage() to read.
 */
#include "support/xmodem_peer_rig.h"

#include <cctype>

#include "support/screen_text.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel::test {

namespace {
TestMachine::Options lineOptions() {
    TestMachine::Options options;
    // Leaves COM1 empty for the constructor's PeerLine, so tm().line() has no ScriptedLine to
    // return.
    options.scriptedCom1 = false;
    options.commandTail = "B38400";
    return options;
}
}  // namespace

XmodemPeerRig::XmodemPeerRig(std::unique_ptr<XmodemPeer> peer) : tm_(lineOptions()) {
    auto line = std::make_unique<PeerLine>(tm_.clock(), std::move(peer));
    // The machine takes ownership next; this pointer stays for line().
    line_ = line.get();
    tm_.machine().attachLine(1, std::move(line));
    tm_.machine().speaker().setAudioSink(&tones_);
    program_ = std::make_unique<Program>(tm_.platform());
    program_->startUp();
}

XmodemPeerRig::~XmodemPeerRig() {
    // tones_ is declared after tm_ and so destroyed before it; the machine must not keep a pointer
    // to it.
    tm_.machine().speaker().setAudioSink(nullptr);
}

void XmodemPeerRig::enter(const std::string& path, xmodem::TransferMode mode) {
    // As the PgUp / PgDn command does it.
    program_->screen().drawCursor(CursorDraw::Hide);
    program_->screen().saveScreen(true);
    // Typed ahead, since the transfer call returns only at its end.
    tm_.type(path + "\r");
    program_->xmodem().setTransferMode(mode);
}

void XmodemPeerRig::download(const std::string& path) {
    enter(path, xmodem::kDownloadCrc);
    program_->xmodem().download();
}

void XmodemPeerRig::upload(const std::string& path) {
    enter(path, xmodem::kUpload);
    program_->xmodem().upload();
}

std::string XmodemPeerRig::endMessage() {
    const uint8_t* memory = tm_.machine().adapter().text.data();
    std::string row = screenText(memory, program_->state().charset, 18, 18);
    while (!row.empty() && (row.back() == '\n' || row.back() == ' ')) row.pop_back();
    const std::size_t first = row.find_first_not_of(' ');
    // A blank row gives npos, which substr would throw on.
    row = first == std::string::npos ? std::string() : row.substr(first);
    for (char& c : row) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return row;
}

}  // namespace kestrel::test
