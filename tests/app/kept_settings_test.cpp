// The kept settings as the composition root uses them: the command line
// wins over the file, and only what the user chose is written back.

#include "app/kept_settings.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// Of the lines, the third is left out and the fourth is set to "none"; both have to end up as
// "none" in the options.
KeptSettings everyPlatformSetting() {
    KeptSettings kept;
    kept.frontend = "tty";
    kept.scale = 5;
    kept.aspect = "4:3";
    kept.pasteDelay_cs = 75;
    kept.comLines = {"telnet:bbs.example.org:23", "loopback", std::nullopt, "none"};
    return kept;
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
    KeptSettings kept;
    kept.port = 3;
    kept.speed_bps = 14400;
    kept.charset = "upper";
    kept.duplex = "half";
    kept.uploadFolder = "/up";
    // No download folder is kept, so it falls back to a folder passed in, while /up is taken as it
    // is. The framing was not kept either and stays empty rather than getting a made-up value.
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
    // A lone ~ or a leading ~/ is replaced by the home directory, and a slash at its end is not
    // doubled: "~/" with "/home/c64/" gives "/home/c64/". A ~ further on stays, and the folder is
    // left as written when home is null or not an absolute path.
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
        KeptSettings kept;
        kept.downloadFolder = c.folder;
        kept.uploadFolder = c.folder;
        const StartSettings start = startSettingsFrom(kept, "/cwd", c.home);
        EXPECT_EQ(start.downloadFolder, c.expected);
        EXPECT_EQ(start.uploadFolder, c.expected);
    }
}

TEST(KeptSettings, OnlyWhatTheUserChoseIsWrittenBack) {
    KeptSettings kept;
    kept.speed_bps = 2400;
    kept.lastNumber = "old.example";
    EXPECT_EQ(withChanges(kept, UserChoices{}, "old.example"), kept);

    UserChoices choices;
    choices.baudRate = 300;
    choices.framing = "7E1";
    choices.charset = 1;
    // Zero is a choice here, not a missing value: it has to be written as "full".
    choices.halfDuplex = 0;
    choices.comPort = 2;
    KeptSettings expected = kept;
    expected.speed_bps = 300;
    expected.framing = "7E1";
    expected.charset = "lower";
    expected.duplex = "full";
    expected.port = 2;
    expected.lastNumber = "new.example:23";
    EXPECT_EQ(withChanges(kept, choices, "new.example:23"), expected);
    // A dial box left empty keeps no number.
    EXPECT_EQ(withChanges(KeptSettings{}, UserChoices{}, ""), KeptSettings{});
}

}  // namespace
}  // namespace kestrel
