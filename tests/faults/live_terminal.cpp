/*
 * Drives the whole program against a real line in real time. The constructors build the machine
 * first, then hand over to build(), which attaches the line and the key feeder before the program
 * starts. Typed keys wait in the feeder until pump() moves them on, so they advance only while the
 * program is being run by runUntil(), runFor() or download().
 */
#include "live_terminal.h"

#include <unistd.h>

#include <optional>
#include <thread>

#include "platform/line/line_factory.h"
#include "platform/pc/keyboard_queue.h"
#include "support/screen_text.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel::test {

// Moves typed keys into the BIOS buffer as the program takes them, and ends
// the pause after a transfer with a key as soon as the transfer file closes.
class LiveTerminal::Keys : public Frontend {
  public:
    explicit Keys(LiveTerminal& owner) : owner_(owner) {}
    void type(const std::string& keys) {
        for (const char c : keys) waiting_.push_back(Text(1, c));
    }
    std::size_t waiting() const { return waiting_.size(); }
    void pump(Machine& machine) override {
        KeyboardQueue& keyboard = machine.keyboard();
        // Keys that find the buffer full stay queued in order for a later pump, so a long path is
        // not cut short.
        while (!waiting_.empty() && !keyboard.full()) {
            keyboard.push(waiting_.front());
            waiting_.pop_front();
        }
        // The feeder is attached before the program exists, so a pump during construction must
        // stop here.
        if (!owner_.program_) return;
        const bool open = owner_.program_->xmodem().transfer().file != 0;
        // Only the change from open to closed sends the key; a transfer that never opens a file
        // gets none.
        if (wasOpen_ && !open) keyboard.push(" ");
        wasOpen_ = open;
    }

  private:
    LiveTerminal& owner_;
    std::deque<Text> waiting_;
    bool wasOpen_ = false;
};

MachineConfig LiveTerminal::config() {
    MachineConfig config;
    // The machine is given a pointer, so environment_ is declared before machine_ and outlives it.
    config.environment = &environment_;
    config.commandTail = "B38400";
    config.dataDirectories = {KESTREL_TEST_BUILD_DIR};
    return config;
}

LiveTerminal::LiveTerminal(const std::string& lineWord) {
    machine_ = std::make_unique<Machine>(config(), out_, err_);
    std::string error;
    const std::optional<LineAddress> address = parseLineAddress(lineWord, error);
    if (!address) {
        lineError_ = error;
        // A bad address still gets a running program, just without a line.
        build(nullptr);
        return;
    }
    std::ostringstream lineErrors;
    LineResult made = makeSerialLine(*address, machine_->clock(), lineErrors, LineOptions{});
    // Text the factory wrote while still making a line also counts as an error here.
    lineError_ = made.error.empty() ? lineErrors.str() : made.error;
    build(std::move(made.line));
}

LiveTerminal::LiveTerminal(std::unique_ptr<SerialLine> line) {
    machine_ = std::make_unique<Machine>(config(), out_, err_);
    build(std::move(line));
}

void LiveTerminal::build(std::unique_ptr<SerialLine> line) {
    if (line) machine_->attachLine(1, std::move(line));
    keys_ = std::make_unique<Keys>(*this);
    machine_->setFrontend(keys_.get());
    program_ = std::make_unique<Program>(machine_->platform());
    program_->startUp();
}

LiveTerminal::~LiveTerminal() {
    // Members die in reverse order, keys_ before machine_, so the machine must let go of the
    // feeder first.
    machine_->setFrontend(nullptr);
    program_.reset();
}

void LiveTerminal::type(const std::string& keys) {
    keys_->type(keys);
}

std::size_t LiveTerminal::keysWaiting() const {
    return keys_->waiting() + machine_->keyboard().size();
}

bool LiveTerminal::runUntil(const std::function<bool()>& done, int limit_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    // The condition is tested before the clock, so one met during a late pass still succeeds. A
    // single long pass can overrun the limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        if (!program_->loopPass()) return false;
    }
    return true;
}

bool LiveTerminal::runFor(int duration_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(duration_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (!program_->loopPass()) return false;
    }
    return true;
}

std::string LiveTerminal::screen(int firstRow, int lastRow) {
    std::string text =
        screenText(machine_->adapter().text.data(), program_->state().charset, firstRow, lastRow);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

namespace {

std::string trimmed(std::string text) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find_first_not_of(' ');
        const std::size_t last = line.find_last_not_of(' ');
        // Leading blank rows vanish but inner ones stay: "", " ab ", "", "cd" gives "ab\n\ncd".
        if (!out.empty()) out += '\n';
        if (first != std::string::npos) out += line.substr(first, last - first + 1);
    }
    return out;
}

}  // namespace

LiveTerminal::Download LiveTerminal::download(const std::string& path) {
    Program& p = *program_;
    p.screen().drawCursor(CursorDraw::Hide);
    p.screen().saveScreen(true);
    // Queued beforehand because download() returns only when the engine is done.
    type(path + "\r");
    p.xmodem().setTransferMode(xmodem::kDownloadCrc);
    p.xmodem().download();
    Download result;
    // Must be read before restoreScreen() puts the old picture back over the window.
    result.messages = trimmed(screen(15, 18));
    result.lastMessage = trimmed(screen(18, 18));
    result.prompt = trimmed(screen(12, 12));
    p.screen().restoreScreen(true);
    return result;
}

bool eventually(const std::function<bool()>& done, int limit_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        // No loop passes run here, so `done` must depend on something outside the program, such as
        // another process.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace kestrel::test
