#pragma once
// The `exec:COMMAND` line: a program whose standard input and output are the
// line, such as a file-transfer program on the far side of a null modem.
//
// COMMAND runs as `/bin/sh -c COMMAND` in a process group of its own, with
// pipes for its standard input and output (standard error stays the
// program's own) and the signals it should see at their defaults. Both pipe
// ends on this side are non-blocking: what the UART sends is queued and
// passed on as the pipe takes it, and what the program writes is handed to
// the UART as its receiver asks.
//
// The program's output is read into a buffer of kReceiveChunk bytes when
// that buffer is empty, and the pipe is watched only then: the UART takes a
// byte a character time, so while a burst waits the pipe would be ready on
// every idle wait and the machine could never sleep. While the buffer holds
// bytes the UART's own receive timeline says when the next one is wanted;
// the one that empties it lets the pipe be read (and watched) again, so
// output the program writes after a pause wakes the machine as before. A
// program that writes faster than the line carries is held back by the
// pipe's own capacity, and no memory grows here.
//
// Carrier, CTS and DSR are on while the
// program runs; its exit is noticed and reaped at the next service, what it
// wrote before exiting can still be read, and the carrier drops behind the
// last of that: when the UART comes back for more after the exit and finds
// nothing. Bytes sent after its input was closed are dropped, and so are
// bytes beyond kMaxQueuedOutput waiting for a program that stopped reading;
// a closed pipe never raises SIGPIPE here.
//
// Closing the line (the destructor) closes both pipes, ends the process
// group with SIGTERM, SIGKILL after kTermGrace_ms, and reaps the child.

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/unique_fd.h"
#include "platform/line/serial_line.h"

namespace kestrel {

class ExecLine final : public SerialLine {
  public:
    static constexpr int kTermGrace_ms = 200;

    // Starts COMMAND; null and one line in `err` when it cannot be started.
    static std::unique_ptr<ExecLine> start(const std::string& command, std::string& err);
    ~ExecLine() override;
    ExecLine(const ExecLine&) = delete;
    ExecLine& operator=(const ExecLine&) = delete;

    std::size_t read(uint8_t* buffer, std::size_t max) override;
    void write(const uint8_t* data, std::size_t count) override;
    ModemStatus status() override;
    bool supportsFullSpeed() const override { return true; }
    // At full speed the UART waits while half the queue's bound waits for
    // the pipe, so that nothing sent is dropped.
    bool readyToSend() override { return output_.size() < kMaxQueuedOutput / 2; }
    void service() override;
    void addPollFds(std::vector<pollfd>& fds) override;

    pid_t pid() const { return pid_; }
    bool running() const { return running_; }
    // The program's exit status once it has been reaped (128 + signal for a
    // program ended by a signal).
    std::optional<int> exitStatus() const { return exitStatus_; }
    // Bytes sent that the pipe has not taken yet.
    std::size_t queuedOutput() const { return output_.size(); }
    // Bytes of the program's output read from the pipe and not yet taken.
    std::size_t buffered() const { return rxEnd_ - rxBegin_; }

    static constexpr std::size_t kReceiveChunk = 4096;
    // Bytes sent that wait for the pipe at most; the rest is dropped.
    static constexpr std::size_t kMaxQueuedOutput = 256 * 1024;

  private:
    ExecLine(pid_t pid, UniqueFd toChild, UniqueFd fromChild);
    // Reads from the pipe into the buffer when it is empty.
    void fillReceive();
    void flushOutput();
    void reap(bool wait);
    void closeInput();

    pid_t pid_;
    UniqueFd toChild_;
    UniqueFd fromChild_;
    bool running_ = true;
    bool carrier_ = true;
    std::optional<int> exitStatus_;
    std::deque<uint8_t> output_;
    std::array<uint8_t, kReceiveChunk> rx_{};
    std::size_t rxBegin_ = 0;
    std::size_t rxEnd_ = 0;
};

std::unique_ptr<SerialLine> makeExecLine(const std::string& command, std::string& err);

}  // namespace kestrel
