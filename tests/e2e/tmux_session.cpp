/*
 * Runs a program in a detached tmux pane and lets a test type into it and read its screen. Each
 * session has a tmux server of its own, and its methods build tmux arguments that go through
 * tmux() to runCommand() and the shell. The waiting methods capture the pane again and again until
 * a condition holds. Errors from tmux are discarded, so a failed command shows up as empty text or
 * a wait that runs out.
 */
#include "tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/scratch_dir.h"

namespace kestrel::test {

namespace {
constexpr int kPoll_ms = 50;
int sessionCount = 0;
}  // namespace

std::string runCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added and a new one opened: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string makeTestDirectory() {
    return keptScratchDirectory();
}

// The process id and the counter keep test processes running side by side, and several sessions in
// one process, on separate servers.
TmuxSession::TmuxSession(const std::string& command, const std::string& directory, int cols,
                         int rows)
    : socket_("kestrel-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++sessionCount)) {
    // The semicolons let the status print even when the command fails. The sleep keeps the pane
    // alive so that its last screen can still be read.
    const std::string script =
        "cd " + shellQuote(directory) + " && " + command + "; echo STATUS=$?; sleep 600";
    tmux("new-session -d -s k -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
         shellQuote(script));
}

TmuxSession::~TmuxSession() {
    tmux("kill-server");
}

std::string TmuxSession::tmux(const std::string& arguments) {
    // The empty configuration file keeps the user's own tmux settings out of the tests.
    return runCommand("tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>/dev/null");
}

std::string TmuxSession::capture(bool colours) {
    return tmux(std::string("capture-pane -p") + (colours ? " -e" : "") + " -t k");
}

std::string TmuxSession::query(const std::string& format) {
    std::string value = tmux("display -p -t k " + shellQuote(format));
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        tmux("send-keys -t k " + shellQuote(key));
        // Separate keys must not run together into one escape sequence.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void TmuxSession::paste(const std::string& text) {
    tmux("set-buffer -b pasted " + shellQuote(text));
    tmux("paste-buffer -p -d -b pasted -t k");
}

void TmuxSession::resize(int cols, int rows) {
    tmux("resize-window -t k -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

bool TmuxSession::waitFor(const std::function<bool(const std::string&)>& done, int timeout_ms) {
    // Only the sleeps are counted, not the time captures take. A timeout of 0 still checks once.
    for (int waited = 0; waited <= timeout_ms; waited += kPoll_ms) {
        if (done(capture())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPoll_ms));
    }
    return false;
}

bool TmuxSession::waitForText(const std::string& text, int timeout_ms) {
    return waitFor(
        [&](const std::string& screen) { return screen.find(text) != std::string::npos; },
        timeout_ms);
}

}  // namespace kestrel::test
