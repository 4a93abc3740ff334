#pragma once
// Where a file the BBS sends is stored: its name made safe, and an
// exclusive create that never overwrites what is there (an existing name
// gets a number before its extension: two.bin, two-1.bin, two-2.bin ...);
// and the name an upload sends.

#include "platform/dos.h"
#include "platform/types.h"
#include "transfer/transfer_folders.h"

namespace kestrel {

// The name a remote sent, safe to create: no directory parts (after the
// last "/" or "\"), no control or non-ASCII bytes, no leading dots or
// blanks (no hidden or relative names), at most 63 characters, and
// "download" when nothing is left.
Text safeDownloadName(const Text& sent);

// `name` with `number` before its extension: ("two.bin", 1) is "two-1.bin".
Text numberedName(const Text& name, int number);

// The name an upload gives the other side for the file at `path`: its
// last part.
Text sentName(const Text& path);

// The path a download with the safe `name` is created at: inside the
// download folder when one is set (`folders` may be null). Every download
// engine goes through here.
Text downloadPath(const TransferFolders* folders, const Text& name);

// Creates the download file for the safe `name` exclusively, trying
// numbered names while the name is taken. Sets `savedAs` to the name used;
// 0 when no file could be created.
FileHandle createDownload(Dos& dos, const TransferFolders* folders, const Text& name,
                          Text& savedAs);

}  // namespace kestrel
