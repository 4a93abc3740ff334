// The whole program in a text terminal: kestrel --frontend=tty under tmux.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/screen_dump_reader.h"
#include "tmux_session.h"

namespace kestrel::test {
namespace {

constexpr const char* kBanner = "Kestrel Term v0.76";
constexpr const char* kClosingNotice = "Thank you for using Kestrel Term v0.76!";

// Both strings go into the shell line unquoted, so each can hold several words. The environment
// may set several variables, and the arguments come last, after the loopback line.
std::string kestrelCommand(const std::string& environment, const std::string& arguments) {
    return "env -u DISPLAY -u WAYLAND_DISPLAY -u KESTREL SHELL=/bin/sh " + environment + " " +
           shellQuote(KESTREL_TEST_BINARY) + " --frontend=tty --com1=loopback " + arguments;
}

class TtySessionTest : public ::testing::Test {
  protected:
    // The default pane is larger than the 40x25 picture, which leaves room for the border around
    // it.
    void start(const std::string& environment = "COLORTERM=truecolor",
               const std::string& arguments = "", int cols = 60, int rows = 32) {
        directory = makeTestDirectory();
        session = std::make_unique<TmuxSession>(kestrelCommand(environment, arguments), directory,
                                                cols, rows);
    }
    // query() strips the newline that tmux prints, so the flag can be compared with a bare 1.
    bool onAlternateScreen() { return session->query("#{alternate_on}") == "1"; }
    // This is the terminal's own cursor, not the block cursor that the program draws in its
    // picture.
    bool cursorShown() { return session->query("#{cursor_flag}") == "1"; }

    std::string directory;
    std::unique_ptr<TmuxSession> session;
};

// The border and banner colours the program programmed, from a headless
// screen dump of the same start: "R;G;B" of the border and of the
// banner's foreground.
std::pair<std::string, std::string> programmedColours() {
    const std::string dir = makeTestDirectory();
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the program starts.
    std::ofstream(dir + "/start.script") << "until Kestrel 500\ndump start.json\n";
    // runCommand returns only when the program has ended, so the dump can be read straight away.
    runCommand("cd " + shellQuote(dir) + " && env -u DISPLAY -u KESTREL " +
               shellQuote(KESTREL_TEST_BINARY) +
               " --frontend=headless --com1=loopback --script=start.script >/dev/null 2>&1");
    const Json dump = readJsonFile(dir + "/start.json");
    // An unreadable dump gives two empty strings, which the caller has to check for before it
    // searches with them.
    if (dump.is_discarded()) return {};
    const auto joined = [](const Json& rgb) {
        return std::to_string(rgb.at(0).get<int>()) + ";" + std::to_string(rgb.at(1).get<int>()) +
               ";" + std::to_string(rgb.at(2).get<int>());
    };
    for (int row = 0; row < static_cast<int>(dump.at("text").size()); ++row) {
        // Splitting the row into characters makes the position of the K a screen column, which a
        // byte offset would not be if a character took several bytes.
        const std::vector<std::string> shown = characters(dumpRow(dump, row));
        if (dumpRow(dump, row).find("Kestrel Term") == std::string::npos) continue;
        const auto col = std::find(shown.begin(), shown.end(), "K") - shown.begin();
        // The cells are one flat list of 40 to a row, each with its attribute second. The low four
        // bits of the attribute choose the foreground: 0x0D picks palette entry 13.
        const int attr = dump.at("cells").at(static_cast<std::size_t>(row * 40 + col)).at(1);
        return {joined(dump.at("border")), joined(dump.at("palette").at(attr & 15))};
    }
    return {};
}

TEST_F(TtySessionTest, BannerInTheProgrammedColoursOnTheAlternateScreen) {
    const auto [border, text] = programmedColours();
    ASSERT_FALSE(border.empty());
    ASSERT_FALSE(text.empty());
    start();
    ASSERT_TRUE(session->waitForText(kBanner)) << session->capture();
    EXPECT_TRUE(onAlternateScreen());
    EXPECT_FALSE(cursorShown());
    const std::string screen = session->capture(true);
    // The closing m makes sure the last number is whole. Without it, a blue of 1 would also match
    // 12 or 170.
    EXPECT_NE(screen.find("48;2;" + border + "m"), std::string::npos) << screen;
    const auto banner = screen.find("Kestrel Term");
    // A colour is sent ahead of the text it applies to, so the search runs backwards from the
    // banner.
    const auto colour = screen.rfind("38;2;" + text, banner);
    EXPECT_NE(colour, std::string::npos) << screen;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // Trailing blanks are dropped because the capture and the dump need not pad their rows alike.
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Many scrolled lines in several colours: the terminal ends up showing what
// the program's own screen holds, row for row.
TEST_F(TtySessionTest, ScrollingTextShowsAsTheProgramsScreen) {
    const std::string dir = makeTestDirectory();
    {
        std::ofstream stream(dir + "/scroll.seq", std::ios::binary);
        const char colours[] = {5, 28, 30, 31, static_cast<char>(158), static_cast<char>(159)};
        // 70 lines scroll a 25-row screen well past its start. Every third line is longer, so
        // characters left behind by a row that was not fully redrawn would show in the comparison.
        for (int i = 0; i < 70; ++i) {
            stream << colours[i % 6] << "LINE " << i << " OF THE SCROLL TEST"
                   << (i % 3 ? "" : " !!") << '\r';
        }
        // These capital letters are shown as small ones by the program's starting set, so the
        // script waits for zzend and the dump is searched for line. With no return after it, the
        // marker stays on the last row.
        stream << "ZZEND";
    }
    // The program's own screen, dumped by a script in the same run.
    std::ofstream(dir + "/end.script") << "until zzend 3000\nwait 20\ndump end.json\n";
    // start() would make a new directory, but the stream and the script must already be in place,
    // so the session is built here directly.
    directory = dir;
    session = std::make_unique<TmuxSession>(
        kestrelCommand("COLORTERM=truecolor", "--com1=file:scroll.seq --script=end.script B9600"),
        dir, 48, 29);
    // The pane's text is ignored: waitFor serves only as a timed loop until the dump file exists.
    ASSERT_TRUE(session->waitFor([&](const std::string&) {
        return std::ifstream(dir + "/end.json").good();
    })) << session->capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the dump is written whole
    const Json dump = readJsonFile(dir + "/end.json");
    ASSERT_FALSE(dump.is_discarded());
    std::string dumped;
    for (const auto& row : dump.at("text")) dumped += row.get<std::string>() + "\n";
    const std::vector<std::string> expected = lines(dumped);
    ASSERT_EQ(expected.size(), 25u);
    EXPECT_NE(expected[0].find("line"), std::string::npos) << "the screen has scrolled text";
    const std::vector<std::string> shown = lines(session->capture());
    // The picture is centred in the 48x29 pane: (29 - 25) / 2 = 2 rows above it and (48 - 40) / 2
    // = 4 columns to its left. At least 2 + 25 rows are therefore needed.
    ASSERT_GE(shown.size(), 27u);
    for (int row = 0; row < 25; ++row) {
        std::string text = shown[static_cast<size_t>(row + 2)];
        // A row trimmed to four characters or fewer holds only border. The test of the length also
        // keeps substr from throwing on a row shorter than its start position.
        text = text.size() > 4 ? text.substr(4) : "";
        EXPECT_EQ(text, expected[static_cast<size_t>(row)]) << "row " << row + 1;
    }
}

TEST_F(TtySessionTest, WithoutTrueColourTheNearestOf256) {
    start("COLORTERM=");
    ASSERT_TRUE(session->waitForText(kBanner)) << session->capture();
    const std::string screen = session->capture(true);
    EXPECT_NE(screen.find("48;5;"), std::string::npos);
    // The shortened pattern catches true-colour foregrounds and backgrounds alike, since 38;2; and
    // 48;2; both contain it.
    EXPECT_EQ(screen.find("8;2;"), std::string::npos);
}

TEST_F(TtySessionTest, HelpThenExitLeavesTheClosingNoticeOnTheNormalScreen) {
    start();
    ASSERT_TRUE(session->waitForText(kBanner)) << session->capture();
    session->sendKeys({"M-z"});
    ASSERT_TRUE(session->waitForText("Pop-Up Help")) << session->capture();
    session->sendKeys({"Escape"});
    // The help must be gone before the next key is sent, or Alt-X could reach the help box instead
    // of the terminal.
    ASSERT_TRUE(session->waitFor([](const std::string& s) {
        return s.find("Pop-Up Help") == std::string::npos;
    })) << session->capture();

    session->sendKeys({"M-x"});
    ASSERT_TRUE(session->waitForText("EXIT: ARE YOU SURE?")) << session->capture();
    session->sendKeys({"y"});
    // The status is printed only after the program has ended, so the checks below see the terminal
    // as it was left behind.
    ASSERT_TRUE(session->waitForText("STATUS=0")) << session->capture();
    EXPECT_NE(session->capture().find(kClosingNotice), std::string::npos) << session->capture();
    EXPECT_FALSE(onAlternateScreen());
    EXPECT_TRUE(cursorShown());
}

// The terminal's bracketed paste is typed to the line (the loopback shows
// it back); what PETSCII lacks is counted along the bottom border.
TEST_F(TtySessionTest, APasteIsTypedToTheLineAndTheLeftOutAreCounted) {
    start();
    ASSERT_TRUE(session->waitForText(kBanner)) << session->capture();
    // The two accented letters take four bytes in UTF-8, but the notice counts characters and so
    // must say 2. The plain t between them stays.
    session->paste("Hello \xc3\xa9t\xc3\xa9!");
    ASSERT_TRUE(session->waitForText("Hello t!")) << session->capture();
    EXPECT_NE(session->capture().find("Pasted; 2 characters PETSCII lacks were left out"),
              std::string::npos)
        << session->capture();
}

TEST_F(TtySessionTest, EscStopsAPasteThatIsStillBeingTyped) {
    start("COLORTERM=truecolor", "--paste-delay=50");
    ASSERT_TRUE(session->waitForText(kBanner)) << session->capture();
    std::string text;
    for (int line = 1; line <= 9; ++line) text += "line " + std::to_string(line) + "\n";
    session->paste(text);
    // Escape may be sent only once the first line shows, because the paste has to be under way to
    // be stopped.
    ASSERT_TRUE(session->waitForText("line 1")) << session->capture();
    session->sendKeys({"Escape"});
    ASSERT_TRUE(session->waitForText("paste stopped")) << session->capture();
    // Nine lines with half a second after each would take over four seconds.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    // The wait is longer than the rest of the paste would need, so a missing last line means it
    // was stopped and not merely late.
    EXPECT_EQ(session->capture().find("line 9"), std::string::npos) << session->capture();
}

TEST_F(TtySessionTest, SpeakerPlaysThroughTheSoundCardWhenThereIsOne) {
    // SDL's disk audio driver stands for the sound card: Ctrl-G goes out,
    // comes back through the loopback line, and its tone is written there.
    const std::string dir = makeTestDirectory();
    const std::string audio = dir + "/audio.raw";
    start("COLORTERM=truecolor SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=1 SDL_DISKAUDIOFILE=" +
          shellQuote(audio));
    ASSERT_TRUE(session->waitForText(kBanner)) << session->capture();
    session->sendKeys({"C-g"});
    bool sounded = false;
    // Tries for up to 100 * 50 ms, or five seconds. A file that does not exist yet reads as empty
    // and just leads to another try.
    for (int i = 0; i < 100 && !sounded; ++i) {
        std::ifstream in(audio, std::ios::binary);
        const std::string samples((std::istreambuf_iterator<char>(in)), {});
        // Silence is written as zero bytes, so the first other byte means that a tone was played.
        sounded = samples.find_first_not_of('\0') != std::string::npos;
        if (!sounded) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(sounded) << "no tone in " << audio;
}

TEST_F(TtySessionTest, ResizeShowsTheNoticeThenRedrawsThePicture) {
    start();
    ASSERT_TRUE(session->waitForText(kBanner)) << session->capture();
    // 30x20 is too small in both directions. The later 50x30 has room for the picture again.
    session->resize(30, 20);
    ASSERT_TRUE(session->waitForText("Kestrel Term needs 40x25")) << session->capture();
    session->resize(50, 30);
    ASSERT_TRUE(session->waitForText(kBanner)) << session->capture();
    EXPECT_EQ(session->capture().find("needs 40x25"), std::string::npos);
}

TEST_F(TtySessionTest, UsageScreenPrintsOnTheNormalScreen) {
    // The question mark reaches the shell unquoted. The directory is new and empty, so the pattern
    // matches no file and is passed on as it stands.
    start("COLORTERM=truecolor", "?");
    ASSERT_TRUE(session->waitForText("STATUS=0")) << session->capture();
    const std::string screen = session->capture();
    EXPECT_NE(screen.find("KESTREL"), std::string::npos) << screen;
    EXPECT_FALSE(onAlternateScreen());
    EXPECT_TRUE(cursorShown());
}

TEST_F(TtySessionTest, ShellRunsInTheSameTerminalThenTheScreenComesBack) {
    start();
    ASSERT_TRUE(session->waitForText(kBanner)) << session->capture();
    session->sendKeys({"M-j"});
    ASSERT_TRUE(session->waitForText("Type EXIT to return to Kestrel Term")) << session->capture();
    EXPECT_FALSE(onAlternateScreen());
    // The shell has a terminal in its usual modes: what is typed echoes and
    // Return ends the line.
    session->sendKeys({"echo shell-$((6*7))", "Enter"});
    // The typed line echoes with the sum still unworked, so shell-42 can appear only if the shell
    // really ran the command.
    ASSERT_TRUE(session->waitForText("shell-42")) << session->capture();
    session->sendKeys({"exit", "Enter"});
    // Both conditions are checked in one wait, because the switch of screens and the redrawn
    // banner need not arrive together.
    ASSERT_TRUE(session->waitFor([this](const std::string& s) {
        return onAlternateScreen() && s.find(kBanner) != std::string::npos;
    })) << session->capture();
    EXPECT_FALSE(cursorShown());

    // Keys reach the program again: Alt-X y ends it.
    session->sendKeys({"M-x"});
    ASSERT_TRUE(session->waitForText("EXIT: ARE YOU SURE?")) << session->capture();
    session->sendKeys({"y"});
    ASSERT_TRUE(session->waitForText("STATUS=0")) << session->capture();
}

TEST_F(TtySessionTest, TerminationSignalStillGivesTheTerminalBack) {
    start();
    ASSERT_TRUE(session->waitForText(kBanner)) << session->capture();
    // The program is the pane shell's child.
    const std::string pid = runCommand("pgrep -P " + session->query("#{pane_pid}"));
    // The shell stays as the parent because it has the status still to print, and env replaces
    // itself with the program, so the child's id is the program's.
    ASSERT_FALSE(pid.empty());
    runCommand("kill -TERM " + pid);
    // Any status is accepted here. What matters is that the program has ended and the terminal is
    // back on its normal screen with the cursor on.
    ASSERT_TRUE(session->waitForText("STATUS=")) << session->capture();
    EXPECT_FALSE(onAlternateScreen());
    EXPECT_TRUE(cursorShown());
}

}  // namespace
}  // namespace kestrel::test
