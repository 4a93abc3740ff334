#include "platform/line/device/exec_line.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace kestrel {

namespace {

constexpr const char* kShell = "/bin/sh";

// write() with SIGPIPE held back: a pipe whose reader has gone answers
// EPIPE, and the signal it raised is taken out again unless one was already
// pending for someone else.
ssize_t writeQuietly(int fd, const uint8_t* data, std::size_t count) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t n = 0;
    do {
        n = ::write(fd, data, count);
    } while (n < 0 && errno == EINTR);
    const int error = errno;
    if (n < 0 && error == EPIPE && !alreadyPending) {
        const timespec none{};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return n;
}

// A pipe, both ends closed on exec.
struct Pipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

bool openPipe(Pipe& pipe) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.readEnd.reset(fds[0]);
    pipe.writeEnd.reset(fds[1]);
    return true;
}

void setNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

ExecLine::ExecLine(pid_t pid, UniqueFd toChild, UniqueFd fromChild)
    : pid_(pid), toChild_(std::move(toChild)), fromChild_(std::move(fromChild)) {}

std::unique_ptr<ExecLine> ExecLine::start(const std::string& command, std::string& err) {
    const std::string label = "kestrel: exec:" + command + ": ";
    if (command.empty()) {
        err = label + "no command given";
        return nullptr;
    }
    Pipe input;   // the program's standard input: it reads, we write
    Pipe output;  // its standard output: it writes, we read
    if (!openPipe(input) || !openPipe(output)) {
        err = label + std::strerror(errno);
        return nullptr;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.readEnd.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.writeEnd.get(), STDOUT_FILENO);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Signals this program ignores (SIGPIPE) or catches are the child's
    // own again; nothing stays blocked.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        sigaddset(&defaults, signal);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    char* argv[] = {const_cast<char*>(kShell), const_cast<char*>("-c"),
                    const_cast<char*>(command.c_str()), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, kShell, &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The program's ends are its own now.
    input.readEnd.reset();
    output.writeEnd.reset();
    if (error != 0) {
        err = label + "cannot run " + kShell + ": " + std::strerror(error);
        return nullptr;
    }
    setNonBlocking(input.writeEnd.get());
    setNonBlocking(output.readEnd.get());
    return std::unique_ptr<ExecLine>(
        new ExecLine(pid, std::move(input.writeEnd), std::move(output.readEnd)));
}

ExecLine::~ExecLine() {
    closeInput();
    fromChild_.reset();
    if (!running_) return;
    kill(-pid_, SIGTERM);
    for (int waited_ms = 0; running_ && waited_ms < kTermGrace_ms; ++waited_ms) {
        reap(false);
        if (!running_) break;
        const timespec millisecond{0, 1000000};
        nanosleep(&millisecond, nullptr);
    }
    if (running_) {
        kill(-pid_, SIGKILL);
        reap(true);
    }
}

void ExecLine::closeInput() {
    toChild_.reset();
    output_.clear();
}

void ExecLine::reap(bool wait) {
    if (!running_) return;
    int wstatus = 0;
    pid_t got = 0;
    do {
        got = waitpid(pid_, &wstatus, wait ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return;
    running_ = false;
    if (got == pid_) {
        exitStatus_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
}

std::size_t ExecLine::read(uint8_t* buffer, std::size_t max) {
    fillReceive();
    const std::size_t n = std::min(max, buffered());
    std::memcpy(buffer, rx_.data() + rxBegin_, n);
    rxBegin_ += n;
    if (n == 0 && !running_ && buffered() == 0) carrier_ = false;
    return n;
}

void ExecLine::fillReceive() {
    if (!fromChild_ || buffered() > 0) return;
    rxBegin_ = rxEnd_ = 0;
    ssize_t n = 0;
    do {
        n = ::read(fromChild_.get(), rx_.data(), rx_.size());
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        rxEnd_ = static_cast<std::size_t>(n);
        return;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        // End of its output: nothing more will come, and the descriptor
        // would only keep reporting that.
        fromChild_.reset();
    }
}

void ExecLine::write(const uint8_t* data, std::size_t count) {
    if (!toChild_) return;
    flushOutput();
    if (!toChild_) return;
    // A program that stops reading its input while the line goes on
    // sending loses what is beyond the bound, as it would on a wire.
    const std::size_t room = kMaxQueuedOutput - std::min(kMaxQueuedOutput, output_.size());
    output_.insert(output_.end(), data, data + std::min(count, room));
    flushOutput();
}

void ExecLine::flushOutput() {
    uint8_t chunk[4096];
    while (toChild_ && !output_.empty()) {
        const std::size_t n = std::min(output_.size(), sizeof chunk);
        std::copy_n(output_.begin(), n, chunk);
        const ssize_t done = writeQuietly(toChild_.get(), chunk, n);
        if (done < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // the pipe is full
            closeInput();  // the program closed its input or ended
            return;
        }
        output_.erase(output_.begin(), output_.begin() + done);
    }
}

ModemStatus ExecLine::status() {
    return ModemStatus{carrier_, carrier_, carrier_, false};
}

void ExecLine::service() {
    flushOutput();
    // Output that woke the machine is taken from the pipe now, for the
    // UART's look at the line that follows.
    fillReceive();
    reap(false);
}

void ExecLine::addPollFds(std::vector<pollfd>& fds) {
    // While the buffer holds bytes the UART's timeline wakes the machine
    // for them; the pipe (ready for as long as a burst lasts) is not asked.
    if (fromChild_ && buffered() == 0) fds.push_back(pollfd{fromChild_.get(), POLLIN, 0});
    if (toChild_ && !output_.empty()) fds.push_back(pollfd{toChild_.get(), POLLOUT, 0});
}

std::unique_ptr<SerialLine> makeExecLine(const std::string& command, std::string& err) {
    return ExecLine::start(command, err);
}

}  // namespace kestrel
