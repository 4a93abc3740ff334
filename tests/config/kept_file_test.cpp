// The kept files on the disk: only a regular file of a sane size is read,
// changes from copies running at once are all kept, a link stays a link,
// the temporaries of saves cut short are cleared, and a flush that fails
// leaves the old file.

#include "platform/config/kept_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>

#include "file_names.h"
#include "platform/host/bounded_text_file.h"
#include "support/scratch_dir.h"

namespace kestrel {
namespace {

using test::filesIn;

// A change that counts: the file holds a number, one more each time.
std::optional<std::string> countOne(const std::optional<std::string>& text, std::string&) {
    return std::to_string((text ? std::stoi(*text) : 0) + 1);
}

TEST(KeptFile, OnlyARegularFileOfASaneSizeIsReadAndWhatIsNotIsLeftAsItIs) {
    ScratchDir scratch;
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        const char* reason;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         "not a regular file"},
        {"a link to /dev/zero",
         [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "not a regular file"},
        {"a file of nothing but line ends",
         [](const std::string& p) { ScratchDir::write(p, std::string(kMaxTextFile + 1, '\n')); },
         "larger than 16777216 bytes"},
        {"a line without end",
         [](const std::string& p) { ScratchDir::write(p, std::string(kMaxTextLine + 1, '#')); },
         "line 1 is longer than 4096 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch / "kestrel.toml";
        std::filesystem::remove_all(path);
        c.make(path);
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);

        std::string error;
        EXPECT_EQ(readKeptFile(path, error), std::nullopt);
        EXPECT_EQ(error, "cannot read " + path + ": " + c.reason);
        error.clear();
        EXPECT_EQ(updateKeptFile(path, countOne, error), KeptFileUpdate::Unreadable);
        EXPECT_EQ(error, "cannot read " + path + ": " + c.reason);
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(filesIn(scratch.path()), std::vector<std::string>{"kestrel.toml"});
    }

    // A missing file is no error: the change starts from nothing.
    const std::string missing = scratch / "missing.toml";
    std::string error;
    EXPECT_EQ(readKeptFile(missing, error), std::nullopt);
    EXPECT_EQ(error, "");
    EXPECT_EQ(updateKeptFile(missing, countOne, error), KeptFileUpdate::Written);
    EXPECT_EQ(ScratchDir::read(missing), "1");
}

// Processes that change one file all at once, each many times: the lock
// makes every read-change-write one step, so no change is lost.
TEST(KeptFile, ChangesFromManyProcessesAtOnceAreAllKept) {
    ScratchDir scratch;
    const std::string path = scratch / "directory.toml";
    constexpr int kProcesses = 8;
    constexpr int kChanges = 25;
    int barrier[2];
    ASSERT_EQ(pipe(barrier), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            close(barrier[1]);
            char byte = 0;
            // Every child starts when the parent lets them all go.
            if (read(barrier[0], &byte, 1) != 0) _exit(3);
            for (int n = 0; n < kChanges; ++n) {
                std::string error;
                if (updateKeptFile(path, countOne, error) != KeptFileUpdate::Written) _exit(1);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    close(barrier[0]);
    close(barrier[1]);
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(ScratchDir::read(path), std::to_string(kProcesses * kChanges));
    EXPECT_EQ(filesIn(scratch.path()), std::vector<std::string>{"directory.toml"})
        << "no lock and no temporary left behind";
}

// A kept file the user made a link (to a file kept with their other
// settings, say) stays a link: the file it leads to is replaced, in its
// own folder.
TEST(KeptFile, ALinkStaysALinkAndTheFileItLeadsToIsReplaced) {
    struct Case {
        const char* name;
        const char* link;    // what directory.toml holds, in config/
        const char* second;  // a link in config/ to shared/boards.toml, or null
        bool exists;         // whether shared/boards.toml is there before
    };
    const Case cases[] = {
        {"absolute", "", nullptr, true},
        {"relative", "../shared/boards.toml", nullptr, true},
        {"a link to a link", "second.toml", "../shared/boards.toml", true},
        {"a link to a file not there yet", "../shared/boards.toml", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        std::filesystem::create_directories(scratch / "config");
        std::filesystem::create_directories(scratch / "shared");
        const std::string shared = scratch / "shared/boards.toml";
        if (c.exists) {
            ScratchDir::write(shared, "41");
            chmod(shared.c_str(), 0640);
        }
        const std::string link = std::string(c.link).empty() ? shared : c.link;
        const std::string path = scratch / "config/directory.toml";
        std::filesystem::create_symlink(link, path);
        if (c.second != nullptr) {
            std::filesystem::create_symlink(c.second, scratch / "config/second.toml");
        }

        std::string error;
        ASSERT_EQ(updateKeptFile(path, countOne, error), KeptFileUpdate::Written) << error;
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_EQ(std::filesystem::read_symlink(path).string(), link);
        EXPECT_EQ(ScratchDir::read(shared), c.exists ? "42" : "1");
        struct stat info {};
        ASSERT_EQ(stat(shared.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.exists ? 0640u : 0600u) << "the target's permissions";
        EXPECT_EQ(filesIn(scratch / "shared"), std::vector<std::string>{"boards.toml"});
        EXPECT_EQ(filesIn(scratch / "config").size(), c.second != nullptr ? 2u : 1u);
    }
}

// A save cut short (a crash, a kill, a power cut) leaves its temporary;
// the next save clears it, and nothing else: not another file's, not one
// being written just now.
TEST(KeptFile, StaleTemporariesOfItsOwnNameAreClearedAtTheNextSave) {
    ScratchDir scratch;
    const std::string path = scratch / "directory.toml";
    struct Case {
        const char* name;
        int age_s;
        bool cleared;
    };
    const Case cases[] = {
        {"directory.toml.a1B2c3", 3600, true},  {"directory.toml.ZZZZZZ", 61, true},
        {"directory.toml.q9W8e7", 0, false},  // may be in the middle of a save
        {"directory.toml.bak", 3600, false},    {"directory.toml.a1B2c3d", 3600, false},
        {"directory.toml.a1-2c3", 3600, false}, {"directory.toml~", 3600, false},
        {"kestrel.toml.a1B2c3", 3600, false},
    };
    const std::time_t now = std::time(nullptr);
    for (const Case& c : cases) {
        ScratchDir::write(scratch / c.name, "left behind");
        const timespec times[2] = {{now - c.age_s, 0}, {now - c.age_s, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (scratch / c.name).c_str(), times, 0), 0);
    }
    // Of that name, but a folder and a link: not what a save leaves.
    std::filesystem::create_directory(scratch / "directory.toml.Folder");
    std::filesystem::create_symlink("/dev/null", scratch / "directory.toml.Link00");
    const timespec old[2] = {{now - 3600, 0}, {now - 3600, 0}};
    for (const char* name : {"directory.toml.Folder", "directory.toml.Link00"}) {
        ASSERT_EQ(utimensat(AT_FDCWD, (scratch / name).c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    }

    std::string error;
    ASSERT_EQ(updateKeptFile(path, countOne, error), KeptFileUpdate::Written) << error;
    for (const Case& c : cases) {
        EXPECT_EQ(std::filesystem::exists(scratch / c.name), !c.cleared) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "directory.toml.Folder"));
    EXPECT_TRUE(std::filesystem::is_symlink(scratch / "directory.toml.Link00"));
}

TEST(AtomicFile, AFlushThatFailsLeavesTheOldFileAndSaysWhy) {
    ScratchDir scratch;
    const std::string path = scratch / "kestrel.toml";
    ScratchDir::write(path, "7");
    FileOps failing;
    failing.sync = [](int) {
        errno = EIO;
        return -1;
    };
    std::string error;
    EXPECT_FALSE(replaceFileAtomically(path, "new", error, failing));
    EXPECT_EQ(error, "cannot write " + path + ": Input/output error");
    EXPECT_EQ(ScratchDir::read(path), "7");
    EXPECT_EQ(filesIn(scratch.path()), std::vector<std::string>{"kestrel.toml"})
        << "the temporary file is removed";

    error.clear();
    EXPECT_EQ(updateKeptFile(path, countOne, error, failing), KeptFileUpdate::Failed);
    EXPECT_EQ(error, "cannot write " + path + ": Input/output error");
    EXPECT_EQ(ScratchDir::read(path), "7");
}

}  // namespace
}  // namespace kestrel
