// The transfer window: its picture in both character sets, the time and
// speed texts with their rounding, the messages area and the end signals.

#include "xmodem/transfer_window.h"

#include <gtest/gtest.h>

#include "support/screen_text.h"
#include "transfer/transfer_texts.h"
#include "xmodem_fixture.h"

namespace kestrel::test {
namespace {

using namespace xmodem;

// The times are in hundredths of a second and the cases sit on the rounding edge. 5850 is 58.5 s
// and goes down to the even 58, while 5950 is 59.5 s and goes up to the even 60, which carries
// into the minutes as 01:00. The hours field appears only from a full hour on: 359949 still reads
// 59:59, and 359950 rounds to 3600 s.
TEST(TransferTexts, TimeRoundsHalvesToEven) {
    const struct {
        Centiseconds elapsed;
        const char* text;
    } cases[] = {{0, "00:00"},         {5850, "00:58"},   {5950, "01:00"},     {5951, "01:00"},
                 {372500, "01:02:05"}, {359949, "59:59"}, {359950, "01:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(transfer_texts::timeText(c.elapsed), c.text) << c.elapsed;
}

// 12800 bytes in 56 s are 228.57 and show as 228.6; 200000 in 52.08 s are 3840.25 and show as
// 3840.2. Below one byte per second no zero stands before the point, but an elapsed time of zero,
// where no division is possible, gives "0.0". The trailing blanks belong to the expected text.
TEST(TransferTexts, SpeedInTenthsOfBytesPerSecond) {
    const struct {
        int32_t position;
        Centiseconds elapsed;
        const char* text;
    } cases[] = {{0, 0, "0.0     "},
                 {12800, 5600, "228.6   "},
                 {5, 1000, ".5   "},
                 {0, 100, ".0   "},
                 {200000, 5208, "3840.2   "}};
    for (const auto& c : cases) {
        EXPECT_EQ(transfer_texts::speedText(c.position, c.elapsed), c.text) << c.position;
    }
}

// Draws the program's own window without running a transfer: the tests fill in the TransferState
// that the window shows, call the window directly and read the result back from text memory.
class WindowTest : public XmodemFixture {
  protected:
    TransferWindow& window() { return xmodem().window(); }
    void draw(TransferMode mode, const Text& name) {
        program().screen().saveScreen(true);
        transfer().transferMode = mode;
        transfer().fileName = name;
        window().drawTransferWindow();
    }
};

TEST_F(WindowTest, DownloadWindowInBothCharacterSets) {
    draw(kDownloadCrc, "Games/Elite.prg");
    // Starting the clock at this moment makes the elapsed time zero, which the expected 00:00 and
    // 0.0 depend on.
    transfer().transferStart = program().clock().now();
    window().showProgress(0);
    EXPECT_EQ(shown(8, 18), block(R"(
     XMODEM DOWNLOAD: ESC TO ABORT

     FILE: GAMES/ELITE.PRG
     TIME: 00:00       SIZE:
      CPS: 0.0          POS: 0

    `MESSAGES````````ERRORS: 0``````



)"));
    EXPECT_EQ(attrAt(10, 6), 0x6F);   // labels light grey on blue
    EXPECT_EQ(attrAt(10, 12), 0x61);  // values white

    // The upper-case set: the same words, folded so they show as capitals.
    program().state().charset = Charset::Upper;
    // The state's character set decides how shown() decodes the screen, so it has to change
    // together with the displayed set, and the window is drawn afresh before it is read.
    program().characterSets().selectCharacterSet(Charset::Upper);
    draw(kDownloadCrc, "Games/Elite.prg");
    EXPECT_EQ(shown(8, 10), block(R"(
     XMODEM DOWNLOAD: ESC TO ABORT

     FILE: GAMES/ELITE.PRG)"));
}

TEST_F(WindowTest, UploadWindowShowsTheSizeAndCutsALongName) {
    writeFile("a-rather-long-file-name-here.seq", Text(1234, 'x'));
    // The file is open before the window is drawn, as the size shown is that of the open file. The
    // 32-character name keeps its last 21 characters behind three dots, 24 columns in all. TIME
    // stays blank because showProgress() is not called.
    transfer().file = dos().open("a-rather-long-file-name-here.seq", FileMode::ReadBinary);
    draw(kUpload, "a-rather-long-file-name-here.seq");
    EXPECT_EQ(shown(8, 11), block(R"(
      XMODEM UPLOAD: ESC TO ABORT

     FILE: ...NG-FILE-NAME-HERE.SEQ
     TIME:             SIZE: 1234)"));
    dos().close(transfer().file);
    transfer().file = 0;
}

TEST_F(WindowTest, MessagesScrollInYellowAndErrorsAreCounted) {
    draw(kDownloadCrc, "x");
    // The block messages take their number from this field, not from the caller.
    transfer().blockNumber = 5;
    for (const int16_t code :
         {kInitiating, kReceivingCrc, kDuplicateBlock, kNakForBlock, kTooManyDuplicates}) {
        window().showStatusMessage(code);
    }
    // Five messages: the oldest has gone; the 31-character one is cut.
    EXPECT_EQ(messages(), block(R"(
     Recieving file, CRC mode
     >> Duplicate block 5 <<
     >> NAK for block 5 <<
     ** Too many duplicate blocks *)"));
    EXPECT_EQ(attrAt(18, 6), 0x67);
    EXPECT_EQ(attrAt(18, 35), 0x67);  // padded with blanks to 30
    EXPECT_EQ(shown(14, 14), "    `MESSAGES````````ERRORS: 2``````");
}

TEST_F(WindowTest, UpperCaseSetShowsMessagesInLowerCaseCodes) {
    program().state().charset = Charset::Upper;
    draw(kDownloadCrc, "x");
    window().showStatusMessage(kTimeout);
    // Lower-case letters are what show as capitals in the upper-case set.
    const uint8_t* text = tm().machine().adapter().text.data();
    // Row 18 and column 9 count from 1, so this is cell 17 * 40 + 8 = 688. Each cell has two
    // bytes, the character first, hence the index cell * 2.
    const int cell = (18 - 1) * 40 + 9 - 1;  // the "T" of "Timeout"
    EXPECT_EQ(text[cell * 2], program().directVideo().asciiToScreen('t'));
    program().state().charset = Charset::Lower;
    // The new message scrolls the first one up and lands on row 18 again, so the same cell now
    // shows the code for the other set.
    window().showStatusMessage(kTimeout);
    EXPECT_EQ(text[cell * 2], program().directVideo().asciiToScreen('T'));
}

// Only kCompleted ends quietly. kCompletedUnconfirmed takes the same path as a time-out here:
// three rising tones, then the CANs. The reset in each round gives empty tone and line records, so
// the counts belong to one code alone.
TEST_F(WindowTest, ConfirmedEndPausesQuietlyAndAFailureSignals) {
    for (const int16_t code : {kCompleted, kCompletedUnconfirmed, kTimeout}) {
        SCOPED_TRACE(code);
        reset();
        writeFile("f", "data");
        transfer().file = dos().open("f", FileMode::ReadBinary);
        draw(kUpload, "f");
        const int64_t before = tm().now_us();
        window().reportStatus(code);
        const double seconds = static_cast<double>(tm().now_us() - before) / 1e6;
        EXPECT_EQ(transfer().file, 0);
        EXPECT_EQ(readFile("f"), "data");  // an upload's file is never deleted
        if (code == kCompleted) {
            EXPECT_NEAR(seconds, 2.5, 0.05);
            EXPECT_TRUE(tones().empty());
            EXPECT_EQ(line().sent(), "");
        } else {
            ASSERT_EQ(tones().size(), 3u);
            const int freqs[] = {300, 450, 600};
            // Lengths in fractions of the PC's timer tick, 18.2 to the second: 0.1 of a tick is
            // about 5.5 ms, 0.5 about 27.5 ms.
            const double ticks[] = {0.1, 0.2, 0.5};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(tones()[i].freq_hz, freqs[i]);
                EXPECT_NEAR(static_cast<double>(tones()[i].duration_us),
                            static_cast<double>(ticks[i]) / 18.2 * 1e6, 1000);
            }
            EXPECT_EQ(line().sent(), repeat(kCan, 4));
            // Half a second of quiet line, four CANs 0.25 s apart, 1.2 s.
            EXPECT_NEAR(seconds, 0.5 + 4 * 0.25 + 1.2, 0.1);
        }
    }
}

TEST_F(WindowTest, AKeyShortensTheEndPause) {
    writeFile("f", "data");
    transfer().file = dos().open("f", FileMode::ReadBinary);
    draw(kUpload, "f");
    // The key is already waiting when the pause begins, so the 2.5 s of virtual time shrink to
    // under 0.1 s.
    tm().type(" ");
    const int64_t before = tm().now_us();
    window().reportStatus(kCompleted);
    EXPECT_LT(tm().now_us() - before, 100'000);
}

// The same abort code is reported both times, so only the file's length, 0 or 5 bytes, decides
// whether it stays.
TEST_F(WindowTest, EmptyDownloadIsDeletedAtTheEndAndAFullOneKept) {
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty);
        reset();
        writeFile("d", empty ? "" : "block");
        transfer().file = dos().open("d", FileMode::ReadWrite);
        draw(kDownloadCrc, "d");
        window().reportStatus(kAbortAtConsole);
        EXPECT_EQ(fileExists("d"), !empty);
    }
}

}  // namespace
}  // namespace kestrel::test
