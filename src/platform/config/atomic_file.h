#pragma once
// Replacing a small file so that a reader (or the next run after a crash or
// a full disk) finds the old contents or the new, never a part: the bytes
// go to a temporary file beside it, NAME.XXXXXX, which is flushed to the
// disk and then renamed over the old one. A name that is a symbolic link
// keeps its link: the file it leads to is the one replaced, in its own
// folder, as editors do.

#include <unistd.h>

#include <string>

namespace kestrel {

// The calls a replacement makes that tests need to see fail.
struct FileOps {
    int (*sync)(int fd) = ::fsync;
};

// The file `path` names: a symbolic link followed (to the link's link, and
// so on) to its end, which need not exist yet; any other name as it is.
std::string linkTarget(const std::string& path);

// Creates the folder of the file `path` (mode 0700) when it is missing.
bool makeFolderFor(const std::string& path, std::string& error);

// Removes the temporaries NAME.XXXXXX beside `target` that a save cut short
// left behind: only files of that pattern, this user's, and not written to
// for a while, so that one being written now is left alone.
void removeStaleTemporaries(const std::string& target);

// Writes `bytes` over the file `path` leads to, making its folder when
// missing. False, with `error` set and the old file as it was, when any
// step fails.
bool replaceFileAtomically(const std::string& path, const std::string& bytes, std::string& error,
                           const FileOps& ops = {});

}  // namespace kestrel
