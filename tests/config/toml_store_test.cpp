// The directory file on disk: a file that does not parse is reported and
// never replaced, a full disk leaves the old file whole, and the directory
// and file are made when missing.

#include "platform/config/toml_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "directory/board_list.h"
#include "file_names.h"
#include "platform/config/atomic_file.h"
#include "platform/config/directory_file.h"
#include "support/boards.h"
#include "support/scratch_dir.h"

namespace kestrel {
namespace {

using test::board;
using test::filesIn;

TEST(TomlStore, AMissingFileIsAnEmptyDirectoryAndTheFirstSaveMakesItsFolder) {
    ScratchDir scratch;
    const std::string path = scratch / "config/kestrel/directory.toml";
    TomlStore store(path);
    Text problem;
    EXPECT_TRUE(store.loadDirectory(problem).empty());
    EXPECT_EQ(problem, "");
    ASSERT_TRUE(store.saveDirectory({board("A", "a:1")}, problem)) << problem;
    struct stat info {};
    ASSERT_EQ(stat((scratch / "config/kestrel").c_str(), &info), 0);
    // The mask drops the file type bits from st_mode; what remains must give access to the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(store.loadDirectory(problem), std::vector<BbsEntry>{board("A", "a:1")});
    EXPECT_EQ(filesIn(scratch / "config/kestrel"), std::vector<std::string>{"directory.toml"});
}

TEST(TomlStore, AFileThatDoesNotParseIsReportedAndKeptUntilItIsMended) {
    ScratchDir scratch;
    const std::string path = scratch / "directory.toml";
    const std::string broken = "[[bbs]]\nname = \"Half\nwritten\n";
    ScratchDir::write(path, broken);
    TomlStore store(path);
    Text problem;
    EXPECT_TRUE(store.loadDirectory(problem).empty());
    EXPECT_EQ(problem.rfind("directory.toml:2:", 0), 0u) << problem;

    Text refused;
    EXPECT_FALSE(store.saveDirectory({board("New", "n:1")}, refused));
    // The refusal has to repeat the load's report, so whoever tries to save learns where the file
    // is broken.
    EXPECT_NE(refused.find(problem), std::string::npos) << refused;
    EXPECT_EQ(ScratchDir::read(path), broken);

    // Mended outside the program, it reads again and saves go on.
    ScratchDir::write(path, "[[bbs]]\nname = \"Half\"\naddress = \"h\"\n");
    problem.clear();
    // This load lifts the refusal; the save below depends on it having run first.
    EXPECT_EQ(store.loadDirectory(problem), std::vector<BbsEntry>{board("Half", "h")});
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(store.saveDirectory({board("New", "n:1")}, problem)) << problem;
}

// A save in a child process whose files may not grow beyond `limit` bytes
// (the kernel then fails the write as a full disk would); its exit status
// says whether the save reported the failure.
int saveWithFileLimit(TomlStore& store, const std::vector<BbsEntry>& boards, rlim_t limit) {
    // The limit cannot be raised again by an ordinary process, so it is set in a child and the
    // test process keeps its own.
    const pid_t child = fork();
    if (child == 0) {
        // By default this signal kills the process at the limit; ignored, it lets the write fail
        // with EFBIG, whose text is "File too large".
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
        Text problem;
        const bool saved = store.saveDirectory(boards, problem);
        // 0 means saved, 1 failed with the expected reason, 2 failed with another. _exit skips the
        // exit handlers and buffered output copied from the parent.
        _exit(saved ? 0 : problem.find("File too large") != Text::npos ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TomlStore, ASaveThatRunsOutOfSpaceLeavesTheOldFileWhole) {
    ScratchDir scratch;
    const std::string path = scratch / "directory.toml";
    TomlStore store(path);
    Text problem;
    std::vector<BbsEntry> boards = {board("Old One", "old.example:23")};
    ASSERT_TRUE(store.saveDirectory(boards, problem)) << problem;
    const std::string before = ScratchDir::read(path);

    for (int i = 0; i < 200; ++i) boards.push_back(board("Board " + std::to_string(i), "h:1"));
    // Makes sure the new text really exceeds the limit; otherwise the child's save would fit and
    // prove nothing.
    ASSERT_GT(formatDirectory(boards).size(), 4096u);
    EXPECT_EQ(saveWithFileLimit(store, boards, 4096), 1);

    EXPECT_EQ(ScratchDir::read(path), before);
    EXPECT_EQ(filesIn(scratch.path()), std::vector<std::string>{"directory.toml"})
        << "the temporary file is removed";
    EXPECT_EQ(store.loadDirectory(problem),
              std::vector<BbsEntry>{board("Old One", "old.example:23")});
}

// A FIFO, a device or a folder where the file should be is not read (a
// FIFO would wait for a writer for ever, /dev/zero would fill memory) and
// never replaced, whether it was there from the start or came later.
TEST(TomlStore, WhatIsNotARegularFileIsReportedAndNeverReplaced) {
    for (const bool fromTheStart : {true, false}) {
        for (const auto& c : test::notRegularFiles()) {
            SCOPED_TRACE(std::string(c.name) + (fromTheStart ? " from the start" : " later"));
            ScratchDir scratch;
            const std::string path = scratch / "directory.toml";
            const std::string report = "cannot read " + path + ": not a regular file";
            TomlStore store(path);
            Text problem;
            if (fromTheStart) {
                c.make(path);
                EXPECT_TRUE(store.loadDirectory(problem).empty());
                EXPECT_EQ(problem, report);
            } else {
                ASSERT_TRUE(store.saveDirectory({board("A", "a:1")}, problem)) << problem;
                store.loadDirectory(problem);
                std::filesystem::remove(path);
                c.make(path);
            }
            struct stat before {};
            ASSERT_EQ(lstat(path.c_str(), &before), 0);
            for (int save = 0; save < 2; ++save) {
                Text refused;
                EXPECT_FALSE(store.saveDirectory({board("New", "n:1")}, refused));
                EXPECT_EQ(refused, "the file is kept as it is until it is mended: " + report);
            }
            struct stat after {};
            ASSERT_EQ(lstat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
    }
}

BbsEntry calledAt(BbsEntry b, CallTime when) {
    b.lastCalled = when;
    return b;
}

const CallTime kMorning{2026, 3, 1, 9, 15, 0, int16_t{60}};
const CallTime kNoon{2026, 3, 1, 12, 0, 0, int16_t{60}};

// Two copies of the program that read the same directory and save one
// after the other: the second's save keeps what the first saved, and
// applies its own change on top.
TEST(TomlStore, TwoCopiesSavingOneAfterTheOtherKeepEachOthersChanges) {
    const std::vector<BbsEntry> start = {board("Amiga Land", "a:1"), board("Boxer", "b:2"),
                                         board("Cave", "c:3")};
    using Change = void (*)(std::vector<BbsEntry>&);
    struct Case {
        const char* name;
        Change first;
        Change second;
        std::vector<BbsEntry> expected;
    };
    const Case cases[] = {
        {"both add a board",
         [](std::vector<BbsEntry>& l) { l.push_back(board("Dune", "d:4")); },
         [](std::vector<BbsEntry>& l) { l.push_back(board("Echo", "e:5")); },
         {board("Amiga Land", "a:1"), board("Boxer", "b:2"), board("Cave", "c:3"),
          board("Echo", "e:5"), board("Dune", "d:4")}},
        {"one deletes, one adds",
         [](std::vector<BbsEntry>& l) { l.erase(l.begin() + 1); },
         [](std::vector<BbsEntry>& l) { l.push_back(board("Echo", "e:5")); },
         {board("Amiga Land", "a:1"), board("Cave", "c:3"), board("Echo", "e:5")}},
        {"one edits a board, one calls it",
         [](std::vector<BbsEntry>& l) { l[0].address = "a:9"; },
         [](std::vector<BbsEntry>& l) { l[0].lastCalled = kNoon; },
         {calledAt(board("Amiga Land", "a:9"), kNoon), board("Boxer", "b:2"),
          board("Cave", "c:3")}},
        {"both call the same board",
         [](std::vector<BbsEntry>& l) { l[1].lastCalled = kMorning; },
         [](std::vector<BbsEntry>& l) { l[1].lastCalled = kNoon; },
         {board("Amiga Land", "a:1"), calledAt(board("Boxer", "b:2"), kNoon),
          board("Cave", "c:3")}},
        {"one calls a board, the later deletes it",
         [](std::vector<BbsEntry>& l) { l[2].lastCalled = kMorning; },
         [](std::vector<BbsEntry>& l) { l.pop_back(); },
         {board("Amiga Land", "a:1"), board("Boxer", "b:2")}},
        {"one deletes a board, the later calls it",
         [](std::vector<BbsEntry>& l) { l.pop_back(); },
         [](std::vector<BbsEntry>& l) { l[2].lastCalled = kNoon; },
         {board("Amiga Land", "a:1"), board("Boxer", "b:2"),
          calledAt(board("Cave", "c:3"), kNoon)}},
        {"both add the same board",
         [](std::vector<BbsEntry>& l) { l.push_back(board("Dune", "d:4")); },
         [](std::vector<BbsEntry>& l) { l.push_back(board("Dune", "d:4")); },
         {board("Amiga Land", "a:1"), board("Boxer", "b:2"), board("Cave", "c:3"),
          board("Dune", "d:4")}},
        {"one adds, the other only sorts",
         [](std::vector<BbsEntry>& l) { l.push_back(board("Dune", "d:4")); },
         [](std::vector<BbsEntry>& l) { std::reverse(l.begin(), l.end()); },
         {board("Cave", "c:3"), board("Boxer", "b:2"), board("Amiga Land", "a:1"),
          board("Dune", "d:4")}},
        {"one renames a board the other edits",
         [](std::vector<BbsEntry>& l) { l[1].name = "Bee"; },
         [](std::vector<BbsEntry>& l) { l[1].speed = Speed::of(2400); },
         {board("Amiga Land", "a:1"),
          [] {
              BbsEntry b = board("Boxer", "b:2");
              b.speed = Speed::of(2400);
              return b;
          }(),
          board("Cave", "c:3"), board("Bee", "b:2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string path = scratch / "directory.toml";
        ScratchDir::write(path, formatDirectory(start));
        TomlStore first(path);
        TomlStore second(path);
        Text problem;
        std::vector<BbsEntry> firstList = first.loadDirectory(problem);
        std::vector<BbsEntry> secondList = second.loadDirectory(problem);
        c.first(firstList);
        ASSERT_TRUE(first.saveDirectory(firstList, problem)) << problem;
        c.second(secondList);
        ASSERT_TRUE(second.saveDirectory(secondList, problem)) << problem;
        EXPECT_EQ(TomlStore(path).loadDirectory(problem), c.expected);
        EXPECT_EQ(problem, "");
    }
}

// A copy that saves again without reading the file in between (the
// directory screen keeps its list while it is open) still keeps what
// another copy saved before: its change is what it did since its last save.
TEST(TomlStore, ACopyThatSavesAgainKeepsWhatAnotherSavedInBetween) {
    ScratchDir scratch;
    const std::string path = scratch / "directory.toml";
    TomlStore first(path);
    TomlStore second(path);
    Text problem;
    std::vector<BbsEntry> mine = first.loadDirectory(problem);
    std::vector<BbsEntry> theirs = second.loadDirectory(problem);
    mine.push_back(board("Dune", "d:4"));
    ASSERT_TRUE(first.saveDirectory(mine, problem)) << problem;
    theirs.push_back(board("Echo", "e:5"));
    ASSERT_TRUE(second.saveDirectory(theirs, problem)) << problem;
    mine.push_back(board("Fog", "f:6"));
    ASSERT_TRUE(first.saveDirectory(mine, problem)) << problem;
    mine.erase(mine.begin());
    ASSERT_TRUE(first.saveDirectory(mine, problem)) << problem;
    EXPECT_EQ(TomlStore(path).loadDirectory(problem),
              (std::vector<BbsEntry>{board("Fog", "f:6"), board("Echo", "e:5")}));
}

// Sorted by last call, boards called at the same moment (to the second, or
// the same moment in another offset) keep the order they had: the file
// keeps the list's order, so the screen shows them as before after a save
// and a load.
TEST(TomlStore, BoardsCalledAtTheSameMomentKeepTheirOrderAcrossSaveAndLoad) {
    ScratchDir scratch;
    const std::string path = scratch / "directory.toml";
    const CallTime noonUtc{2026, 3, 1, 11, 0, 0, int16_t{0}};
    const std::vector<BbsEntry> byName = {
        calledAt(board("Alpha", "a"), kNoon),
        calledAt(board("Bravo", "b"), kMorning),
        board("Charlie", "c"),
        calledAt(board("Delta", "d"), noonUtc),
        calledAt(board("Echo", "e"), kNoon),
        calledAt(board("Foxtrot", "f"), kNoon),
        calledAt(board("Golf", "g"), kMorning),
    };
    ScratchDir::write(path, formatDirectory(byName));
    for (const auto order : {SortOrder::LastCall, SortOrder::Name, SortOrder::LastCall}) {
        TomlStore store(path);
        Text problem;
        std::vector<BbsEntry> shown = store.loadDirectory(problem);
        // The user sorts one way, then the other: the ties keep the order
        // the list had.
        sortBoards(shown, SortOrder::Name);
        std::reverse(shown.begin(), shown.end());
        sortBoards(shown, order);
        ASSERT_TRUE(store.saveDirectory(shown, problem)) << problem;
        for (int again = 0; again < 2; ++again) {
            std::vector<BbsEntry> loaded = TomlStore(path).loadDirectory(problem);
            sortBoards(loaded, order);
            EXPECT_EQ(loaded, shown);
        }
    }
    Text problem;
    std::string names;
    for (const BbsEntry& b : TomlStore(path).loadDirectory(problem)) names += b.name[0];
    EXPECT_EQ(names, "FEDAGBC");
}

TEST(AtomicFile, TheNewFileKeepsTheOldOnesPermissions) {
    ScratchDir scratch;
    const std::string path = scratch / "kestrel.toml";
    ScratchDir::write(path, "old");
    // chmod ignores the umask, so the mode is exactly 0640. A new file under the common umask 022
    // would get 0644, so a match shows the mode was carried over.
    chmod(path.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(replaceFileAtomically(path, "new", error)) << error;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(ScratchDir::read(path), "new");
}

}  // namespace
}  // namespace kestrel
