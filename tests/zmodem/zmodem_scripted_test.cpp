// The ZMODEM download on the virtual clock against a small scripted sender:
// the start from the terminal loop, names the BBS sends (hostile ones,
// taken ones), resuming a partial file, a spoilt subpacket answered with
// ZRPOS, Esc, and a sender that goes quiet.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/program.h"
#include "platform/pc/frontend.h"
#include "platform/pc/keyboard_queue.h"
#include "program_rig.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"
#include "zmodem/zmodem_codes.h"
#include "zmodem/zmodem_frames.h"
#include "zmodem/zmodem_link.h"

namespace kestrel::test {
namespace {

using namespace zmodem;

struct Offer {
    Text name;
    Text data;
};

// Answers the terminal's headers as a ZMODEM sender does: ZFILE for each
// offer on ZRINIT, the data from the asked position on ZRPOS (in 1024-byte
// subpackets, ZEOF after them), ZFIN when no offer is left, "OO" at the
// end. `spoil` flips one byte of the first data stream at that offset.
class ScriptedSender {
  public:
    explicit ScriptedSender(std::vector<Offer> offers) : offers_(std::move(offers)) {}

    // File offset that picks the subpacket to spoil, -1 for none. It goes back to -1 once used, so
    // the data sent again is good.
    long spoilAt = -1;
    bool silentOnZrpos = false;
    // Gets an entry for each ZRPOS, repeats and unanswered ones included, so a test can read where
    // and how often the terminal asked.
    std::vector<uint32_t> positionsAsked;
    bool finished = false;

    void attach(ScriptedLine& line) {
        // The responder keeps a bare pointer to this sender, which therefore has to outlive the
        // line's use of it.
        line.setResponder([this](ScriptedLine& l, uint8_t byte) { heard(l, byte); });
        line.queueReceive("rz\r" + writer_.hexHeader(Header::at(kZrqinit, 0)));
    }

  private:
    // Gets one byte at a time; reader_ keeps its state between calls, and nothing is answered
    // until a whole header has been read.
    void heard(ScriptedLine& line, uint8_t byte) {
        if (reader_.feed(byte) != FrameReader::Event::Header) return;
        const Header header = reader_.header();
        switch (header.type) {
            case kZrinit:
                if (current_ < offers_.size()) {
                    const Offer& offer = offers_[current_];
                    line.queueReceive(
                        writer_.binaryHeader(Header::flags(kZfile, 1), true) +
                        writer_.subpacket(
                            fileInfoData(offer.name, static_cast<int32_t>(offer.data.size()), 1, 0),
                            kZcrcw, true));
                    // current_ counts the offers made, so the file being sent is current_ - 1. A
                    // ZRPOS therefore has to come after a ZRINIT that brought an offer, and each
                    // further ZRINIT moves on to the next file.
                    ++current_;
                } else {
                    line.queueReceive(writer_.hexHeader(Header::at(kZfin, 0)));
                }
                break;
            case kZrpos: {
                positionsAsked.push_back(header.position());
                if (silentOnZrpos) break;
                const Text& data = offers_[current_ - 1].data;
                Text stream = writer_.binaryHeader(Header::at(kZdata, header.position()), true);
                // Subpackets are cut from the asked position, not at multiples of 1024: 5000 bytes
                // resumed at 1800 go out from 1800, 2824, 3848 and 4872, the last one with 128
                // bytes and ZCRCE.
                for (std::size_t at = header.position(); at < data.size(); at += 1024) {
                    Text chunk = data.substr(at, 1024);
                    const bool last = at + 1024 >= data.size();
                    Text wire = writer_.subpacket(chunk, last ? kZcrce : kZcrcg, true);
                    // An offset of 2500 falls in the chunk from 2048 to 3071, so byte 452 of that
                    // subpacket's wire form is flipped. Escapes ahead of it can shift which data
                    // byte that is, but the index stays in range, as escaping does not shorten a
                    // chunk.
                    if (spoilAt >= 0 && static_cast<std::size_t>(spoilAt) >= at &&
                        static_cast<std::size_t>(spoilAt) < at + chunk.size()) {
                        // The byte after the subpacket's start: its CRC fails.
                        wire[static_cast<std::size_t>(spoilAt) - at] ^= 0x01;
                        spoilAt = -1;
                    }
                    stream += wire;
                }
                // The loop writes nothing for an empty file, so an empty subpacket closes the
                // ZDATA frame before the ZEOF header.
                if (data.empty()) stream += writer_.subpacket({}, kZcrce, true);
                // ZEOF carries the file's full size, wherever the data started.
                stream += writer_.hexHeader(Header::at(kZeof, static_cast<uint32_t>(data.size())));
                line.queueReceive(stream);
                break;
            }
            case kZfin:
                line.queueReceive("OO");
                finished = true;
                break;
            default:
                break;
        }
    }

    std::vector<Offer> offers_;
    std::size_t current_ = 0;
    FrameWriter writer_;
    FrameReader reader_;
};

// Presses a key the moment a condition holds, from inside the program's
// waits (the download runs to its end inside one terminal-loop pass).
class KeyAtMoment : public Frontend {
  public:
    KeyAtMoment(Text key, std::function<bool()> when)
        : key_(std::move(key)), when_(std::move(when)) {}
    void pump(Machine& machine) override {
        // The condition is not asked again after the press, so the key goes in once even if the
        // condition holds again later.
        if (!pressed_ && when_()) {
            machine.keyboard().push(key_);
            pressed_ = true;
        }
    }
    void waitEvents(std::vector<pollfd>&, int64_t) override {}
    bool pressed() const { return pressed_; }

  private:
    Text key_;
    std::function<bool()> when_;
    bool pressed_ = false;
};

class ZmodemScripted : public ProgramRig {
  protected:
    // Runs the terminal loop until the batch window has ended a transfer.
    void runDownload(ScriptedSender& sender) {
        sender.attach(tm_.line());
        // The condition does the work: each check runs one pass of the terminal loop, then looks
        // whether a transfer has ended. The ASSERT below leaves just this helper, so after a
        // failure the test still goes on to its own checks.
        const bool ended = tm_.runUntil(
            [&] {
                program_->loopPass();
                return program_->batch().window().finishes() > 0;
            },
            200'000'000);
        ASSERT_TRUE(ended);
    }
    std::string file(const std::string& name) { return ScratchDir::read(dir_ / name); }
    bool exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }
    const std::vector<Text>& messages() { return program_->batch().window().messages(); }
    bool said(const Text& text) {
        for (const Text& m : messages()) {
            if (m == text) return true;
        }
        return false;
    }
    std::string messageLog() {
        std::string log;
        for (const Text& m : messages()) log += m + "\n";
        return log;
    }
};

struct NameCase {
    Text sent;
    std::string saved;
};

TEST_F(ZmodemScripted, NamesFromTheBbsStayInTheFolderWithoutControlBytes) {
    // The order matters for the last two: ".." comes down to nothing and takes "download", so the
    // empty name after it gets "download-1".
    const NameCase cases[] = {
        {"../../x", "x"},
        {"/etc/passwd", "passwd"},
        {"c:\\dos\\game.prg", "game.prg"},
        {"bad\x01\x1b[2Jname.seq", "bad[2Jname.seq"},
        {"..hidden", "hidden"},
        {"..", "download"},
        {"", "download-1"},
    };
    std::vector<Offer> offers;
    // The data carries the expected name, so a file's content shows which offer landed in it.
    for (const NameCase& c : cases) offers.push_back({c.sent, "data of " + c.saved});
    ScriptedSender sender(offers);
    runDownload(sender);
    EXPECT_EQ(program_->batch().window().lastMessage(), "Transfer completed") << messageLog();
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.saved);
        ASSERT_TRUE(exists(c.saved)) << messageLog();
    }
    EXPECT_EQ(file("x"), "data of x");
    EXPECT_EQ(file("download-1"), "data of download-1");
    // Only the names above were made, all in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              static_cast<long>(std::size(cases)));
}

TEST_F(ZmodemScripted, DownloadsGoToTheDownloadFolder) {
    std::filesystem::create_directory(dir_ / "dl");
    ScratchDir::write(dir_ / "dl/two.bin", "taken");
    program_->folders().setDownloadFolder(dir_ / "dl");
    ScriptedSender sender(std::vector<Offer>{{"../two.bin", "in the folder"}});
    runDownload(sender);
    EXPECT_EQ(file("dl/two-1.bin"), "in the folder");
    EXPECT_EQ(file("dl/two.bin"), "taken");
    // This is where "../two.bin" would have landed, one level above dl, had its path been
    // followed.
    EXPECT_FALSE(exists("two.bin"));
}

TEST_F(ZmodemScripted, ATakenNameGetsTheNextNumberAndTheWindowSaysSo) {
    // Both older files are longer than the 3 bytes offered, so neither can be a part to resume and
    // the name has to move on to the next number.
    ScratchDir::write(dir_ / "two.bin", "an older two, longer than the offer");
    ScratchDir::write(dir_ / "two-1.bin", "another");
    ScriptedSender sender(std::vector<Offer>{{"two.bin", "new"}});
    runDownload(sender);
    EXPECT_EQ(file("two.bin"), "an older two, longer than the offer");
    EXPECT_EQ(file("two-1.bin"), "another");
    EXPECT_EQ(file("two-2.bin"), "new");
    EXPECT_TRUE(said("Saved as two-2.bin")) << messageLog();
}

TEST_F(ZmodemScripted, APartialFileResumesOnlyWhenTheUserSaysYes) {
    const Text data = patterned(5000);
    ScratchDir::write(dir_ / "part.bin", data.substr(0, 1800));
    ScratchDir::write(dir_ / "left.bin", data.substr(0, 1800));
    ScriptedSender sender(std::vector<Offer>{{"part.bin", data}, {"left.bin", data}});
    // Yes to the first question; the second one goes unanswered.
    KeyAtMoment yes("y", [&] { return program_->batch().window().asking(); });
    // The key is pressed once, so the second question gets no answer and left.bin is treated as a
    // taken name.
    tm_.machine().setFrontend(&yes);
    runDownload(sender);
    // 1800 is part.bin being resumed; 0 is the second offer, sent whole into left-1.bin.
    EXPECT_EQ(sender.positionsAsked, (std::vector<uint32_t>{1800, 0})) << messageLog();
    EXPECT_EQ(file("part.bin"), data);
    EXPECT_EQ(file("left.bin"), data.substr(0, 1800));
    EXPECT_EQ(file("left-1.bin"), data);
    EXPECT_TRUE(said("Resuming at 1800")) << messageLog();
    // The frontend is a local that ends with this body, so the machine must let go of it first.
    tm_.machine().setFrontend(nullptr);
}

TEST_F(ZmodemScripted, ASpoiltSubpacketIsAskedForAgainAndNeverWritten) {
    const Text data = patterned(6000);
    ScriptedSender sender(std::vector<Offer>{{"spoilt.bin", data}});
    sender.spoilAt = 2500;  // in the third subpacket
    runDownload(sender);
    // The two good subpackets cover 0 to 2047, so the terminal asks from 2048, not from the spoilt
    // byte. One error is counted, although the subpackets after the spoilt one were already
    // queued.
    EXPECT_EQ(sender.positionsAsked, (std::vector<uint32_t>{0, 2048})) << messageLog();
    EXPECT_EQ(file("spoilt.bin"), data);
    EXPECT_EQ(program_->batch().window().errorCount(), 1);
}

TEST_F(ZmodemScripted, EscCancelsWithTheCancelSequenceAndKeepsNoEmptyFile) {
    ScriptedSender sender(std::vector<Offer>{{"stalled.bin", patterned(3000)}});
    sender.silentOnZrpos = true;
    // A ZRPOS means the offer was taken up, so Esc comes while the terminal waits for data that
    // does not arrive. With no byte received there is no part worth keeping.
    KeyAtMoment esc("\x1b", [&] { return !sender.positionsAsked.empty(); });
    tm_.machine().setFrontend(&esc);
    runDownload(sender);
    tm_.machine().setFrontend(nullptr);
    EXPECT_EQ(program_->batch().window().lastMessage(), "** Abort at console **");
    EXPECT_NE(tm_.line().sent().find(cancelSequence()), Text::npos);
    EXPECT_FALSE(exists("stalled.bin"));
}

TEST_F(ZmodemScripted, ASenderThatGoesQuietEndsInATimeout) {
    ScriptedSender sender(std::vector<Offer>{{"quiet.bin", patterned(3000)}});
    sender.silentOnZrpos = true;
    const int64_t start = tm_.now_us();
    runDownload(sender);
    EXPECT_EQ(program_->batch().window().lastMessage(), "** Timeout **");
    // Asked again while waiting, and given up after about a minute.
    EXPECT_GT(sender.positionsAsked.size(), 3u);
    // Virtual time in microseconds: more than 60 seconds and less than 90.
    EXPECT_GT(tm_.now_us() - start, 60'000'000);
    EXPECT_LT(tm_.now_us() - start, 90'000'000);
}

}  // namespace
}  // namespace kestrel::test
