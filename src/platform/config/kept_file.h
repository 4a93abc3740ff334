#pragma once
// The files kept between runs, read and changed while other copies of the
// program may be changing them too. Only a regular file of a sane size is
// read (a FIFO, a device or a folder in its place is refused with one line,
// never waited on). A change takes the file's lock, reads the file as it is
// now, and writes what the change makes of it, so that a copy never writes
// over what another saved between its own read and write.
//
// The lock is NAME.lock beside the file (beside the file a link leads to),
// held with flock(2) and removed when it is let go.

#include <functional>
#include <optional>
#include <string>

#include "platform/config/atomic_file.h"

namespace kestrel {

// The file's text; nothing when it does not exist, and nothing with
// `error` set ("cannot read PATH: not a regular file") when it cannot be
// read.
std::optional<std::string> readKeptFile(const std::string& path, std::string& error);

enum class KeptFileUpdate {
    Written,     // the change's text is on the disk
    Unchanged,   // the change left the text as it was: nothing written
    Unreadable,  // the file there cannot be read, or the change refused it
    Failed,      // the lock or the write failed; the file is as it was
};

// What a change makes of the file's text (nothing when the file does not
// exist): the text to write, or nothing with `error` set when it refuses
// what it found.
using KeptFileChange = std::function<std::optional<std::string>(
    const std::optional<std::string>& text, std::string& error)>;

// Applies `change` to the file under its lock; `error` says why when the
// answer is Unreadable or Failed. Stale temporaries of earlier saves are
// removed on the way.
KeptFileUpdate updateKeptFile(const std::string& path, const KeptFileChange& change,
                              std::string& error, const FileOps& ops = {});

}  // namespace kestrel
