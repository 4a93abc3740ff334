// The kept settings as the composition root uses them: the command line
// wins over the file, and only what the user chose is written back.

#include "app/kept_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "support/scratch_dir.h"

namespace kestrel {
namespace {

KeptSettings everyPlatformSetting() {
    return {{"frontend", "tty"},
            {"scale", 5},
            {"aspect", "4:3"},
            {"paste_delay", 75},
            {"com1", "telnet:bbs.example.org:23"},
            {"com2", "loopback"},
            {"com4", "none"}};
}

TEST(KeptSettings, FillWhatTheCommandLineLeftOut) {
    std::string error;
    // With no arguments nothing counts as given, so the file's values take effect; where the file
    // is silent, as for the third line, the option keeps what the parser put there.
    const auto fromFile = parseOptions({}, error);
    Options options = *fromFile;
    applyToOptions(everyPlatformSetting(), options);
    EXPECT_EQ(options.frontend, FrontendKind::Tty);
    EXPECT_EQ(options.scale, 5);
    EXPECT_TRUE(options.aspect43);
    EXPECT_EQ(options.pasteDelay_cs, 75);
    EXPECT_EQ(options.comLines, (std::array<std::string, 4>{"telnet:bbs.example.org:23", "loopback",
                                                            "none", "none"}));

    // The same settings given on the command line, with values other than the file's. --aspect=1:1
    // has to win although it comes out as false, and the lines are decided one by one: com1 from
    // the command line, com2 from the file.
    Options given = *parseOptions({"--frontend=headless", "--scale=2", "--aspect=1:1",
                                   "--paste-delay=5", "--com1=modem", "2", "B9600"},
                                  error);
    applyToOptions(everyPlatformSetting(), given);
    EXPECT_EQ(given.frontend, FrontendKind::Headless);
    EXPECT_EQ(given.scale, 2);
    EXPECT_FALSE(given.aspect43);
    EXPECT_EQ(given.pasteDelay_cs, 5);
    EXPECT_EQ(given.comLines[0], "modem");
    EXPECT_EQ(given.comLines[1], "loopback") << "com2 was not on the command line";
}

TEST(KeptSettings, StartValuesAndTheFolders) {
    const KeptSettings kept = {{"port", 3},
                               {"speed", 14400},
                               {"charset", "upper"},
                               {"duplex", "half"},
                               {"upload_folder", "/up"}};
    const StartSettings start = startSettingsFrom(kept, "/home/c64", "/home/c64");
    EXPECT_EQ(start.comPort, int16_t{3});
    EXPECT_EQ(start.speed_bps, 14400);
    EXPECT_EQ(start.framing, std::nullopt);
    EXPECT_EQ(start.charset, int16_t{0});
    EXPECT_EQ(start.halfDuplex, true);
    EXPECT_EQ(start.downloadFolder, "/home/c64");
    EXPECT_EQ(start.uploadFolder, "/up");
}

// Folders written by hand often start with ~, as in a shell.
TEST(KeptSettings, AFolderStartingWithTildeIsInTheHomeDirectory) {
    struct Case {
        const char* folder;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"~/Downloads", "/home/c64", "/home/c64/Downloads"},
        {"~", "/home/c64", "/home/c64"},
        {"~/", "/home/c64/", "/home/c64/"},
        {"/srv/~/x", "/home/c64", "/srv/~/x"},
        {"~other/x", "/home/c64", "~other/x"},  // another user's home: left as written
        {"~/x", nullptr, "~/x"},                // no home to put there
        {"~/x", "relative", "~/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const KeptSettings kept = {{"download_folder", c.folder}, {"upload_folder", c.folder}};
        const StartSettings start = startSettingsFrom(kept, "/cwd", c.home);
        EXPECT_EQ(start.downloadFolder, c.expected);
        EXPECT_EQ(start.uploadFolder, c.expected);
    }
}

TEST(KeptSettings, OnlyWhatTheUserChoseIsWrittenBack) {
    const KeptSettings kept = {{"speed", 2400}, {"last_number", "old.example"}};
    EXPECT_EQ(withChanges(kept, RunChanges{{}, "old.example", "old.example"}), kept);

    UserChoices choices;
    choices.speed = Speed::of(300);
    choices.framing = Framing::SevenEvenOne;
    choices.charset = Charset::Lower;
    choices.halfDuplex = 0;
    choices.comPort = 2;
    const KeptSettings expected = {{"speed", 300},       {"framing", "7E1"},
                                   {"charset", "lower"}, {"duplex", "full"},
                                   {"port", 2},          {"last_number", "new.example:23"}};
    EXPECT_EQ(withChanges(kept, RunChanges{choices, "old.example", "new.example:23"}), expected);
    // A dial box left empty keeps no number.
    EXPECT_EQ(withChanges(KeptSettings{}, RunChanges{}), KeptSettings{});
}

// The dial box's number is kept only when this run changed it: the number
// it started with is not written over the one another copy kept since.
TEST(KeptSettings, TheDialNumberIsKeptOnlyWhenItChanged) {
    struct Case {
        const char* onDisk;  // null: no last_number
        const char* start;
        const char* last;
        const char* kept;  // null: no last_number
    };
    const Case cases[] = {
        {"other.example", "old.example", "old.example", "other.example"},
        {"other.example", "old.example", "new.example", "new.example"},
        {"old.example", "old.example", "", ""},  // the box emptied
        {nullptr, "", "", nullptr},
        {nullptr, "", "new.example", "new.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " to " + c.last);
        KeptSettings onDisk;
        if (c.onDisk != nullptr) onDisk["last_number"] = c.onDisk;
        KeptSettings expected;
        if (c.kept != nullptr) expected["last_number"] = c.kept;
        EXPECT_EQ(withChanges(onDisk, RunChanges{{}, c.start, c.last}), expected);
    }
}

// At the end of a run the file may hold what another copy kept since this
// one started: only the keys this run changed are written over it.
TEST(KeptSettings, ARunWritesOnlyWhatItChangedOverTheFileAsItIsNow) {
    ScratchDir scratch;
    std::filesystem::create_directories(scratch / "dotfiles");
    const std::string path = scratch / "kestrel.toml";
    // The user keeps the file with their others, behind a link.
    std::filesystem::create_symlink("dotfiles/kestrel.toml", path);
    ScratchDir::write(scratch / "dotfiles/kestrel.toml",
                      "speed = 1200\nduplex = 'half'\nlast_number = 'other.example'\nscale = 3\n");
    RunChanges run;
    run.choices.charset = Charset::Lower;
    run.choices.speed = Speed::of(2400);
    run.startNumber = run.lastNumber = "old.example";
    std::ostringstream err;
    storeKeptSettings(path, run, err);
    EXPECT_EQ(err.str(), "");
    const KeptSettings expected = {{"speed", 2400},
                                   {"charset", "lower"},
                                   {"duplex", "half"},
                                   {"scale", 3},
                                   {"last_number", "other.example"}};
    EXPECT_EQ(loadKeptSettings(path, err), expected) << err.str();
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(std::filesystem::read_symlink(path), "dotfiles/kestrel.toml");

    // A run that changed nothing leaves the file as it is.
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    storeKeptSettings(path, RunChanges{{}, "old.example", "old.example"}, err);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// Settings that cannot be read are not used and never written: a FIFO in
// their place is not waited on, and one that stops parsing while the
// program runs is left as the user made it.
TEST(KeptSettings, AFileThatCannotBeReadIsReportedAndNeverWritten) {
    ScratchDir scratch;
    const std::string path = scratch / "kestrel.toml";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::ostringstream err;
    EXPECT_EQ(loadKeptSettings(path, err), std::nullopt);
    EXPECT_EQ(err.str(), "kestrel: cannot read " + path +
                             ": not a regular file; going on without the settings\n");

    RunChanges run;
    run.choices.halfDuplex = 1;
    err.str("");
    storeKeptSettings(path, run, err);
    EXPECT_EQ(err.str(), "kestrel: the settings were not kept: cannot read " + path +
                             ": not a regular file\n");
    EXPECT_EQ(std::filesystem::status(path).type(), std::filesystem::file_type::fifo);

    std::filesystem::remove(path);
    const std::string broken = "speed = 1200\nframing = \"8N1\n";
    ScratchDir::write(path, broken);
    err.str("");
    storeKeptSettings(path, run, err);
    EXPECT_EQ(err.str().rfind("kestrel: the settings were not kept: " + path + ":2:", 0), 0u)
        << err.str();
    EXPECT_EQ(ScratchDir::read(path), broken);
}

}  // namespace
}  // namespace kestrel
