// The local commands in the real binary, headless: the help pops up and
// closes, the duplex box shows, and a confirmed Alt-X ends the program
// before the script does.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "run_binary.h"
#include "support/screen_dump_reader.h"

namespace kestrel::test {
namespace {

class HeadlessCommands : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = makeTempDirectory(); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    RunResult runScript(const std::string& script) {
        writeFile(dir_ + "/script.txt", script);
        RunOptions options;
        options.args = {"--frontend=headless", "--script=" + dir_ + "/script.txt"};
        options.workingDirectory = dir_;
        return runKestrelBinary(options);
    }
    bool exists(const std::string& name) { return std::filesystem::exists(dir_ + "/" + name); }
    // Row `row` (from 1) of a dump's screen text, blanks around it removed;
    // empty when there is no such dump.
    std::string row(const std::string& file, int row) {
        const Json dump = readJsonFile(dir_ + "/" + file);
        return dump.is_discarded() ? "" : trimmed(dumpRow(dump, row - 1));
    }
    std::string dir_;
};

TEST_F(HeadlessCommands, HelpDuplexBoxAndConfirmedExit) {
    const RunResult result = runScript(
        "wait 50\n"
        "key Alt-Z\n"
        "wait 20\n"
        "dump help.json\n"
        "key Esc\n"
        "wait 20\n"
        "dump closed.json\n"
        "key Alt-E\n"
        "wait 50\n"
        "dump duplex.json\n"
        "wait 250\n"
        "key Alt-X\n"
        "wait 20\n"
        "dump exit.json\n"
        "key y\n"
        "wait 300\n"
        "dump late.json\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(row("help.json", 1), "Kestrel Term Pop-Up Help screen");
    EXPECT_EQ(row("help.json", 25), "*** Esc to exit Help, Space for More ***");
    EXPECT_EQ(row("closed.json", 1), "Kestrel Term v0.76");
    EXPECT_EQ(row("closed.json", 12), "");
    EXPECT_EQ(row("duplex.json", 12), "HALF-DUPLEX MODE");
    EXPECT_EQ(row("exit.json", 12), "EXIT: ARE YOU SURE? Y/N");
    // The program ended on the answer, not at the end of the script.
    EXPECT_FALSE(exists("late.json"));
    EXPECT_NE(result.out.find("Thank you for using Kestrel Term v0.76!\n"), std::string::npos)
        << result.out;
}

// Alt-V in the real binary writes a .seq of the BBS's screen; played back
// with file: it draws the same cells (the cursor's cell aside, which blinks).
TEST_F(HeadlessCommands, AltVSavesAScreenThatReplaysToTheSameCells) {
    const std::string demo = std::string(KESTREL_TEST_SOURCE_DIR) + "/docs/demo.seq";
    writeFile(dir_ + "/save.txt",
              "wait 600\ndump original.json\nkey Alt-V\nwait 50\n"
              "dump notice.json\nwait 250\n");
    RunOptions save;
    save.args = {"--frontend=headless", "--com1=file:" + demo, "B38400",
                 "--script=" + dir_ + "/save.txt"};
    save.workingDirectory = dir_;
    ASSERT_EQ(runKestrelBinary(save).status, 0);
    ASSERT_TRUE(exists("kestrel-001.seq"));
    EXPECT_EQ(row("notice.json", 12), "SCREEN SAVED TO KESTREL-001.SEQ");

    writeFile(dir_ + "/replay.txt", "wait 600\ndump replayed.json\n");
    RunOptions replay;
    replay.args = {"--frontend=headless", "--com1=file:" + dir_ + "/kestrel-001.seq", "B38400",
                   "--script=" + dir_ + "/replay.txt"};
    replay.workingDirectory = dir_;
    ASSERT_EQ(runKestrelBinary(replay).status, 0);
    Json replayed = readJsonFile(dir_ + "/replayed.json");
    Json original = readJsonFile(dir_ + "/original.json");
    ASSERT_FALSE(replayed.is_discarded());
    ASSERT_FALSE(original.is_discarded());
    EXPECT_EQ(replayed["cursor"], original["cursor"]);
    EXPECT_EQ(replayed["charset"], original["charset"]);
    EXPECT_EQ(replayed["text"][3], original["text"][3]);
    // Every cell but the cursor's.
    const std::size_t cursor = (original["cursor"][0].get<std::size_t>() - 1) * 40 +
                               original["cursor"][1].get<std::size_t>() - 1;
    replayed["cells"].erase(cursor);
    original["cells"].erase(cursor);
    EXPECT_EQ(replayed["cells"], original["cells"]);
}

// A symbolic link that points nowhere takes its name: Alt-V numbers past
// it instead of failing on it every time.
TEST_F(HeadlessCommands, AltVNumbersPastASymbolicLinkToNothing) {
    std::filesystem::create_symlink(dir_ + "/nowhere.seq", dir_ + "/kestrel-001.seq");
    const RunResult result = runScript("wait 50\nkey Alt-V\nwait 50\ndump notice.json\nwait 250\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(row("notice.json", 12), "SCREEN SAVED TO KESTREL-002.SEQ");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ + "/kestrel-001.seq"));
    EXPECT_FALSE(exists("nowhere.seq"));
}

}  // namespace
}  // namespace kestrel::test
