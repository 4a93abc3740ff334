/*
 * Replaces a file by writing a temporary beside it and renaming that over the target, so a reader
 * finds the old bytes or the new ones, not a mixture. A save resolves symbolic links, makes the
 * folder, then writes, syncs, closes and renames; a failure before the rename removes the
 * temporary and leaves the old file alone. Clearing temporaries of interrupted saves is a separate
 * call, which knows them by the name pattern that saving uses.
 */
#include "platform/config/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/host/unique_fd.h"

namespace kestrel {

namespace {

// mkostemp's six characters, which it takes from the ASCII letters and
// digits.
constexpr std::size_t kTemporaryLetters = 6;
// A temporary is written and renamed within a moment; one untouched for a
// minute belongs to a save that will never finish.
constexpr std::time_t kStaleAfter_s = 60;
// As many links as the kernel follows before it gives up.
constexpr int kMaxLinks = 40;

// Reads errno, so it must run before any cleanup call that could change it.
std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// A write may take only part of the bytes; the loop resumes at `done`, and an interrupted call is
// repeated.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A zero return sets no errno, so the message gets a reason here.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent part and lies in the current directory.
    return parent.empty() ? "." : parent.string();
}

bool isTemporaryOf(const std::string& name, const std::string& base) {
    // For base "a.cfg" a match has 5 + 1 + 6 = 12 characters, as in "a.cfg.Ab3xY9". Testing the
    // length first keeps the index of the dot in range.
    if (name.size() != base.size() + 1 + kTemporaryLetters ||
        name.compare(0, base.size(), base) != 0 || name[base.size()] != '.') {
        return false;
    }
    for (std::size_t i = base.size() + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string linkTarget(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat info {};
        // A path that does not exist also ends the walk, so a dangling link gives the name of the
        // file to create.
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        // A full buffer may hold a cut-off target, so that link is not followed.
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return at;
        const std::string to(link.data(), static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: /a/b pointing to ../c gives
        // /a/../c.
        at = to[0] == '/' ? to : (std::filesystem::path(folderOf(at)) / to).string();
    }
    return at;
}

bool makeFolderFor(const std::string& path, std::string& error) {
    const std::string dir = folderOf(path);
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return true;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir + ": " + ec.message();
        return false;
    }
    // Reached only when the folder was missing; one that already exists keeps its permissions.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    return true;
}

void removeStaleTemporaries(const std::string& target) {
    const std::string dir = folderOf(target);
    const std::string base = std::filesystem::path(target).filename().string();
    const UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd) return;
    // fdopendir takes the descriptor over: it gets a copy of its own.
    DIR* listing = ::fdopendir(::fcntl(dirFd.get(), F_DUPFD_CLOEXEC, 0));
    if (listing == nullptr) return;
    const std::time_t now = std::time(nullptr);
    // Names are gathered first and deleted after the listing closes, so the directory is not
    // changed while being read.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (!isTemporaryOf(name, base)) continue;
        struct stat info {};
        if (::fstatat(dirFd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A younger file may belong to a save still running in another process.
        if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            now - info.st_mtime >= kStaleAfter_s) {
            stale.push_back(name);
        }
    }
    ::closedir(listing);
    for (const std::string& name : stale) ::unlinkat(dirFd.get(), name.c_str(), 0);
}

bool replaceFileAtomically(const std::string& path, const std::string& bytes, std::string& error,
                           const FileOps& ops) {
    // Renaming over a link would replace the link itself and leave the file behind it unchanged.
    const std::string target = linkTarget(path);
    if (!makeFolderFor(target, error)) return false;
    const std::string dir = folderOf(target);

    // Sharing the target's folder keeps both names on one file system, which rename needs.
    std::string temporary = target + "." + std::string(kTemporaryLetters, 'X');
    std::vector<char> pattern(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) {
        error = failure("cannot create a file in", dir);
        return false;
    }
    temporary = pattern.data();
    // The new file gets the old one's permissions (mkostemp made it 0600).
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) ::fchmod(fd.get(), old.st_mode & 07777);

    // Syncing must precede the rename, or a crash could leave the final name on data that never
    // reached the disk.
    if (!writeAll(fd.get(), bytes) || ops.sync(fd.get()) != 0) {
        error = failure("cannot write", path);
        fd.reset();
        ::unlink(temporary.c_str());
        return false;
    }
    // Closing can still report a delayed write error, so it is checked before the old file is
    // given up.
    if (fd.close() != 0) {
        error = failure("cannot write", path);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        error = failure("cannot replace", path);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the directory.
    if (const UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dirFd) {
        // The result is ignored because the new file is already in place.
        ops.sync(dirFd.get());
    }
    return true;
}

}  // namespace kestrel
