/*
 * Converts between a file's details and the data of a ZFILE subpacket, and supplies the cancel
 * bytes and the link's reset.
 */
#include "zmodem/zmodem_link.h"

#include <sstream>
#include <string>

#include "zmodem/zmodem_codes.h"

namespace kestrel::zmodem {

Text cancelSequence() {
    return Text(8, static_cast<char>(kZdle)) + Text(8, static_cast<char>(kBackspace));
}

// For "1500 0 100644 0 3 9000" after the name's NUL, size is 1500, three fields are skipped and
// filesLeft is 3. A field that is absent or out of range leaves its default in info.
FileInfo parseFileInfo(const Text& data) {
    FileInfo info;
    const std::size_t nul = data.find('\0');
    info.name = data.substr(0, nul);
    if (nul == Text::npos) return info;
    Text rest = data.substr(nul + 1);
    const std::size_t end = rest.find('\0');
    if (end != Text::npos) rest.resize(end);
    std::istringstream fields(rest);
    long long size = -1;
    Text skipped;
    if (fields >> size && size >= 0 && size <= INT32_MAX) info.size = static_cast<int32_t>(size);
    // Modification time (octal), mode (octal), serial number.
    long long left = 0;
    if (fields >> skipped >> skipped >> skipped >> left && left > 0 && left <= kMaxFilesLeft) {
        info.filesLeft = static_cast<int>(left);
    }
    return info;
}

Text fileInfoData(const Text& name, int32_t size, int filesLeft, int64_t bytesLeft) {
    // No modification time (0) and an ordinary file's mode.
    return name + '\0' + std::to_string(size) + " 0 100644 0 " + std::to_string(filesLeft) + " " +
           std::to_string(bytesLeft) + '\0';
}

// The fresh writer also forgets the escape-controls setting, which has to be made again after a
// reset.
void ZmodemLink::reset() {
    writer_ = FrameWriter{};
    reader_ = FrameReader{};
}

}  // namespace kestrel::zmodem
