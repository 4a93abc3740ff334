/*
 * Cleans file names for both directions and creates download files. A new download tries the plain
 * name first, then numbered ones; each candidate is turned into a path by downloadPath, tested,
 * and created exclusively, so the name reported back can differ from the one asked for.
 */
#include "transfer/download_names.h"

#include <string>

#include "core/trapped.h"

namespace kestrel {

namespace {

constexpr std::size_t kMaxName = 63;
constexpr int kMaxNumber = 999;

}  // namespace

Text safeDownloadName(const Text& sent) {
    const std::size_t slash = sent.find_last_of("/\\");
    const Text base = slash == Text::npos ? sent : sent.substr(slash + 1);
    Text name;
    for (const char c : base) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x20 || b >= 0x7F) continue;
        // Testing the name built so far, not the position in `base`, also catches dots that follow
        // dropped bytes: 0x01 and then ".rc" gives "rc", and ".." gives nothing.
        if (name.empty() && (c == '.' || c == ' ')) continue;
        name += c;
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.size() > kMaxName) {
        // Keep the extension: it says what the file is.
        const std::size_t dot = name.rfind('.');
        // An extension counts up to 8 characters with its dot. A 70-character name ending in
        // ".prg" keeps its first 59 characters plus ".prg", 63 in all; with a longer extension the
        // name is simply cut at 63.
        const Text extension =
            dot != Text::npos && name.size() - dot <= 8 ? name.substr(dot) : Text();
        name = name.substr(0, kMaxName - extension.size()) + extension;
    }
    return name.empty() ? "download" : name;
}

Text numberedName(const Text& name, int number) {
    const std::size_t dot = name.rfind('.');
    // A dot in first place starts no extension, so ".rc" with 1 becomes ".rc-1".
    const std::size_t at = dot == Text::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, at) + "-" + std::to_string(number) + name.substr(at);
}

Text sentName(const Text& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == Text::npos ? path : path.substr(slash + 1);
}

Text downloadPath(const TransferFolders* folders, const Text& name) {
    return folders != nullptr ? folders->remoteDownloadPath(name) : name;
}

FileHandle createDownload(Dos& dos, const TransferFolders* folders, const Text& name,
                          Text& savedAs) {
    for (int number = 0; number <= kMaxNumber; ++number) {
        const Text candidate = number == 0 ? name : numberedName(name, number);
        const Text path = downloadPath(folders, candidate);
        if (dos.exists(path)) continue;
        FileHandle file = 0;
        // When the create fails and the path still does not exist, the name was not the obstacle,
        // so the search ends with 0 instead of trying the other numbers.
        if (trapped(dos, [&] { file = dos.open(path, FileMode::CreateNew); }) && file != 0) {
            savedAs = candidate;
            return file;
        }
        // Taken between the test and the create: the next number.
        if (!dos.exists(path)) return 0;
    }
    return 0;
}

}  // namespace kestrel
