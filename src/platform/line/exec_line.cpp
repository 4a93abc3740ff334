/*
 * Runs a shell command as a child process and uses two pipes as the line: written bytes go to its
 * standard input, read bytes come from its standard output. start() sets up pipes and process
 * before an object exists, so the constructor receives a started child and two non-blocking
 * descriptors. write() queues bytes in output_ and flushOutput() moves them on as the pipe takes
 * them; service() retries that and notices the child's exit. A descriptor of -1 means that
 * direction is closed.
 */
#include "platform/line/exec_line.h"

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
    // While blocked, the signal of a broken pipe stays pending on this thread instead of ending
    // the process.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t n = 0;
    do {
        n = ::write(fd, data, count);
    } while (n < 0 && errno == EINTR);
    // Saved because the signal calls below can change errno, which flushOutput() reads to tell a
    // full pipe from a closed one.
    const int error = errno;
    if (n < 0 && error == EPIPE && !alreadyPending) {
        // With a zero timeout sigtimedwait takes the pending signal or returns at once. It has to
        // run before the old mask is restored, or the signal would be delivered at that moment.
        const timespec none{};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return n;
}

void closeBoth(int fds[2]) {
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace

// Takes over both descriptors and the child; the destructor closes the first and ends the second.
ExecLine::ExecLine(pid_t pid, int toChild, int fromChild)
    : pid_(pid), toChild_(toChild), fromChild_(fromChild) {}

// On failure this gives null with one line in `err`, and the pipe ends opened so far are closed
// again.
std::unique_ptr<ExecLine> ExecLine::start(const std::string& command, std::string& err) {
    const std::string label = "kestrel: exec:" + command + ": ";
    if (command.empty()) {
        err = label + "no command given";
        return nullptr;
    }
    int input[2];   // the program's standard input: [0] its end, [1] ours
    int output[2];  // its standard output: [0] ours, [1] its end
    // Close-on-exec keeps stray copies of the pipe ends out of the child: if it held the write end
    // of its own input, it would never see end of file there. The dup2 copies below do not carry
    // the flag and so survive the exec.
    if (pipe2(input, O_CLOEXEC) != 0) {
        err = label + std::strerror(errno);
        return nullptr;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        err = label + std::strerror(errno);
        closeBoth(input);
        return nullptr;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);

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
    // Group 0 gives the child a new process group whose id is its own pid. The destructor depends
    // on this when it signals -pid_ to reach the shell together with the programs it started.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    char* argv[] = {const_cast<char*>(kShell), const_cast<char*>("-c"),
                    const_cast<char*>(command.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawn returns its error instead of setting errno. A command the shell cannot find is
    // no error here: the shell starts, then exits with 127.
    const int error = posix_spawn(&pid, kShell, &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (error != 0) {
        err = label + "cannot run " + kShell + ": " + std::strerror(error);
        ::close(input[1]);
        ::close(output[0]);
        return nullptr;
    }
    // Each pipe end has its own file status flags, so the child's standard input and output stay
    // blocking.
    fcntl(input[1], F_SETFL, fcntl(input[1], F_GETFL) | O_NONBLOCK);
    fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<ExecLine>(new ExecLine(pid, input[1], output[0]));
}

// Closing the pipes first lets a program that reads its input end by itself. One not yet reaped
// gets SIGTERM, then up to kTermGrace_ms checks about a millisecond apart, then SIGKILL and a
// blocking wait so that no zombie stays. After a reap nothing is signalled, as the pid may have
// been reused.
ExecLine::~ExecLine() {
    closeInput();
    if (fromChild_ >= 0) ::close(fromChild_);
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

// Queued bytes are dropped with the descriptor, since nobody is left to read them. A second call
// does nothing more.
void ExecLine::closeInput() {
    if (toChild_ >= 0) ::close(toChild_);
    toChild_ = -1;
    output_.clear();
}

// waitpid answers 0 while the child still runs. Any other answer, an error included, clears
// running_, so the destructor does not keep waiting for a child that cannot be collected.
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
        // As a shell reports it: exit code 3 gives 3, death by SIGKILL (9) gives 128 + 9 = 137.
        exitStatus_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
}

// Carrier outlives the child until a read comes back empty, so output still in the pipe is
// delivered first. End of output alone does not drop it, as the program may run on.
std::size_t ExecLine::read(uint8_t* buffer, std::size_t max) {
    const std::size_t n = readOutput(buffer, max);
    if (n == 0 && !running_) carrier_ = false;
    return n;
}

// Gives 0 both for a pipe that is empty just now and for the end of output; only the latter sets
// fromChild_ to -1.
std::size_t ExecLine::readOutput(uint8_t* buffer, std::size_t max) {
    if (fromChild_ < 0 || max == 0) return 0;
    ssize_t n = 0;
    do {
        n = ::read(fromChild_, buffer, max);
    } while (n < 0 && errno == EINTR);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        // End of its output: nothing more will come, and the descriptor
        // would only keep reporting that.
        ::close(fromChild_);
        fromChild_ = -1;
    }
    return 0;
}

// New bytes join the end of the queue even when the pipe has room, so they cannot overtake earlier
// ones. Once the input is closed they are discarded.
void ExecLine::write(const uint8_t* data, std::size_t count) {
    if (toChild_ < 0) return;
    output_.insert(output_.end(), data, data + count);
    flushOutput();
}

// Only what the pipe accepted leaves the queue: if it takes 1000 bytes of a 4096-byte chunk, the
// other 3096 stay at the front for the next round.
void ExecLine::flushOutput() {
    uint8_t chunk[4096];
    while (toChild_ >= 0 && !output_.empty()) {
        const std::size_t n = std::min(output_.size(), sizeof chunk);
        std::copy_n(output_.begin(), n, chunk);
        const ssize_t done = writeQuietly(toChild_, chunk, n);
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

// Has to be called regularly: read() drops carrier only after reap() has cleared running_.
void ExecLine::service() {
    flushOutput();
    reap(false);
}

// POLLOUT is asked for only while bytes are queued; a pipe with room is always writable, and poll
// would otherwise return at once each time.
void ExecLine::addPollFds(std::vector<pollfd>& fds) {
    if (fromChild_ >= 0) fds.push_back(pollfd{fromChild_, POLLIN, 0});
    if (toChild_ >= 0 && !output_.empty()) fds.push_back(pollfd{toChild_, POLLOUT, 0});
}

std::unique_ptr<SerialLine> makeExecLine(const std::string& command, std::string& err) {
    return ExecLine::start(command, err);
}

}  // namespace kestrel
