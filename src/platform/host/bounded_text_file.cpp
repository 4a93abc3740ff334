#include "platform/host/bounded_text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/host/unique_fd.h"

namespace kestrel {

std::optional<std::string> readBoundedTextFile(const std::string& path, std::string& error) {
    // Opened without blocking, then checked: a FIFO would wait for a writer.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    const int fd = file.get();
    if (!file) {
        error = std::string("cannot be read (") + std::strerror(errno) + ")";
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return std::nullopt;
    }
    const std::string tooLarge = "larger than " + std::to_string(kMaxTextFile) + " bytes";
    if (static_cast<std::size_t>(st.st_size) > kMaxTextFile) {
        error = tooLarge;
        return std::nullopt;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    std::string text;
    std::size_t lineLength = 0;
    std::size_t lineNumber = 1;
    std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("cannot be read (") + std::strerror(errno) + ")";
            return std::nullopt;
        }
        if (n == 0) return text;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[static_cast<std::size_t>(i)] == '\n') {
                lineLength = 0;
                ++lineNumber;
            } else if (++lineLength > kMaxTextLine) {
                error = "line " + std::to_string(lineNumber) + " is longer than " +
                        std::to_string(kMaxTextLine) + " characters";
                return std::nullopt;
            }
        }
        // The file may have grown since it was looked at.
        if (text.size() + static_cast<std::size_t>(n) > kMaxTextFile) {
            error = tooLarge;
            return std::nullopt;
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

}  // namespace kestrel
