#pragma once
// The ZMODEM receiver (download): a batch of files, each created safely and
// exclusively, streamed in with CRC-32 or CRC-16 subpackets. A damaged or
// lost subpacket is answered with ZRPOS at the last good byte, and nothing
// is written until data arrives for exactly that position, so a file never
// completes with wrong data. A partial file of the offered name can be
// resumed where it ends when the user says so.
//
// One busy loop on the program's clock, as the XMODEM engines: it reads the
// receive ring, answers headers, and ends on Esc (the cancel sequence),
// a lost carrier, the other side's cancel or its time-outs. Only what moves
// the file on holds the time-outs off: a sender that keeps answering
// without getting any further is given up on as a silent one. A file that
// ends short of its offered size is incomplete, and a batch with a file
// that could not be created ends as failed.

#include <cstdint>
#include <vector>

#include "core/clock.h"
#include "display/petscii_display.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "serial/uart_driver.h"
#include "transfer/batch_window.h"
#include "transfer/transfer_folders.h"
#include "zmodem/zmodem_frames.h"
#include "zmodem/zmodem_link.h"

namespace kestrel {

class ZmodemReceiver {
  public:
    ZmodemReceiver(Platform& platform, Clock& clock, UartDriver& uart, PetsciiDisplay& display,
                   BatchWindow& window);

    // The whole batch, with the window drawn first; the sender's ZRQINIT
    // may already have been taken.
    void receiveBatch();
    // The folders downloads go to; none: the current directory.
    void setFolders(const TransferFolders* folders) { folders_ = folders; }

    // The names the last batch's complete files were saved under.
    const std::vector<Text>& saved() const { return saved_; }
    bool completed() const { return completed_; }

  private:
    enum class Phase { WaitFile, Receiving };
    void handle(zmodem::FrameReader::Event event);
    void onHeader(const zmodem::Header& header);
    void onData();
    void onBad();
    void openFile(const Text& info);
    // Opens the existing partial file to go on at its end; false to start
    // a new file instead.
    bool resumeFile(const Text& name, int32_t offered);
    void writeData(const Text& data);
    void completeFile();
    void finishBatch();
    void timers();
    // The transfer moved on: the time-out and its retries start again.
    void progressed();
    // One more error in a row; false when that was too many and the
    // transfer ended.
    bool countError();
    // The data that came is not for the position reached: asked for again.
    void refuseData();
    void answer(const zmodem::Header& header);
    void askPosition();
    void fail(const Text& text, bool sendCancel = true);

    Platform& platform_;
    Clock& clock_;
    UartDriver& uart_;
    PetsciiDisplay& display_;
    BatchWindow& window_;
    const TransferFolders* folders_ = nullptr;
    zmodem::ZmodemLink link_;

    Phase phase_ = Phase::WaitFile;
    bool ended_ = false;
    bool completed_ = false;
    uint8_t dataFor_ = 0xFF;  // the header type the coming data belongs to
    zmodem::Header lastAnswer_;
    bool awaitingData_ = false;  // a ZRPOS is out, data ignored until ZDATA
    Text offeredName_;
    int32_t offeredSize_ = -1;  // the size ZFILE gave, -1 when none
    Text savedAs_;
    Text uncreated_;     // the first offer of the batch that could not be created
    Text skippedOffer_;  // the last offer skipped
    bool createdNew_ = false;
    int32_t position_ = 0;
    int fileNumber_ = 0;
    int retries_ = 0;
    int errorRun_ = 0;
    Centiseconds lastEvent_ = 0;
    std::size_t refusedBytes_ = 0;  // received since the ZRPOS
    std::vector<Text> saved_;
};

}  // namespace kestrel
