// The whole program as a user starts it: the texts it prints on standard
// output when it cannot start, the usage screen, the platform's own options,
// a headless run with a script, and the clean end on SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/host/bounded_text_file.h"
#include "run_binary.h"
#include "support/dos_texts.h"
#include "support/screen_dump_reader.h"

namespace kestrel::test {
namespace {

RunResult run(std::vector<std::string> args,
              std::vector<std::pair<std::string, std::string>> env = {}) {
    RunOptions options;
    options.args = std::move(args);
    options.env = std::move(env);
    return runKestrelBinary(options);
}

TEST(Startup, UsageScreenIsAllThatIsPrinted) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"?"}, {"HELP"}, {"help"}, {"?", "2", "B1200"}, {"2", "b1200", "Help", "7e1"}}) {
        const RunResult result = run(args);
        EXPECT_EQ(result.status, 0) << args[0];
        EXPECT_EQ(result.out, kUsageScreen) << args[0];
        EXPECT_EQ(result.err, "") << args[0];
    }
}

TEST(Startup, PlatformHelpComesBeforeTheUsageScreen) {
    const RunResult result = run({"--help"});
    EXPECT_EQ(result.status, 0);
    ASSERT_GT(result.out.size(), kUsageScreen.size());
    EXPECT_EQ(result.out.substr(result.out.size() - kUsageScreen.size()), kUsageScreen);
    EXPECT_NE(result.out.find("--com1=LINE"), std::string::npos);
}

TEST(Startup, VersionPrintsTheVersion) {
    const RunResult result = run({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Kestrel Term v0.76\n");
}

TEST(Startup, BadPlatformOptionsAreOneLineAndStatusTwo) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"--frobnicate"},
                                                                  {"--com1=carrier-pigeon"},
                                                                  {"--com5=none"},
                                                                  {"--frontend=vr"},
                                                                  {"--com1=tcp:nohost"},
                                                                  {"--com2"}}) {
        const RunResult result = run(args);
        EXPECT_EQ(result.status, 2) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
        ASSERT_FALSE(result.err.empty()) << args[0];
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
}

// A phone book or a script named by the user that is not a text file to
// read: refused before anything starts, never read until memory runs out
// (/dev/zero) or waited on (a FIFO nobody writes).
TEST(Startup, PhoneBookAndScriptMustBeBoundedRegularFiles) {
    const std::string dir = makeTempDirectory();
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    writeFile(dir + "/long", "555-0100 " + std::string(5000, 'x') + ":23\n");
    // Short lines, but more of them than any phone book or script has.
    writeFile(dir + "/huge", std::string(kMaxTextFile + 1, '\n'));
    struct Case {
        const char* option;
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"--phonebook=", "/dev/zero", "not a regular file"},
        {"--script=", "/dev/zero", "not a regular file"},
        {"--phonebook=", fifo, "not a regular file"},
        {"--script=", fifo, "not a regular file"},
        {"--phonebook=", dir + "/long", "line 1 is longer than 4096 characters"},
        {"--script=", dir + "/long", "line 1 is longer than 4096 characters"},
        {"--phonebook=", dir + "/huge", "larger than 16777216 bytes"},
        {"--script=", dir + "/huge", "larger than 16777216 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + c.path);
        const RunResult result = run({"--frontend=headless", c.option + c.path});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
    std::filesystem::remove_all(dir);
}

TEST(Startup, AbsentComPortGivesTheModemErrorText) {
    // COM2 has no UART by default.
    const RunResult result = run({"2", "--frontend=headless"});
    // A script that started the program can tell it did not run.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kModemError);
}

TEST(Startup, MissingCharacterSetGivesItsErrorText) {
    const RunResult result =
        run({"--frontend=headless", "--com1=none", "1"}, {{"KESTREL", "/nonexistent"}});
    // COM1 none fails first; with a line there the charset is looked for.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kModemError);

    const RunResult missing =
        run({"--frontend=headless", "--com1=modem"}, {{"KESTREL", "/nonexistent"}});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, kCharsetError);
}

class HeadlessRun : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = makeTempDirectory(); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    RunResult runScript(const std::string& script, std::vector<std::string> extra = {}) {
        writeFile(dir_ + "/script.txt", script);
        RunOptions options;
        options.args = {"--frontend=headless", "--script=" + dir_ + "/script.txt"};
        options.args.insert(options.args.end(), extra.begin(), extra.end());
        options.workingDirectory = dir_;
        return runKestrelBinary(options);
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A JSON dump the script wrote.
    Json dump(const std::string& file) { return readJsonFile(dir_ + "/" + file); }
    // Row `row` (from 0) of a dump's text, blanks at its end removed.
    std::string row(const std::string& file, int row) {
        return trimmedRight(dumpRow(dump(file), row));
    }
    std::string dir_;
};

TEST_F(HeadlessRun, OneSecondAfterStartTheTerminalScreenIsUp) {
    const RunResult result = runScript("wait 100\ndump screen.json\n");
    EXPECT_EQ(result.status, 0) << result.err;
    const Json screen = dump("screen.json");
    ASSERT_FALSE(screen.is_discarded());
    EXPECT_EQ(screen["mode"], 1);
    EXPECT_EQ(screen["charset"], 1);
    EXPECT_EQ(screen["cursor"], Json({8, 1}));
    EXPECT_EQ(row("screen.json", 0), "Kestrel Term v0.76");
    EXPECT_EQ(row("screen.json", 4), "2400 baud set, Alt-B to change.");
    EXPECT_EQ(row("screen.json", 5), "Hit Alt-Z for help on more options!");
    // The sixteen Commodore 64 colours as the VGA path programs them: the
    // 6-bit DAC values, shown widened to 8 bits.
    const int dac[16][3] = {{0, 0, 0},    {63, 63, 63}, {48, 0, 0},   {0, 63, 63},
                            {63, 0, 63},  {0, 44, 0},   {0, 0, 48},   {63, 63, 0},
                            {56, 26, 0},  {40, 20, 0},  {63, 26, 26}, {22, 22, 22},
                            {32, 32, 32}, {28, 63, 28}, {32, 32, 63}, {46, 46, 46}};
    Json expected = Json::array();
    for (const auto& colour : dac) {
        Json rgb = Json::array();
        for (const int v : colour) rgb.push_back((v << 2) | (v >> 4));
        expected.push_back(rgb);
    }
    EXPECT_EQ(screen["palette"], expected);
    // The script ended, so the program did: a clean shutdown.
    EXPECT_NE(result.out.find("Thank you for using Kestrel Term v0.76!"), std::string::npos);
}

TEST_F(HeadlessRun, EgaModelShowsTheEgaColours) {
    runScript("wait 100\ndump vga.json\n");
    runScript("wait 100\ndump ega.json\n", {"--adapter-model=ega"});
    const Json ega = dump("ega.json");
    const Json vga = dump("vga.json");
    ASSERT_FALSE(ega.is_discarded());
    ASSERT_FALSE(vga.is_discarded());
    EXPECT_EQ(ega["mode"], 1);
    EXPECT_EQ(ega["charset"], 1);
    const std::set<Json> colours(ega["palette"].begin(), ega["palette"].end());
    EXPECT_EQ(colours.size(), 16u);
    EXPECT_NE(ega["palette"], vga["palette"]);
}

TEST_F(HeadlessRun, UntilThatNeverComesEndsWithStatusThree) {
    const RunResult result = runScript("until NEVER-SHOWN 50\n");
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.err.find("NEVER-SHOWN"), std::string::npos) << result.err;
}

TEST_F(HeadlessRun, BadScriptLineNamesFileAndLine) {
    const RunResult result = runScript("wait 10\nkey NoSuchKey\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("script.txt:2:"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

TEST_F(HeadlessRun, TypedKeysComeBackThroughALoopbackLine) {
    // Unshifted letters go out as PETSCII 65-90, come back and show once,
    // as small letters in the lower/upper-case set, where the cursor was
    // (row 8 after the banner and the speed notice). The dump waits for the
    // letter (one the banner does not have), so that a host slow to run the
    // program does not catch the screen before it, then long enough for a
    // second copy to show.
    const RunResult result =
        runScript("wait 50\ntype q\nuntil q 300\nwait 50\ndump one.json\ntype bc\nuntil qbc 300\n",
                  {"--com1=loopback"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(row("one.json", 7), "q");
}

// Tests that share a process (a test program run by hand) each start with
// a configuration of their own. The duplex test ends with half duplex on,
// which the program saves on exit; in a configuration it left behind, the
// loopback test's key would show twice, once typed and once come back.
// Run twice over, one of them follows the other whichever is registered
// first.
TEST(TestIsolation, ASettingSavedInOneTestDoesNotReachTheNext) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self +
                                "' --gtest_repeat=2 --gtest_filter="
                                "HeadlessCommands.HelpDuplexBoxAndConfirmedExit:"
                                "HeadlessRun.TypedKeysComeBackThroughALoopbackLine"
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(HeadlessRun, BlockCursorBlinksWhileTheLineIsQuiet) {
    std::string script = "wait 100\n";
    for (int i = 0; i < 6; ++i) script += "dump blink" + std::to_string(i) + ".json\nwait 20\n";
    runScript(script);
    // The block cursor sits at row 8, column 1: a reversed space when drawn.
    std::set<int> seen;
    for (int i = 0; i < 6; ++i) {
        const Json blink = dump("blink" + std::to_string(i) + ".json");
        ASSERT_FALSE(blink.is_discarded()) << i;
        seen.insert(blink["cells"][7 * 40][0].get<int>());
    }
    EXPECT_EQ(seen, (std::set<int>{32, 160}));
}

TEST_F(HeadlessRun, RecordedStreamPlaysIntoTheScreen) {
    // PETSCII: clear, white, "READY." in the lower/upper-case set's capitals.
    writeFile(dir_ + "/stream.seq", "\x93\x05\xd2\xc5\xc1\xc4\xd9.\r");
    const RunResult result =
        runScript("until READY. 300\ndump screen.json\n", {"--com1=file:stream.seq"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(row("screen.json", 0), "READY.");
}

// A connection that cannot be made is told on the terminal's screen as well
// as on standard error; the terminal then goes on without carrier.
TEST_F(HeadlessRun, ARefusedConnectionIsShownOnTheScreen) {
    const RunResult result = runScript("wait 150\ndump screen.json\n", {"--com1=tcp:127.0.0.1:1"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("connection refused by 127.0.0.1 port 1"), std::string::npos);
    const Json dumped = dump("screen.json");
    std::string screen;
    for (int r = 0; r < 25; ++r) screen += dumpRow(dumped, r);
    EXPECT_NE(screen.find("connection refused by 127.0.0.1 port 1"), std::string::npos) << screen;
    EXPECT_EQ(row("screen.json", 5), "Hit Alt-Z for help on more options!");
}

// A FIFO named CHARSET.C64 in the current directory is not the character
// set: the program does not wait on it and takes its own file.
TEST_F(HeadlessRun, AFifoNamedCharsetIsPassedOver) {
    ASSERT_EQ(mkfifo((dir_ + "/CHARSET.C64").c_str(), 0600), 0);
    const RunResult result = runScript("wait 100\ndump screen.json\n");
    EXPECT_EQ(result.status, 0) << result.err;
    const Json screen = dump("screen.json");
    EXPECT_EQ(screen["mode"], 1);
    EXPECT_EQ(screen["charset"], 1);
}

TEST_F(HeadlessRun, ShotWritesAPng) {
    runScript("wait 50\nshot screen.png\n");
    const std::string png = read("screen.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

// Started with its standard descriptors closed, the program's own files do
// not take their numbers: the capture file gets only the line's bytes.
TEST_F(HeadlessRun, ClosedStandardDescriptorsTakeNothingOfTheProgramsOwn) {
    writeFile(dir_ + "/script.txt", "wait 50\ntype a\nwait 50\n");
    const std::string command = "cd '" + dir_ +
                                "' && exec '" KESTREL_TEST_BINARY
                                "' --frontend=headless --script=script.txt --com1=loopback "
                                "--capture=cap.bin <&- >&- 2>&-";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read("cap.bin"), "A");
}

TEST(Signals, TerminateEndsThroughTheShutdown) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        RunOptions options;
        options.args = {"--frontend=headless"};
        options.signal = signal;
        options.signalAfter_ms = 500;
        options.timeout_s = 20;
        const RunResult result = runKestrelBinary(options);
        EXPECT_EQ(result.status, 0) << signal;
        EXPECT_NE(result.out.find("Thank you for using Kestrel Term v0.76!"), std::string::npos)
            << signal;
    }
}

}  // namespace
}  // namespace kestrel::test
