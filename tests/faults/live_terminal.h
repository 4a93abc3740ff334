#pragma once
// The program on an emulated PC on the real clock with a real line behind
// COM1 (a telnet connection, a program, a host serial device), for the
// fault tests: keys typed as a user types them, terminal loop passes with a
// bound in real time, and a download typed at the prompt whose window is
// read once the transfer ends.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/line/serial_line.h"
#include "platform/pc/frontend.h"
#include "platform/pc/machine.h"
#include "program/program.h"

namespace kestrel::test {

class LiveTerminal {
  public:
    // The line is made from its --com1 word; `error` holds what the
    // factory said. Speed 38400 bit/s, 8N1.
    explicit LiveTerminal(const std::string& lineWord);
    explicit LiveTerminal(std::unique_ptr<SerialLine> line);
    ~LiveTerminal();
    LiveTerminal(const LiveTerminal&) = delete;
    LiveTerminal& operator=(const LiveTerminal&) = delete;

    Program& program() { return *program_; }
    Machine& machine() { return *machine_; }
    SerialLine* line() { return machine_->line(1); }
    const std::string& lineError() const { return lineError_; }
    std::string diagnostics() const { return err_.str(); }

    void type(const std::string& keys);
    // Keys typed that the program has not taken yet.
    std::size_t keysWaiting() const;
    // Terminal loop passes until `done` answers true or `limit_ms` of real
    // time passed; false on the time limit or when the loop ended.
    bool runUntil(const std::function<bool()>& done, int limit_ms);
    // Loop passes for `duration_ms`; false when the loop ended.
    bool runFor(int duration_ms);

    // The rows of the terminal screen as text in the active set.
    std::string screen(int firstRow = 1, int lastRow = 25);

    // PgDn and `path` typed at the prompt, as the dispatcher runs it; the
    // window is read when the engine returns, then the screen is restored.
    struct Download {
        std::string messages;     // rows 15-18 of the window, trimmed
        std::string lastMessage;  // row 18
        std::string prompt;       // row 12, as the prompt or an error box left it
    };
    Download download(const std::string& path);

  private:
    class Keys;
    MachineConfig config();
    void build(std::unique_ptr<SerialLine> line);

    std::vector<std::pair<std::string, std::string>> environment_;
    std::ostringstream out_;
    std::ostringstream err_;
    std::string lineError_;
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<Keys> keys_;
    std::unique_ptr<Program> program_;
};

// Waits up to `limit_ms` for `done`, polling every few milliseconds.
bool eventually(const std::function<bool()>& done, int limit_ms);

}  // namespace kestrel::test
