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

}  // namespace
}  // namespace kestrel::test
