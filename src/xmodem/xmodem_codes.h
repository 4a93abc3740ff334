#pragma once
// XMODEM control bytes and the transfer status codes the engines report.

#include <cstdint>

namespace kestrel::xmodem {

inline constexpr uint8_t kSoh = 0x01;
inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEot = 0x04;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;
inline constexpr uint8_t kCan = 0x18;
inline constexpr uint8_t kCrcRequest = 'C';
inline constexpr uint8_t kPadding = 26;

// Status codes: non-negative ones are events, negative ones end a transfer.
enum Status : int16_t {
    kDuplicateBlock = 1,
    kNakForBlock = 2,
    kInitiating = 3,
    kSendingFile = 4,
    kReceivingFile = 5,
    kWaitingForRemote = 6,
    kChecksumMode = 8,
    kCrcMode = 9,
    kRemoteNotResponding = 10,
    kSendingCrc = 11,
    kSendingChecksum = 12,
    kReceivingCrc = 13,
    kReceivingChecksum = 14,
    kCompleted = -1,
    kCompletedUnconfirmed = -5,
    kEmptyFile = -6,
    kAbortAtConsole = -10,
    kCarrierLost = -11,
    kAbortByRemote = -12,
    kTooManyErrors = -13,
    kTooManyDuplicates = -14,
    kTimeout = -15,
    kNonStopGarbage = -16,
    // Ours: the download file could not take a block (disk full, I/O error).
    kWriteFailed = -17,
};

// What a transfer does: its direction and, for a download, the check it
// uses. A download asking for CRC falls back to checksum mode.
enum TransferMode : int16_t {
    kNoTransfer = 0,
    kUpload = 1,
    kDownloadCrc = -2,
    kDownloadChecksum = -1,
};

constexpr bool isDownload(TransferMode mode) {
    return mode == kDownloadCrc || mode == kDownloadChecksum;
}

}  // namespace kestrel::xmodem
