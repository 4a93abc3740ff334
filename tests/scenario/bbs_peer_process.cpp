/*
 * Runs the Python BBS script as a child process and reads its standard output through a pipe. The
 * constructor waits for the script's port line, finish() collects the lines that follow, and both
 * go through readLine(), which keeps bytes beyond the current line in pending_ for the next call.
 */
#include "bbs_peer_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace kestrel::test {

namespace {

const char* const kPeerScript = KESTREL_TEST_SOURCE_DIR "/tests/scenario/bbs_peer.py";

}  // namespace

BbsPeer::BbsPeer(BbsLine line, const std::vector<std::string>& steps, const std::string& programLog,
                 int stepLimit_s) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    std::vector<std::string> args = {"/usr/bin/python3", kPeerScript};
    if (line == BbsLine::Telnet) args.emplace_back("--telnet");
    if (!programLog.empty()) args.push_back("--program-log=" + programLog);
    if (stepLimit_s > 0) args.push_back("--step-limit=" + std::to_string(stepLimit_s));
    args.insert(args.end(), steps.begin(), steps.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails; _exit ends the child without running the exit handlers
        // copied from the test process.
        _exit(127);
    }
    // With the parent's write end closed, read() reports end of file once the child is gone,
    // instead of waiting out the limit.
    close(pipeFds[1]);
    out_ = pipeFds[0];
    std::string first;
    if (pid_ > 0 && readLine(first, 10000) && first.rfind("PORT ", 0) == 0) {
        port_ = std::stoi(first.substr(5));
    }
}

BbsPeer::~BbsPeer() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

bool BbsPeer::readLine(std::string& line, int limit_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (true) {
        if (const auto at = pending_.find('\n'); at != std::string::npos) {
            line = pending_.substr(0, at);
            pending_.erase(0, at + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || out_ < 0) return false;
        pollfd fd{out_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline check above ends the
        // loop.
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0) return false;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

// The limit starts afresh for each line.
std::vector<std::string> BbsPeer::finish(int limit_s) {
    std::vector<std::string> lines;
    std::string line;
    while (readLine(line, limit_s * 1000)) lines.push_back(line);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // Keeps the destructor from signalling a process id that has been reaped and may be in use
        // again.
        pid_ = -1;
    }
    return lines;
}

}  // namespace kestrel::test
