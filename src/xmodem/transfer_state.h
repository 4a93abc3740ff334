#pragma once
// What one transfer shares between its start sequence, its engine, its
// window and the command that started it.

#include <cstdint>

#include "core/clock.h"
#include "platform/dos.h"
#include "platform/types.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel {

struct TransferState {
    xmodem::TransferMode transferMode = xmodem::kNoTransfer;
    // Sender: blocks sent so far. Receiver: the block awaited (from 1, it
    // never wraps; its low 8 bits are compared with the wire field).
    int32_t blockNumber = 0;
    Centiseconds transferStart = 0;  // the window's clock measures from here
    // As typed (a backslash stored as "/"); empty when the prompt was left
    // without a name. The window shows it through displayCase.
    Text fileName;
    // Where the file is when that differs from fileName: the name inside
    // the transfer folder (transfer/transfer_folders.h).
    Text filePath;
    const Text& path() const { return filePath.empty() ? fileName : filePath; }
    FileHandle file = 0;     // the open transfer file, 0 when none
    int16_t errorCount = 0;  // error-type messages since the window was drawn
};

}  // namespace kestrel
