// The directory and the settings across whole runs of the program: kept
// from one run to the next, the command line winning over them, --dial
// calling a local BBS through the virtual modem, --list, --import, and the
// reports of files that do not parse.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "config/file_names.h"
#include "run_binary.h"
#include "support/loopback_server.h"
#include "support/screen_dump_reader.h"

namespace kestrel::test {
namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// check in the tests below.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DirectoryRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = makeTempDirectory();
        config_ = dir_ + "/config";
        std::filesystem::create_directories(config_ + "/kestrel");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    RunResult run(std::vector<std::string> args, const std::string& script = "") {
        return runKestrelBinary(runOptions(std::move(args), script));
    }
    RunOptions runOptions(std::vector<std::string> args, const std::string& script = "") {
        RunOptions options;
        options.args = {"--frontend=headless"};
        if (!script.empty()) {
            // Each script a file of its own: copies may run at once.
            const std::string name = dir_ + "/script" + std::to_string(++scripts_) + ".txt";
            writeFile(name, script);
            options.args.push_back("--script=" + name);
        }
        options.args.insert(options.args.end(), args.begin(), args.end());
        options.env = {{"XDG_CONFIG_HOME", config_}};
        options.workingDirectory = dir_;
        return options;
    }
    std::string file(const char* name) { return config_ + "/kestrel/" + name; }
    std::string screenRow(int row) { return trimmedRight(dumpRow(dump("screen.json"), row - 1)); }
    // A JSON dump the script wrote.
    Json dump(const std::string& name) {
        const Json d = readJsonFile(dir_ + "/" + name);
        EXPECT_FALSE(d.is_discarded()) << name;
        return d;
    }

    std::string dir_;
    std::string config_;
    int scripts_ = 0;
};

TEST_F(DirectoryRun, WhatTheUserChangesIsKeptForTheNextRunAndTheCommandLineWins) {
    // Alt-B 1200, half duplex, the upper-case set; the script's end ends
    // the program, which keeps what changed.
    const RunResult first = run({},
                                "wait 50\nkey Alt-B\ntype 1\nwait 250\nkey Alt-E\nwait 250\n"
                                "key Shift-Tab\nwait 20\nkey Alt-D\ntype 555-64\nkey Esc\n"
                                "wait 20\n");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string kept = readText(file("kestrel.toml"));
    EXPECT_NE(kept.find("speed = 1200"), std::string::npos) << kept;
    EXPECT_NE(kept.find("duplex = 'half'"), std::string::npos) << kept;
    EXPECT_NE(kept.find("charset = 'upper'"), std::string::npos) << kept;
    // The dial box was left with Esc, so the number is kept although nothing was dialled.
    EXPECT_NE(kept.find("last_number = '555-64'"), std::string::npos) << kept;

    // A line that echoes nothing: what is typed shows only in half duplex.
    const RunResult second = run({"--com1=file:/dev/null"},
                                 "wait 50\ntype q\nwait 10\ndump screen.json\n"
                                 "key Alt-D\nwait 20\ndump dial.json\nkey Esc\nwait 10\n");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(dump("screen.json")["charset"], 0);
    // The banner is typed in the kept set: capitals, no graphics.
    EXPECT_EQ(screenRow(1), "KESTREL TERM V0.76");
    EXPECT_EQ(screenRow(5), "1200 BAUD SET, ALT-B TO CHANGE.");
    EXPECT_EQ(screenRow(8), "Q");
    EXPECT_EQ(trimmedRight(dumpRow(dump("dial.json"), 11)), "   NUMBER TO DIAL: 555-64");
    EXPECT_EQ(readText(file("kestrel.toml")), kept) << "nothing changed, nothing written";

    const RunResult third = run({"B9600", "8N1"}, "wait 50\ndump screen.json\n");
    ASSERT_EQ(third.status, 0) << third.err;
    // rfind with position 0 can match at the start alone, so this is a starts-with check that
    // leaves the rest of the row open.
    EXPECT_EQ(screenRow(5).rfind("9600 BAUD SET, ", 0), 0u) << screenRow(5);
    EXPECT_EQ(readText(file("kestrel.toml")), kept) << "the command line is not kept";
}

TEST_F(DirectoryRun, ASettingsFileThatDoesNotParseIsReportedAndLeftAlone) {
    const std::string broken = "speed = 1200\nframing = \"8N1\nport = 2\n";
    writeFile(file("kestrel.toml"), broken);
    // The new speed is a change that would otherwise be kept, so this run would show a rewrite of
    // the file. The text must come out byte for byte the same, or the user would lose lines that
    // need just a small correction.
    const RunResult result = run({}, "wait 50\nkey Alt-B\ntype 3\nwait 250\ndump screen.json\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("kestrel.toml:2:"), std::string::npos) << result.err;
    EXPECT_EQ(screenRow(5), "2400 baud set, Alt-B to change.");
    EXPECT_EQ(readText(file("kestrel.toml")), broken);
}

// A BBS on 127.0.0.1 that takes one call, waits until the dialer is done
// with the line, and sends its welcome.
class LocalBbs {
  public:
    LocalBbs()
        : thread_([this] {
              // A test that fails before dialling makes no call; the time limit ends the thread,
              // so that the join in the destructor returns.
              if (!server_.accept(20000)) return;
              // The dialer shows CONNECT for two seconds before the
              // terminal screen comes back.
              std::this_thread::sleep_for(std::chrono::milliseconds(3500));
              server_.send("\x93WELCOME TO THE LOCAL TEST BBS\r");
              // Holds the line open until the program hangs up, so the board does not drop the
              // call while the script is still waiting and dumping.
              server_.waitForClose(15000);
          }) {}
    // Joined before the members go: the thread uses server_, and destroying a std::thread that is
    // still joinable ends the process.
    ~LocalBbs() { thread_.join(); }
    uint16_t port() const { return server_.port(); }

  private:
    // Has to stay ahead of thread_: the thread starts while the members are being built and uses
    // the server at once.
    LoopbackServer server_;
    std::thread thread_;
};

TEST_F(DirectoryRun, DialCallsTheBoardThroughTheModemAndTheWelcomeShows) {
    LocalBbs bbs;
    // The port is asked from the running server, so the file is written after `bbs` exists.
    // "local" fits "Local Test" whatever the case of its letters, and does not fit "Other", so one
    // board is left to dial.
    writeFile(
        file("directory.toml"),
        "[[bbs]]\nname = \"Local Test\"\naddress = \"127.0.0.1:" + std::to_string(bbs.port()) +
            "\"\nline = \"raw\"\nspeed = 9600\ncharset = \"upper\"\n\n"
            "[[bbs]]\nname = \"Other\"\naddress = \"192.0.2.1\"\n");
    const RunResult result =
        run({"--dial=local"}, "until WELCOME 2000\nwait 30\ndump screen.json\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(screenRow(1), "WELCOME TO THE LOCAL TEST BBS");
    EXPECT_EQ(dump("screen.json")["charset"], 0);
    const std::string directory = readText(file("directory.toml"));
    // Matches just the first two digits of the year, so the result does not depend on the day of
    // the run.
    EXPECT_NE(directory.find("last_called = 20"), std::string::npos) << directory;
    // The board's speed is the board's: not kept as the user's own.
    EXPECT_FALSE(std::filesystem::exists(file("kestrel.toml")));
}

TEST_F(DirectoryRun, ListImportAndNamesThatTellNoBoard) {
    writeFile(dir_ + "/phones.txt",
              "# old phone book\n555-1234  bbs.example.org:6400\n"
              "(555) 987 65  telnet:other.example.net:23\n");
    writeFile(file("directory.toml"),
              "[[bbs]]\nname = \"555-1234\"\naddress = \"x\"\n"
              "[[bbs]]\nname = \"Amiga Land\"\naddress = \"a\"\n"
              "[[bbs]]\nname = \"Amiga Hills\"\naddress = \"b\"\n");
    const RunResult imported = run({"--import=" + dir_ + "/phones.txt"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "1 board added to " + file("directory.toml") + " (1 already there)\n");

    const RunResult listed = run({"--list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "555-1234                        x\n"
              "                                detect, start-up speed, start-up framing, "
              "start-up set, never called\n"
              "Amiga Land                      a\n"
              "                                detect, start-up speed, start-up framing, "
              "start-up set, never called\n"
              "Amiga Hills                     b\n"
              "                                detect, start-up speed, start-up framing, "
              "start-up set, never called\n"
              "(555) 987 65                    telnet:other.example.net:23\n"
              "                                detect, full speed, start-up framing, "
              "start-up set, never called\n");

    struct Case {
        const char* name;
        const char* err;
    };
    const Case cases[] = {
        {"amiga",
         "kestrel: --dial=amiga fits more than one board: \"Amiga Land\" \"Amiga Hills\"\n"},
        {"zork", nullptr},
    };
    for (const Case& c : cases) {
        const RunResult refused = run({std::string("--dial=") + c.name});
        EXPECT_EQ(refused.status, 2) << c.name;
        const std::string expected =
            c.err != nullptr
                ? c.err
                : "kestrel: --dial=zork: no board of that name in " + file("directory.toml") + "\n";
        EXPECT_EQ(refused.err, expected);
    }
}

TEST_F(DirectoryRun, ADirectoryThatDoesNotParseIsReportedAndKept) {
    const std::string broken = "[[bbs]]\nname = \"x\"\naddress = 'y\n";
    writeFile(file("directory.toml"), broken);
    const RunResult listed = run({"--list"});
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.err.rfind("kestrel: directory.toml:3:", 0), 0u) << listed.err;
    // On the screen too, and an added board is not written over the file.
    const RunResult shown = run({},
                                "wait 50\nkey Alt-L\nwait 10\nkey Ins\ntype n\nkey Down\n"
                                "type a\nkey Enter\nwait 10\ndump screen.json\n");
    // Unlike --list, which ends with status 1, a run with a screen goes on past the broken file
    // and ends with 0.
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(screenRow(20).rfind(" NOT SAVED: THE FILE IS KEPT AS IT IS", 0), 0u) << screenRow(20);
    EXPECT_EQ(readText(file("directory.toml")), broken);
}

// A FIFO, a device or a folder in the place of a kept file: the program
// says so in one line and goes on without it (a FIFO would have it wait
// for a writer at every start), and never writes over it.
TEST_F(DirectoryRun, KeptFilesThatAreNotRegularFilesAreReportedAndLeftAlone) {
    const std::string settings = file("kestrel.toml");
    const std::string directory = file("directory.toml");
    ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(directory.c_str(), 0600), 0);
    // Half duplex chosen, a board added: neither may be written.
    const RunResult shown = run({},
                                "wait 50\nkey Alt-E\nwait 250\nkey Alt-L\nwait 10\nkey Ins\n"
                                "type n\nkey Down\ntype a\nkey Enter\nwait 10\ndump screen.json\n");
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err, "kestrel: cannot read " + settings +
                             ": not a regular file; going on without the settings\n");
    EXPECT_EQ(screenRow(20).rfind(" NOT SAVED: THE FILE IS KEPT AS IT IS", 0), 0u) << screenRow(20);
    EXPECT_EQ(std::filesystem::status(settings).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(std::filesystem::status(directory).type(), std::filesystem::file_type::fifo);

    for (const auto& c : test::notRegularFiles()) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(directory);
        c.make(directory);
        const RunResult listed = run({"--list"});
        EXPECT_EQ(listed.status, 1);
        EXPECT_EQ(listed.err, "kestrel: cannot read " + directory + ": not a regular file\n");
        writeFile(dir_ + "/book.txt", "555-0100  bbs.example.org:23\n");
        const RunResult imported = run({"--import=" + dir_ + "/book.txt"});
        EXPECT_EQ(imported.status, 1);
        EXPECT_EQ(imported.err, listed.err);

        std::filesystem::remove_all(settings);
        c.make(settings);
        const RunResult started = run({}, "wait 10\n");
        EXPECT_EQ(started.status, 0);
        EXPECT_EQ(started.err, "kestrel: cannot read " + settings +
                                   ": not a regular file; going on without the settings\n");
    }
}

// Copies of the program importing at once each add their board to what
// the others saved: none is lost.
TEST_F(DirectoryRun, TwentyImportsAtOnceKeepEveryBoard) {
    constexpr int kCopies = 20;
    std::vector<std::unique_ptr<RunningKestrel>> copies;
    for (int i = 0; i < kCopies; ++i) {
        const std::string book = dir_ + "/book" + std::to_string(i) + ".txt";
        writeFile(book, "555-" + std::to_string(1000 + i) + "  bbs" + std::to_string(i) +
                            ".example.org:23\n");
        copies.push_back(std::make_unique<RunningKestrel>(runOptions({"--import=" + book})));
    }
    for (const auto& copy : copies) {
        const RunResult imported = copy->wait();
        EXPECT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(imported.out, "1 board added to " + file("directory.toml") + "\n");
    }
    const RunResult listed = run({"--list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (int i = 0; i < kCopies; ++i) {
        EXPECT_NE(listed.out.find("555-" + std::to_string(1000 + i) + " "), std::string::npos) << i;
    }
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 2 * kCopies);
    EXPECT_EQ(test::filesIn(config_ + "/kestrel"), std::vector<std::string>{"directory.toml"});
}

// A run that ends keeps what its user changed, and only that, over what
// another copy kept while it ran: the dial box's number it started with is
// not written back over the other copy's.
TEST_F(DirectoryRun, ARunKeepsOnlyWhatItsUserChangedOverWhatAnotherCopyKept) {
    writeFile(file("kestrel.toml"), "last_number = 'old.example'\nscale = 3\n");
    RunningKestrel longer(runOptions({},
                                     "wait 10\ndump started.json\nwait 400\nkey Alt-E\n"
                                     "wait 250\n"));
    // The longer run has read the settings once its first dump is there.
    for (int i = 0; i < 1000 && !std::filesystem::exists(dir_ + "/started.json"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const RunResult shorter = run({}, "wait 50\nkey Alt-D\ntype 2\nkey Esc\nwait 20\n");
    ASSERT_EQ(shorter.status, 0) << shorter.err;
    EXPECT_EQ(readText(file("kestrel.toml")).find("duplex"), std::string::npos)
        << "the longer run is still going";
    const RunResult longerResult = longer.wait();
    ASSERT_EQ(longerResult.status, 0) << longerResult.err;
    const std::string kept = readText(file("kestrel.toml"));
    EXPECT_NE(kept.find("last_number = 'old.example2'"), std::string::npos) << kept;
    EXPECT_NE(kept.find("duplex = 'half'"), std::string::npos) << kept;
    EXPECT_NE(kept.find("scale = 3"), std::string::npos) << kept;
}

// XDG_CONFIG_HOME that is not an absolute path is passed over, as the XDG
// base directory rules ask: the files are in HOME's .config.
TEST_F(DirectoryRun, ARelativeXdgConfigHomeIsPassedOver) {
    writeFile(file("directory.toml"), "[[bbs]]\nname = \"Elsewhere\"\naddress = \"x\"\n");
    std::filesystem::create_directories(dir_ + "/home");
    RunOptions options = runOptions({"--list"});
    options.env = {{"XDG_CONFIG_HOME", "config"}, {"HOME", dir_ + "/home"}};
    const RunResult listed = runKestrelBinary(options);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "No boards in " + dir_ + "/home/.config/kestrel/directory.toml.\n");
}

}  // namespace
}  // namespace kestrel::test
