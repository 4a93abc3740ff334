#include "platform/config/kept_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/bounded_text_file.h"
#include "platform/host/unique_fd.h"

namespace kestrel {

namespace {

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// The lock of one kept file: NAME.lock held with flock. Whoever lets it go
// removes it, so no lock file stays behind; a copy that was waiting on the
// removed one finds that the name now leads elsewhere and takes that.
class FileLock {
  public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() {
        if (fd_) ::unlink(path_.c_str());
    }

    bool take(const std::string& path, std::string& error) {
        for (;;) {
            UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!fd) {
                error = systemError("cannot lock", path);
                return false;
            }
            while (::flock(fd.get(), LOCK_EX) != 0) {
                if (errno != EINTR) {
                    error = systemError("cannot lock", path);
                    return false;
                }
            }
            struct stat held {};
            struct stat named {};
            if (::fstat(fd.get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                fd_ = std::move(fd);
                path_ = path;
                return true;
            }
        }
    }

  private:
    UniqueFd fd_;
    std::string path_;
};

}  // namespace

std::optional<std::string> readKeptFile(const std::string& path, std::string& error) {
    // A missing file is no error; the reader's own reasons follow the name.
    if (::access(path.c_str(), R_OK) != 0) {
        if (errno != ENOENT) error = systemError("cannot read", path);
        return std::nullopt;
    }
    std::string reason;
    std::optional<std::string> text = readBoundedTextFile(path, reason);
    if (!text) error = "cannot read " + path + ": " + reason;
    return text;
}

KeptFileUpdate updateKeptFile(const std::string& path, const KeptFileChange& change,
                              std::string& error, const FileOps& ops) {
    const std::string target = linkTarget(path);
    if (!makeFolderFor(target, error)) return KeptFileUpdate::Failed;
    FileLock lock;
    if (!lock.take(target + ".lock", error)) return KeptFileUpdate::Failed;
    // Under the lock no other copy is writing a temporary now (and one of a
    // copy that takes no lock is spared while it is fresh).
    removeStaleTemporaries(target);

    const std::optional<std::string> text = readKeptFile(path, error);
    if (!text && !error.empty()) return KeptFileUpdate::Unreadable;
    const std::optional<std::string> next = change(text, error);
    if (!next) return error.empty() ? KeptFileUpdate::Unchanged : KeptFileUpdate::Unreadable;
    if (text && *next == *text) return KeptFileUpdate::Unchanged;
    if (!replaceFileAtomically(path, *next, error, ops)) return KeptFileUpdate::Failed;
    return KeptFileUpdate::Written;
}

}  // namespace kestrel
