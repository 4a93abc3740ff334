/*
 * Carries out the program's DOS calls on the host. File calls turn a 1-based handle into a host
 * descriptor, and their failures meet in one routine that either trips the newest armed trap or
 * throws ProgramExit. Since that routine returns when a trap is armed, each caller follows it with
 * its own neutral result. The shell runs as a child process with signal handling changed around
 * it, while memory blocks and vectors are passed on to the pool and the processor model.
 */
#include "platform/pc/dos_services.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

extern char** environ;

namespace kestrel {

namespace {

constexpr mode_t kCreateMode = 0666;  // less the umask

// A NUL inside the name would end it early at c_str(), and the host would act on a different,
// shorter name.
bool validPath(const Text& path) {
    return !path.empty() && path.find('\0') == Text::npos;
}

const char* modeName(FileMode mode) {
    switch (mode) {
        case FileMode::ReadText:
        case FileMode::ReadBinary:
            return "open";
        case FileMode::ReadWrite:
        case FileMode::ReadWriteExisting:
            return "open for writing";
        case FileMode::CreateNew:
            return "create";
    }
    return "open";
}

}  // namespace

DosServices::DosServices(DosConfig config, MemoryPool& memory, CpuModel& cpu, std::ostream& err)
    : config_(std::move(config)), memory_(memory), cpu_(cpu), err_(err) {}

DosServices::~DosServices() = default;

void DosServices::armErrorTrap(int16_t& flag) {
    // The address is kept, so the flag must outlive its trap.
    traps_.push_back(&flag);
}

void DosServices::disarmErrorTrap() {
    if (!traps_.empty()) traps_.pop_back();
}

void DosServices::fail(const std::string& what, const Text& subject, int error) {
    // Tripping a trap leaves it armed: later failures set the same flag until disarmErrorTrap
    // removes it.
    if (!traps_.empty()) {
        *traps_.back() = -1;
        return;
    }
    err_ << "Run-time error: cannot " << what;
    if (!subject.empty()) err_ << " " << subject;
    if (error != 0) err_ << ": " << std::strerror(error);
    err_ << "\n";
    err_.flush();
    throw ProgramExit{1};
}

int DosServices::descriptor(FileHandle file) const {
    if (file < 1 || static_cast<std::size_t>(file) > files_.size()) return -1;
    return files_[static_cast<std::size_t>(file) - 1].get();
}

std::size_t DosServices::openFiles() const {
    return static_cast<std::size_t>(
        std::count_if(files_.begin(), files_.end(), [](const UniqueFd& fd) { return fd.valid(); }));
}

FileHandle DosServices::open(const Text& path, FileMode mode) {
    if (!validPath(path)) {
        fail(modeName(mode), path, ENOENT);
        return 0;
    }
    // Without blocking: a FIFO would wait for a writer (or a reader) and a
    // device may wait for a line; neither is a file, and both are refused
    // below before anything is read.
    int flags = O_CLOEXEC | O_NONBLOCK;
    // ReadWrite creates a missing file and leaves an existing one's contents alone, as no mode
    // passes O_TRUNC. O_CLOEXEC, set for all modes, keeps the program's files out of the shell
    // that runShell starts.
    switch (mode) {
        case FileMode::ReadText:
        case FileMode::ReadBinary:
            flags |= O_RDONLY;
            break;
        case FileMode::ReadWrite:
            flags |= O_RDWR | O_CREAT;
            break;
        case FileMode::CreateNew:
            // O_EXCL also refuses a symbolic link, wherever it points.
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
        case FileMode::ReadWriteExisting:
            flags |= O_RDWR | O_NOFOLLOW;
            break;
    }
    UniqueFd opened(::open(path.c_str(), flags, kCreateMode));
    const int fd = opened.get();
    if (fd < 0) {
        fail(modeName(mode), path, errno);
        return 0;
    }
    // The check uses the open descriptor, not the path, so it describes the very file that was
    // opened even if the name changes meanwhile.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        opened.reset();
        fail(modeName(mode), path, error);
        return 0;
    }
    // Non-blocking mode was wanted for the open alone and is taken off again for the regular file
    // that remains.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The lowest closed slot is used again: with handles 1 to 3 given out and 2 closed, the next
    // open returns 2. A handle kept after its close may therefore come to name another file.
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (!files_[i]) {
            files_[i] = std::move(opened);
            return static_cast<FileHandle>(i + 1);
        }
    }
    files_.push_back(std::move(opened));
    return static_cast<FileHandle>(files_.size());
}

int32_t DosServices::length(FileHandle file) {
    const int fd = descriptor(file);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        fail("take the length of a file", {}, EBADF);
        return 0;
    }
    // A file of 3000000000 bytes reports 2147483647, the largest length the return type holds.
    return static_cast<int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
}

// The offset counts from 0, while write's position counts from 1: read at 0 and write at 1 both
// touch the first byte. A count of zero or less gives empty text without a failure, provided the
// handle and offset are valid.
Text DosServices::read(FileHandle file, int32_t offset, int32_t count) {
    const int fd = descriptor(file);
    if (fd < 0 || offset < 0) {
        fail("read a file", {}, fd < 0 ? EBADF : EINVAL);
        return {};
    }
    Text data;
    if (count <= 0) return data;
    data.resize(static_cast<std::size_t>(count));
    std::size_t got = 0;
    // pread may return less than asked, so the loop goes on until the count is met or the file
    // ends. Asking for 100 bytes of a 60-byte file gets 60, then 0, and the text is cut to 60.
    while (got < data.size()) {
        const ssize_t n = ::pread(fd, data.data() + got, data.size() - got,
                                  static_cast<off_t>(offset) + static_cast<off_t>(got));
        // A signal arriving before any byte was read is no failure; the same request is made
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail("read a file", {}, errno);
            return {};
        }
        if (n == 0) break;  // end of file
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
}

bool DosServices::write(FileHandle file, int32_t position, const Text& data) {
    const int fd = descriptor(file);
    if (fd < 0 || position < 1) {
        fail("write a file", {}, fd < 0 ? EBADF : EINVAL);
        return false;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done,
                                   static_cast<off_t>(position - 1) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A full disk (ENOSPC) and a file-size limit (EFBIG: SIGXFSZ is not
        // left to end the program) are one failure: the bytes before stay.
        if (n <= 0) {
            // A return of 0 leaves errno unset, so it is reported as a full disk; trying again
            // could loop without end.
            fail("write a file", {}, n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Empty data arrives here without a host call and counts as written.
    return true;
}

void DosServices::close(FileHandle file) {
    if (descriptor(file) < 0) return;
    // The slot stays in the list, since removing it would shift the numbers of later handles.
    files_[static_cast<std::size_t>(file) - 1].reset();
}

void DosServices::remove(const Text& path) {
    if (!validPath(path)) {
        fail("delete", path, ENOENT);
        return;
    }
    if (::unlink(path.c_str()) != 0) fail("delete", path, errno);
}

bool DosServices::exists(const Text& path) {
    if (!validPath(path)) return false;
    // The name itself, not what a symbolic link points to: a link to
    // nothing still takes the name.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

Text DosServices::getEnv(const Text& name) {
    // A configured environment replaces the host's entirely: a name missing from it is not looked
    // up with getenv. The first matching key wins, and an unset name reads the same as an empty
    // value.
    if (config_.environment) {
        for (const auto& [key, value] : *config_.environment) {
            if (key == name) return value;
        }
        return {};
    }
    if (name.find('\0') != Text::npos) return {};
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? Text(value) : Text();
}

std::string DosServices::shellCommand() {
    const Text shell = getEnv("SHELL");
    return shell.empty() ? std::string("/bin/sh") : shell;
}

void DosServices::runShell() {
    const std::string shell = shellCommand();
    // The run is a function so that a wrapper can act before and after it. It refers to the local
    // `shell`, so the wrapper must call it before returning and not keep it.
    auto run = [this, &shell]() -> int {
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        // Ignored signals stay ignored across exec. Without this reset the shell would inherit the
        // SIGINT and SIGQUIT settings made below, and Ctrl-C would not reach it as usual.
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGQUIT);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGHUP);
        // The signal mask is inherited too, so the shell is given an empty one and starts with
        // nothing blocked.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setsigmask(&attr, &none);
        // The default set and the mask take effect only when these flags name them.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        // While the shell has the terminal, Ctrl-C and Ctrl-\ are its own.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction oldInt {};
        struct sigaction oldQuit {};
        sigaction(SIGINT, &ignore, &oldInt);
        sigaction(SIGQUIT, &ignore, &oldQuit);

        char* argv[] = {const_cast<char*>(shell.c_str()), nullptr};
        pid_t pid = 0;
        // posix_spawnp returns its error number directly. On failure a message is written, no trap
        // is tripped, and the wrapper gets -1.
        const int error = posix_spawnp(&pid, shell.c_str(), nullptr, &attr, argv, environ);
        posix_spawnattr_destroy(&attr);
        int status = -1;
        if (error != 0) {
            err_ << "kestrel: cannot run the shell " << shell << ": " << std::strerror(error)
                 << "\n";
        } else {
            int wstatus = 0;
            while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
            }
            // A shell that exits with 3 gives 3; one killed by signal 9 gives 137, the usual shell
            // convention.
            status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        }
        // Restored after the wait and also after a failed start, so the program's own Ctrl-C
        // handling returns either way.
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        return status;
    };
    if (shellWrapper_) {
        shellWrapper_(run);
    } else {
        run();
    }
}

void DosServices::exitProgram(int status) {
    // The end travels as an exception, so code between here and its handler must let ProgramExit
    // pass.
    throw ProgramExit{status};
}

std::optional<uint16_t> DosServices::allocate(uint16_t paragraphs) {
    return memory_.allocate(paragraphs);
}

void DosServices::free(uint16_t segment) {
    memory_.free(segment);
}

uint8_t* DosServices::blockData(uint16_t segment) {
    return memory_.blockData(segment);
}

int32_t DosServices::resizeHeap(int32_t bytes) {
    // Shrinking lends room to DOS; growing takes back at most what was lent.
    const int64_t wanted = static_cast<int64_t>(heap_bytes_) + bytes;
    // `bytes` is a change, not a size: from 65536, -20000 gives 45536, and +30000 then stops at
    // 65536. The sum is made in 64 bits so that an extreme request cannot overflow before it is
    // clamped.
    heap_bytes_ = static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, kInitialHeap_bytes));
    return heap_bytes_;
}

FarPtr DosServices::getVector(uint8_t vector) {
    return cpu_.vector(vector);
}

void DosServices::setVector(uint8_t vector, FarPtr handler) {
    cpu_.setVector(vector, handler);
}

}  // namespace kestrel
