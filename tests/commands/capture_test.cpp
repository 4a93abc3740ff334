// Alt-W session capture and the Alt-V / Shift-F12 screen save: the capture
// appends what the terminal shows and stops on the second Alt-W, the .seq
// written from a screen draws the same cells again in a fresh terminal.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "capture/screen_seq.h"
#include "command_fixture.h"
#include "support/scratch_dir.h"

namespace kestrel::test {

namespace {

const Text kAltW = extendedKey(scan::kAltW);
const Text kAltV = extendedKey(scan::kAltV);
const Text kShiftF12 = extendedKey(scan::kShiftF12);

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the test in a scratch directory: the program's file names are
// relative to the current directory.
class InScratchDir {
  public:
    InScratchDir() : home_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.path());
    }
    ~InScratchDir() { std::filesystem::current_path(home_); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

  private:
    ScratchDir dir_;
    std::filesystem::path home_;
};

// Shows a PETSCII stream through the terminal loop of `program` and hides
// the block cursor, so that only the drawn cells remain. The last byte
// reaches the ring a character time after the line gave it up.
void show(TestMachine& tm, Program& program, const std::string& stream) {
    tm.line().queueReceive(stream);
    ASSERT_TRUE(tm.runUntil(
        [&] {
            program.loopPass();
            return tm.line().pendingReceive() == 0 && program.uart().comReceiveCount() == 0;
        },
        60'000'000));
    tm.runUntil(
        [&] {
            program.loopPass();
            return false;
        },
        100'000);
    program.screen().drawCursor(CursorDraw::Hide);
}

class Capture : public CommandFixture {
  protected:
    // Shows `bytes` as received from the BBS through the terminal loop.
    void receive(const Text& bytes) { show(tm_, program_, bytes); }

    InScratchDir dir_;
};

TEST_F(Capture, AltWAppendsWhatTheTerminalShowsUntilTheSecondAltW) {
    { std::ofstream(dir_ / "session.txt") << "OLD|"; }
    receive("before ");
    tm_.type("session.txt\r");
    EXPECT_EQ(dispatch(kAltW), "");
    EXPECT_TRUE(program_.capture().active());
    EXPECT_EQ(tm_.machine().marks().captureFile(), "session.txt");
    receive("HELLO ");
    receive("\x93WORLD");
    EXPECT_EQ(dispatch(kAltW), "");
    EXPECT_FALSE(program_.capture().active());
    EXPECT_EQ(tm_.machine().marks().captureFile(), "");
    receive("after");
    EXPECT_EQ(readFile(dir_ / "session.txt"), "OLD|HELLO \x93WORLD");
}

// The capture keeps what the BBS sent, so its name is taken in the download
// folder the prompt shows, also after an upload asked for a name.
TEST_F(Capture, TheNameIsTakenInTheDownloadFolderThePromptShows) {
    std::filesystem::create_directory(dir_ / "down");
    std::filesystem::create_directory(dir_ / "up");
    program_.folders().setDownloadFolder(dir_ / "down");
    program_.folders().setUploadFolder(dir_ / "up");
    program_.xmodem().setTransferMode(xmodem::kUpload);  // the last transfer was an upload
    Timeline timeline(tm_);
    std::string folderLine;
    timeline.at(10, [&] {
        folderLine = rowText(13);
        tm_.type("log.txt\r");
    });
    dispatch(kAltW);
    ASSERT_TRUE(program_.capture().active());
    EXPECT_NE(folderLine.find("/DOWN"), std::string::npos) << folderLine;
    receive("HELLO");
    dispatch(kAltW);
    EXPECT_EQ(readFile(dir_ / "down/log.txt"), "HELLO");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "log.txt"));
}

TEST_F(Capture, EscAtTheNameLeavesNoFileAndABadNameSaysSo) {
    const ScreenCells before = cells();
    tm_.type("x\x1b");
    EXPECT_EQ(dispatch(kAltW), "");
    EXPECT_FALSE(program_.capture().active());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
    EXPECT_EQ(cells(), before);

    // A directory that does not exist: the prompt's error box, no capture.
    tm_.type("no/such/dir/file\r");
    Timeline timeline(tm_);
    std::string shown;
    timeline.at(50, [&] { shown = rowText(12); });
    EXPECT_EQ(dispatch(kAltW), "");
    EXPECT_EQ(shown, "ERROR: BAD FILENAME");
    EXPECT_FALSE(program_.capture().active());
    EXPECT_EQ(cells(), before);
}

// While it lives, files cannot grow: a write fails as on a full disk.
// (File prompts take only regular files, so /dev/full is no longer one.)
class FilesCannotGrow {
  public:
    FilesCannotGrow() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FilesCannotGrow() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FilesCannotGrow(const FilesCannotGrow&) = delete;
    FilesCannotGrow& operator=(const FilesCannotGrow&) = delete;

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(Capture, AFailedWriteStopsTheCaptureAndSaysSo) {
    tm_.type("full.txt\r");
    dispatch(kAltW);
    ASSERT_TRUE(program_.capture().active());
    Timeline timeline(tm_);
    std::string shown;
    timeline.at(50, [&] { shown = rowText(12); });
    {
        FilesCannotGrow full;
        receive("X");
    }
    EXPECT_EQ(shown, "CAPTURE STOPPED: CANNOT WRITE");
    EXPECT_FALSE(program_.capture().active());
    EXPECT_EQ(tm_.machine().marks().captureFile(), "");
}

TEST_F(Capture, TheTranscriptLeavesOutWhatATransferTakes) {
    tm_.type("t.txt\r");
    dispatch(kAltW);
    receive("MENU");
    // Bytes a transfer reads go past the terminal loop.
    tm_.line().queueReceive("BLOCK");
    ASSERT_TRUE(tm_.runUntil([&] { return program_.uart().comReceiveCount() == 5; }, 5'000'000));
    for (int i = 0; i < 5; ++i) program_.uart().comReadByte();
    receive("BACK");
    dispatch(kAltW);
    EXPECT_EQ(readFile(dir_ / "t.txt"), "MENUBACK");
}

// Screens drawn by PETSCII streams: the .seq made from each must draw the
// same 1000 cells in a fresh terminal.
struct SeqCase {
    const char* name;
    std::string stream;
};

std::string fullScreen() {
    // Every cell written, in changing colours and reverse, up to the last
    // cell of row 25, which must not scroll the screen.
    std::string s = "\x93\x0e";
    const uint8_t colours[] = {5, 28, 159, 156, 30, 31, 158, 129};
    for (int i = 0; i < 999; ++i) {
        if (i % 7 == 0) s += static_cast<char>(colours[(i / 7) % 8]);
        if (i % 11 == 0) s += (i / 11) % 2 ? "\x12" : "\x92";
        s += static_cast<char>(i % 3 == 0 ? 'A' + i % 26 : 0xA0 + i % 32);
    }
    return s;
}

class SeqRoundTrip : public CommandFixture, public ::testing::WithParamInterface<SeqCase> {};

TEST_P(SeqRoundTrip, TheSeqDrawsTheSameCellsInAFreshTerminal) {
    show(tm_, program_, GetParam().stream);
    SeqScreen seq;
    std::copy(adapter().text.begin(), adapter().text.begin() + 2000, seq.cells.begin());
    seq.charset = state().charset;
    const Pen& pen = program_.display().pen();
    seq.background = pen.background;
    seq.foreground = pen.foreground;
    seq.reverse = pen.reverse;
    seq.cursorRow = program_.screen().cursor().row;
    seq.cursorCol = program_.screen().cursor().col;

    TestMachine fresh;
    Program replay(fresh.platform());
    replay.startUp();
    show(fresh, replay, screenToSeq(seq));
    const auto& text = fresh.machine().adapter().text;
    EXPECT_TRUE(std::equal(text.begin(), text.begin() + 2000, seq.cells.begin()));
    EXPECT_EQ(replay.state().charset, seq.charset);
    EXPECT_EQ(replay.screen().cursor(), (ScreenPosition{seq.cursorRow, seq.cursorCol}));
    EXPECT_EQ(replay.display().pen().foreground, seq.foreground);
    EXPECT_EQ(replay.display().pen().reverse, seq.reverse);
}

std::string demoSeq() {
    return readFile(std::string(KESTREL_TEST_SOURCE_DIR) + "/docs/demo.seq");
}

INSTANTIATE_TEST_SUITE_P(
    Screens, SeqRoundTrip,
    ::testing::Values(SeqCase{"Demo", demoSeq()}, SeqCase{"EveryCellUpToTheLast", fullScreen()},
                      // Set 0 graphics on a green background, text in the last column.
                      SeqCase{"GraphicsOnGreen", "\x8e\x02\x1e\x05\x93\xb0\xc3\xae\r\x1c" +
                                                     std::string(39, ' ') + "X\x11\x11\x9eZ"},
                      // Spaces in another colour than the clear's, a blank last row.
                      SeqCase{"ColouredBlanks", "\x93\x1c\x12   \x92\x05hi\r\r\x9f   "}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(Capture, AltVAndShiftF12WriteNumberedSeqFilesAndSayWhere) {
    receive("\x93\x1cRED");
    const std::pair<Text, std::string> saves[] = {{kAltV, "kestrel-001.seq"},
                                                  {kShiftF12, "kestrel-002.seq"}};
    for (const auto& [key, name] : saves) {
        Timeline timeline(tm_);
        std::string shown;
        timeline.at(50, [&] { shown = rowText(12); });
        EXPECT_EQ(dispatch(key), "");
        // The notice in the active set's capitals.
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(shown, "SCREEN SAVED TO " + upper);
        const std::string file = readFile(dir_ / name);
        EXPECT_NE(file.find("\x1c\x52\x45\x44"), std::string::npos) << name;
    }
}

}  // namespace

}  // namespace kestrel::test
