/*
 * Runs a shell command as the far end of an emulated PC's serial line and reports how a batch
 * transfer with it went. run() starts the command, wraps its line in a PeerLink that records and
 * may spoil the traffic, attaches that to a Machine and drives the program's loop until the batch
 * window reports an end or time runs out. A Frontend installed in the machine answers the window
 * and takes the times. Link, window and frontend all feed one Result. The process works in the
 * scratch directory for as long as the BatchPeer lives.
 */
#include "support/batch_peer.h"

#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/line/device/exec_line.h"
#include "platform/pc/frontend.h"
#include "platform/pc/keyboard_queue.h"
#include "platform/pc/machine.h"
#include "support/peer_support.h"
#include "support/xmodem_peer_line.h"

namespace kestrel::test {

namespace {

using Clock = std::chrono::steady_clock;

// The peer's line with what passes each way recorded, optionally spoilt by
// a filter in each direction, and a carrier that may drop part-way.
class PeerLink : public SerialLine {
  public:
    PeerLink(std::unique_ptr<SerialLine> line, BatchPeer::Result& result,
             const BatchPeer::Line& settings)
        : line_(std::move(line)), result_(result), cut_(settings.carrierCut) {
        // At a rate of 0 both filters stay null and the bytes pass unchanged.
        if (settings.faultRate > 0) {
            toTerminal_ = std::make_unique<LineFilter>(settings.seed, settings.faultRate);
            // The second direction takes the next seed (7 gives 7 and 8), so the two filters are
            // not seeded alike.
            toPeer_ = std::make_unique<LineFilter>(settings.seed + 1, settings.faultRate);
        }
    }
    std::size_t read(uint8_t* buffer, std::size_t max) override {
        // The peer is read again only when the last chunk has been handed out: a filter may
        // duplicate bytes and yield more than max, and the surplus waits in pending_.
        if (!cutDone() && pending_.empty()) {
            uint8_t chunk[512];
            const std::size_t n = line_->read(chunk, std::min(max, sizeof chunk));
            Text bytes(reinterpret_cast<const char*>(chunk), n);
            // Keeps only the bytes before the cut. With a cut at 1000, 900 bytes already in and a
            // chunk of 300, the chunk shrinks to 100; the count still goes to 1200, which makes
            // cutDone() true.
            if (cut_ >= 0 && fromPeer_ + static_cast<int64_t>(n) > cut_) {
                bytes.resize(static_cast<std::size_t>(cut_ - fromPeer_));
            }
            fromPeer_ += static_cast<int64_t>(n);
            // Recorded after the cut but before the filter: what the peer sent, not what the
            // terminal got.
            result_.fromPeer += bytes;
            if (toTerminal_) bytes = toTerminal_->pass(bytes);
            pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        }
        std::size_t count = 0;
        while (count < max && !pending_.empty()) {
            buffer[count++] = static_cast<uint8_t>(pending_.front());
            pending_.pop_front();
        }
        return count;
    }
    void write(const uint8_t* data, std::size_t count) override {
        Text bytes(reinterpret_cast<const char*>(data), count);
        // Recorded before the filter, and even once the carrier is gone, so this is what the
        // terminal wrote rather than what the peer received.
        result_.toPeer += bytes;
        if (cutDone()) return;
        if (toPeer_) bytes = toPeer_->pass(bytes);
        line_->write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    void configure(const LineSettings& settings) override { line_->configure(settings); }
    void setControl(bool dtr, bool rts) override { line_->setControl(dtr, rts); }
    ModemStatus status() override {
        ModemStatus status = line_->status();
        // Carrier is reported lost only when the bytes from before the cut have been read out, so
        // the terminal still gets them first.
        if (cutDone() && pending_.empty()) status.dcd = false;
        return status;
    }
    void service() override { line_->service(); }
    void addPollFds(std::vector<pollfd>& fds) override { line_->addPollFds(fds); }
    int64_t nextDeadline_us() override { return line_->nextDeadline_us(); }
    int faults() const {
        return (toTerminal_ ? toTerminal_->faults() : 0) + (toPeer_ ? toPeer_->faults() : 0);
    }

  private:
    bool cutDone() const { return cut_ >= 0 && fromPeer_ >= cut_; }
    std::unique_ptr<SerialLine> line_;
    BatchPeer::Result& result_;
    int64_t cut_;
    int64_t fromPeer_ = 0;
    std::deque<char> pending_;
    std::unique_ptr<LineFilter> toTerminal_;
    std::unique_ptr<LineFilter> toPeer_;
};

}  // namespace

// Answers the window's questions with the test's keys, ends its closing
// pause at once, and times the transfer.
class BatchPeer::Frontend : public kestrel::Frontend {
  public:
    Frontend(Program& program, const std::vector<Text>& keys)
        : program_(program), keys_(keys.begin(), keys.end()) {}
    void pump(Machine& machine) override {
        BatchWindow& window = program_.batch().window();
        KeyboardQueue& keyboard = machine.keyboard();
        // At most one key goes in per pump and only while a question is open, so keys meant for
        // later questions stay queued here.
        if (window.asking() && !keys_.empty() && !keyboard.full()) {
            keyboard.push(keys_.front());
            keys_.pop_front();
        }
        if (window.file != 0 && !started_) {
            started_ = true;
            startedAt_ = Clock::now();
        }
        if (window.ending() && !keyboard.full()) {
            // The end is stamped once, though a space may be pushed on several pumps while the
            // pause lasts.
            if (!ended_) endedAt_ = Clock::now();
            ended_ = true;
            keyboard.push(" ");
        }
    }
    double seconds() const {
        // A transfer that never started or never reached its closing pause counts as 0 seconds.
        return started_ && ended_ ? std::chrono::duration<double>(endedAt_ - startedAt_).count()
                                  : 0.0;
    }

  private:
    Program& program_;
    std::deque<Text> keys_;
    bool started_ = false;
    bool ended_ = false;
    Clock::time_point startedAt_{};
    Clock::time_point endedAt_{};
};

BatchPeer::BatchPeer() {
    std::filesystem::create_directory(dir_.path() / "peer");
    // The working directory belongs to the whole process, so the old one is noted before the
    // change for the destructor to put back.
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
}

// The scratch directory goes after this, once the process has left it.
BatchPeer::~BatchPeer() {
    std::filesystem::current_path(previousDir_);
}

void BatchPeer::writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the file can be read as soon
    // as this returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string BatchPeer::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A missing or empty file gives an empty string, with no error raised.
    content << in.rdbuf();
    return content.str();
}

BatchPeer::Result BatchPeer::run(const std::string& command, const Line& settings,
                                 const std::function<void(Program&)>& start) {
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::pair<std::string, std::string>> environment;
    MachineConfig config;
    config.environment = &environment;
    config.dataDirectories = {KESTREL_TEST_BUILD_DIR};
    Machine machine(config, out, err);
    std::string error;
    // The line stays up a moment after the peer is done, as a BBS does.
    auto exec = ExecLine::start(
        "cd peer && (" + command + ") 2>/dev/null; status=$?; sleep 0.5; exit $status", error);
    if (!exec) throw std::runtime_error(error);
    // Stays valid through the moves below: only the pointer changes hands, to the link and then to
    // the machine, while the ExecLine itself stays put.
    ExecLine& peer = *exec;
    Result result;
    auto link = std::make_unique<PeerLink>(std::move(exec), result, settings);
    PeerLink& linkRef = *link;
    machine.attachLine(1, std::move(link));
    Program program(machine.platform());
    Frontend frontend(program, keys);
    machine.setFrontend(&frontend);
    program.startUp();

    setLineRate(program, settings.rate_bps);

    BatchWindow& window = program.batch().window();
    // A real-time limit, so a stuck transfer ends the loop after four minutes; the result is then
    // filled from whatever the window shows.
    const auto limit = Clock::now() + std::chrono::seconds(240);
    if (start) {
        program.screen().drawCursor(CursorDraw::Hide);
        program.screen().saveScreen(true);
        start(program);
        program.screen().restoreScreen(true);
    }
    while (window.finishes() == 0 && Clock::now() < limit) program.loopPass();
    for (const Text& message : window.messages()) result.messages += message + "\n";
    result.lastMessage = window.lastMessage();
    result.completed = result.lastMessage == "Transfer completed";
    // Waits up to 300 turns of 10 ms, about 3 seconds, for the shell to exit, which its own
    // half-second sleep delays. The machine is serviced on each turn so the line keeps working
    // meanwhile.
    for (int i = 0; i < 300 && peer.running(); ++i) {
        machine.serviceNow();
        usleep(10'000);
    }
    // A peer with no exit status yet counts as failed.
    result.peerOk = peer.exitStatus().has_value() && *peer.exitStatus() == 0;
    result.seconds = frontend.seconds();
    result.faults = linkRef.faults();
    // The frontend is declared after the machine and so destroyed before it; the machine must not
    // keep a pointer to it.
    machine.setFrontend(nullptr);
    program.port().close();
    return result;
}

}  // namespace kestrel::test
