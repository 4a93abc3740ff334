/*
 * Reads files whole and replaces them through a temporary file in the same directory, as a rename
 * is atomic only within one file system. The order carries the guarantee: write, flush, close,
 * rename, and then flush the directory. A failure after the temporary file is made removes it
 * again and leaves the target as it was.
 */
#include "platform/config/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/host/unique_fd.h"

namespace kestrel {

namespace {

// Takes its reason from errno, so it must run before cleanup such as unlink(), which may change
// it.
std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal came before anything was written: the same bytes are tried again. A short write
        // instead moves `done` on, and the loop sends the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> readWholeFile(const std::string& path, std::string& error) {
    std::error_code ec;
    // A missing file leaves `error` untouched, so a caller that passes it in empty can tell this
    // from a failed read.
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = failure("cannot read", path);
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = failure("cannot read", path);
        return std::nullopt;
    }
    return bytes;
}

bool replaceFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
    const std::filesystem::path target(path);
    const std::string dir = target.parent_path().empty() ? "." : target.parent_path().string();
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            error = "cannot create " + dir + ": " + ec.message();
            return false;
        }
        // Only a directory made here gets this mode, and of several made at once only the last;
        // one that existed keeps its own.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    }

    std::string temporary = path + ".XXXXXX";
    // mkostemp() writes the name it chose over the X's, so it needs a writable buffer ending in a
    // zero byte.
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
    if (::stat(path.c_str(), &old) == 0) ::fchmod(fd.get(), old.st_mode & 07777);

    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
        error = failure("cannot write", path);
        fd.reset();
        ::unlink(temporary.c_str());
        return false;
    }
    // Closing can still report a write error, so it is checked while the old file is in place.
    if (fd.close() != 0) {
        error = failure("cannot write", path);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = failure("cannot replace", path);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the directory.
    if (const UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dirFd) {
        ::fsync(dirFd.get());
    }
    return true;
}

}  // namespace kestrel
