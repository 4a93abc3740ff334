#pragma once
// Runs the kestrel binary as a user would, for whole-program tests: its
// arguments, changes to its environment, a working directory, and what it
// printed on standard output and standard error with its exit status.

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kestrel::test {

struct RunResult {
    int status = -1;  // exit status; -1 when it did not exit by itself
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string binary = KESTREL_TEST_BINARY;  // the program to run
    std::vector<std::string> args;
    // Variables to set ("" as value sets it empty); `unset` removes them.
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset{"DISPLAY", "WAYLAND_DISPLAY", "KESTREL"};
    std::string workingDirectory;  // empty: a fresh empty directory
    int timeout_s = 30;            // killed after this; status then -1
    // Sent to the process once this many milliseconds have passed (0: none)
    // and `signalWhen`, when given, answers true (it is asked as the
    // program runs).
    int signalAfter_ms = 0;
    int signal = 0;
    std::function<bool()> signalWhen;
    // The largest file the process may write (RLIMIT_FSIZE, as ulimit -f
    // sets it); -1: no limit set.
    long long fileSizeLimit_bytes = -1;
};

RunResult runKestrelBinary(const RunOptions& options);

// The binary started and not waited for, so that several copies run at
// once; `wait` gathers what it printed and its status as runKestrelBinary
// does (the time-out and the signal count from the start).
class RunningKestrel {
  public:
    explicit RunningKestrel(RunOptions options);
    ~RunningKestrel();
    RunningKestrel(const RunningKestrel&) = delete;
    RunningKestrel& operator=(const RunningKestrel&) = delete;

    RunResult wait();

  private:
    RunOptions options_;
    std::string dir_;
    int pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::chrono::steady_clock::time_point start_;
};

// A new empty directory that lasts until the test program ends.
std::string makeTempDirectory();

// Writes `text` to `path`.
void writeFile(const std::string& path, const std::string& text);

}  // namespace kestrel::test
