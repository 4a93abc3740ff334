/*
 * Runs one transfer between the program on an emulated machine and an external command acting as
 * the far end, on the real clock. A run starts the command, wraps its line in a recorder, attaches
 * that as port 1 and lets a scripted frontend do the typing while the upload or download call
 * blocks. The frontend also watches the transfer's state on each pump to time it and to end the
 * closing pause. Afterwards the screen, the peer's exit status and the UART's overrun count are
 * gathered into the result. The constructor moves the whole process into the scratch directory, so
 * an instance must exist before names are typed or commands started.
 */
#include "real_peer.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

#include "platform/pc/keyboard_queue.h"
#include "platform/pc/uart8250.h"
#include "support/peer_support.h"
#include "support/screen_text.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel::test {

// Types the name at the prompt, and ends the pauses after a transfer with
// a key as soon as the transfer file is closed.
class RealPeer::Keys : public Frontend {
  public:
    // Each character becomes its own queue entry, since the keyboard takes one key per push.
    Keys(Program& program, const std::string& typed) : program_(program) {
        for (const char c : typed) keys_.push_back(Text(1, c));
    }
    void pump(Machine& machine) override {
        KeyboardQueue& keyboard = machine.keyboard();
        // Keys that find the queue full stay here in order and go in on a later pump.
        while (!keys_.empty() && !keyboard.full()) {
            keyboard.push(keys_.front());
            keys_.pop_front();
        }
        const bool open = program_.xmodem().transfer().file != 0;
        // The latch keeps the time before the file is opened, when the handle is also 0, from
        // counting as the end of the transfer.
        if (open && !opened_) {
            opened_ = true;
        } else if (!open && opened_ && !pressed_) {
            pressed_ = true;
            keyboard.push(" ");
        }
        // The times are taken by the first pump that sees the change, so they are only as fine as
        // the pump interval.
        if (open && !started_ && program_.xmodem().transfer().transferStart != 0) {
            started_ = true;
            startedAt_ = std::chrono::steady_clock::now();
        }
        if (!open && opened_ && !ended_) {
            ended_ = true;
            endedAt_ = std::chrono::steady_clock::now();
        }
    }
    double seconds() const { return std::chrono::duration<double>(endedAt_ - startedAt_).count(); }

  private:
    Program& program_;
    std::deque<Text> keys_;
    bool opened_ = false;
    bool pressed_ = false;
    bool started_ = false;
    bool ended_ = false;
    std::chrono::steady_clock::time_point startedAt_{};
    std::chrono::steady_clock::time_point endedAt_{};
};

namespace {

// Passes everything through to the peer's line and keeps what went each way.
class RecordingLine : public SerialLine {
  public:
    // The texts are references into the caller's result, so bytes show up there as they pass.
    RecordingLine(std::unique_ptr<SerialLine> line, Text& toPeer, Text& fromPeer)
        : line_(std::move(line)), toPeer_(toPeer), fromPeer_(fromPeer) {}
    std::size_t read(uint8_t* buffer, std::size_t max) override {
        const std::size_t n = line_->read(buffer, max);
        // Only the n bytes really read are kept; an empty read adds nothing.
        fromPeer_.append(reinterpret_cast<const char*>(buffer), n);
        return n;
    }
    void write(const uint8_t* data, std::size_t count) override {
        toPeer_.append(reinterpret_cast<const char*>(data), count);
        line_->write(data, count);
    }
    void configure(const LineSettings& settings) override { line_->configure(settings); }
    void setControl(bool dtr, bool rts) override { line_->setControl(dtr, rts); }
    ModemStatus status() override { return line_->status(); }
    void service() override { line_->service(); }
    void addPollFds(std::vector<pollfd>& fds) override { line_->addPollFds(fds); }
    int64_t nextDeadline_us() override { return line_->nextDeadline_us(); }

  private:
    std::unique_ptr<SerialLine> line_;
    Text& toPeer_;
    Text& fromPeer_;
};

}  // namespace

std::string peerScript() {
    return std::string(KESTREL_TEST_SOURCE_DIR) + "/tests/xmodem/xmodem_peer.py";
}

RealPeer::RealPeer() {
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
}

// This body runs before the members are destroyed, so the process has left the directory by the
// time dir_ goes.
RealPeer::~RealPeer() {
    std::filesystem::current_path(previousDir_);
}

void RealPeer::writeFile(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string RealPeer::readFile(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

RealPeer::Result RealPeer::download(const std::string& command, const std::string& name,
                                    int32_t rate_bps) {
    return run(command, name, rate_bps, xmodem::kDownloadCrc);
}

RealPeer::Result RealPeer::upload(const std::string& command, const std::string& name,
                                  int32_t rate_bps) {
    return run(command, name, rate_bps, xmodem::kUpload);
}

RealPeer::Result RealPeer::run(const std::string& command, const std::string& name,
                               int32_t rate_bps, xmodem::TransferMode mode) {
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::pair<std::string, std::string>> environment;
    MachineConfig config;
    config.environment = &environment;
    config.dataDirectories = {KESTREL_TEST_BUILD_DIR};
    Machine machine(config, out, err);
    std::string error;
    // The line drops the moment the peer exits, as with --com1=exec:rx: a
    // receiver's last ACK arrives just before the carrier goes.
    auto line = ExecLine::start("(" + command + ") 2>/dev/null", error);
    if (!line) throw std::runtime_error(error);
    // Taken before the move below; the object stays where it is on the heap, so the reference
    // holds while the recorder owns it.
    ExecLine& peer = *line;
    Result result;
    machine.attachLine(
        1, std::make_unique<RecordingLine>(std::move(line), result.toPeer, result.fromPeer));
    Program program(machine.platform());
    // The carriage return enters the name at the prompt.
    Keys keys(program, name + "\r");
    machine.setFrontend(&keys);
    program.startUp();

    setLineRate(program, rate_bps);

    program.screen().drawCursor(CursorDraw::Hide);
    program.screen().saveScreen(true);
    program.xmodem().setTransferMode(mode);
    // A mode above zero sends, any other receives.
    if (mode > 0) {
        program.xmodem().upload();
    } else {
        program.xmodem().download();
    }

    result.window = screenText(machine.adapter().text.data(), program.state().charset, 8, 18);
    Text last = screenText(machine.adapter().text.data(), program.state().charset, 18, 18);
    while (!last.empty() && (last.back() == '\n' || last.back() == ' ')) last.pop_back();
    // Drops the first five characters once trailing blanks are gone: "abcdefgh" gives "fgh", while
    // a text of five or fewer is kept whole.
    result.lastMessage = last.size() > 5 ? last.substr(5) : last;
    // The peer ends on its own after a complete transfer; a failed one may
    // need its own time-out, which the line's close cuts short.
    for (int i = 0; i < 300 && peer.running(); ++i) {
        // Up to 300 rounds of 10 ms, about three seconds; servicing keeps the line moving now that
        // the program's own loop has returned.
        machine.serviceNow();
        usleep(10'000);
    }
    // A peer with no exit status yet counts as not ok, like one that exited with an error.
    result.peerOk = peer.exitStatus().has_value() && *peer.exitStatus() == 0;
    result.overruns = machine.uart(1)->overruns();
    result.seconds = keys.seconds();
    // keys is destroyed before machine, so the machine must let go of it first.
    machine.setFrontend(nullptr);
    program.port().close();
    return result;
}

}  // namespace kestrel::test
