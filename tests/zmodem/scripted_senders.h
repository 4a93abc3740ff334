#pragma once
// Small scripted batch senders behind the test machine's line, for the
// download tests on the virtual clock: a ZMODEM one and a YMODEM one, each
// offering a list of files and able to misbehave in the ways a broken or
// hostile BBS does (data for the wrong place, endless repeats, numbers out
// of range, files shorter than offered).

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"
#include "support/scripted_line.h"
#include "zmodem/zmodem_codes.h"
#include "zmodem/zmodem_frames.h"

namespace kestrel::test {

struct Offer {
    Text name;
    Text data;
    // The size the offer gives; -1: the data's size.
    int64_t sizeGiven = -1;
    // ZMODEM: the files left that ZFILE gives, this one included.
    int64_t filesLeft = 1;
};

// Answers the terminal's headers as a ZMODEM sender does: ZFILE for each
// offer on ZRINIT, the data from the asked position on ZRPOS (in 1024-byte
// subpackets, ZEOF after them), ZFIN when no offer is left, "OO" at the
// end.
class ScriptedZmodemSender {
  public:
    explicit ScriptedZmodemSender(std::vector<Offer> offers) : offers_(std::move(offers)) {}

    // Flips one byte of the first data stream at that offset.
    long spoilAt = -1;
    bool silentOnZrpos = false;
    // How the subpackets before the last end (ZCRCQ asks for a ZACK).
    uint8_t midEnd = zmodem::kZcrcg;
    // Where the data for a ZRPOS starts: the asked position unless this
    // says otherwise (`round` counts the ZRPOS heard, from 0).
    std::function<uint32_t(uint32_t asked, std::size_t round)> dataFrom;
    // After the first ZRPOS: one bad subpacket, then a byte every `trickle_us`
    // for ten minutes, and silence on every later ZRPOS.
    int64_t trickle_us = 0;
    // Answers ZRINIT with ZRQINIT, 5 s later, this many times before it
    // offers a file (a sender that never hears the receiver).
    int zrqinitRepeats = 0;
    // Called when a ZRPOS is heard (the window shows the file by then).
    std::function<void()> onZrpos;

    std::vector<uint32_t> positionsAsked;
    std::vector<uint32_t> acksHeard;
    bool finished = false;

    void attach(ScriptedLine& line);

  private:
    void heard(ScriptedLine& line, uint8_t byte);
    void offerNext(ScriptedLine& line);
    void stream(ScriptedLine& line, uint32_t from);

    std::vector<Offer> offers_;
    std::size_t current_ = 0;
    zmodem::FrameWriter writer_;
    zmodem::FrameReader reader_;
};

// A YMODEM sender: block 0 on the receiver's "C", the data in 1024-byte
// blocks (each sent again on NAK), EOT until acknowledged, and the empty
// block 0 when no offer is left. Its blocks can be spoilt once, or one
// repeated for ever.
class ScriptedYmodemSender {
  public:
    explicit ScriptedYmodemSender(std::vector<Offer> offers) : offers_(std::move(offers)) {}

    enum class Spoil { None, Complement, Number };
    // The first time data block `spoiltBlock` (from 1) goes out, it goes
    // spoilt this way.
    Spoil spoil = Spoil::None;
    int spoiltBlock = 0;
    // After the first block is acknowledged, that block goes again on every
    // ACK, this many times.
    int repeatFirstBlock = 0;

    // The receiver's answer to each block sent (ACK, NAK, C, CAN), by its
    // place in the file (from 1; 0 for block 0).
    struct Answer {
        int block;
        uint8_t byte;
    };
    std::vector<Answer> answers;
    bool finished = false;
    bool cancelled = false;

    void attach(ScriptedLine& line);

  private:
    enum class State { Header, HeaderSent, DataStart, Block, Eot, Done };
    void heard(ScriptedLine& line, uint8_t byte);
    void sendBlock(ScriptedLine& line);

    std::vector<Offer> offers_;
    std::size_t current_ = 0;
    State state_ = State::Header;
    int block_ = 0;  // the data block out, from 1
    bool spoilt_ = false;
    int cans_ = 0;
};

}  // namespace kestrel::test
