/*
 * Joins file names to the transfer folders; a name from the remote side is first cut to its last
 * part.
 */
#include "transfer/transfer_folders.h"

namespace kestrel {

Text TransferFolders::inside(const Text& folder, const Text& name) {
    if (folder.empty() || name.empty() || name.front() == '/') return name;
    // "dl" and "dl/" both give "dl/a.prg" for "a.prg".
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

Text TransferFolders::remoteDownloadPath(const Text& remoteName) const {
    const std::size_t slash = remoteName.find_last_of("/\\");
    const Text last = slash == Text::npos ? remoteName : remoteName.substr(slash + 1);
    if (last.empty() || last == "." || last == ".." || last.find('\0') != Text::npos) return {};
    return inside(downloadFolder_, last);
}

}  // namespace kestrel
