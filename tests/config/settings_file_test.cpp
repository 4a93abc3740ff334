// kestrel.toml: every key read and written back, and wrong values reported
// where they stand.

#include "platform/config/settings_file.h"

#include <gtest/gtest.h>

#include "app/settings_table.h"
#include "platform/line_words.h"

namespace kestrel {
namespace {

// The file as the program reads it: the keys of its table of settings.
std::optional<KeptSettings> parse(const std::string& text, std::string& error) {
    // The name given here is only the label that starts each report, as in "kestrel.toml:1:8:";
    // the text itself comes from memory. A failed parse gives back no settings and leaves its
    // report in error.
    return parseSettings(text, "kestrel.toml", settingKeys(), error);
}

// Uses the same settingKeys() table as parse(), so a test of the round trip covers one set of keys
// in both directions.
std::string format(const KeptSettings& settings) {
    return formatSettings(settings, settingKeys());
}

// Whole numbers and texts are mixed so that both kinds of value make the trip. The download folder
// holds a non-ASCII letter and double quotes, which the writer has to put down in a form the
// parser reads back unchanged. There is no com2 here.
KeptSettings everyKey() {
    return {{"port", 2},
            {"speed", 57600},
            {"framing", "7E1"},
            {"charset", "upper"},
            {"duplex", "half"},
            {"frontend", "tty"},
            {"scale", 4},
            {"aspect", "4:3"},
            {"paste_delay", 40},
            {"com1", "modem"},
            {"com3", "telnet:bbs.example.org:23"},
            {"com4", "none"},
            {"download_folder", "/home/c64/Downloads/ü \"quoted\""},
            {"upload_folder", "relative/up"},
            {"last_number", "bbs.example.org:64"}};
}

TEST(SettingsFile, EveryKeyComesBackAsItWent) {
    const KeptSettings s = everyKey();
    std::string error;
    const auto back = parse(format(s), error);
    // Stops the test before the dereference below if the parse failed, and prints the report with
    // the text that caused it.
    ASSERT_TRUE(back.has_value()) << error << format(s);
    EXPECT_EQ(*back, s);
    // With no settings the text must still parse, to an empty set and not to a failure.
    EXPECT_EQ(*parse(format({}), error), KeptSettings{});
}

// The text a run writes: the header, then the keys given, as toml++ lays
// them out.
TEST(SettingsFile, TheFileIsWrittenKeyByKey) {
    KeptSettings s = everyKey();
    s["download_folder"] = "~/c64 \"down\"";
    s["upload_folder"] = "up";
    // The keys come out in alphabetical order, although everyKey() starts with port. Numbers stand
    // bare and texts in single quotes, where TOML takes the double quotes of the download folder
    // without escapes.
    EXPECT_EQ(format(s),
              "# Kestrel Term's settings, kept from run to run. The command line wins\n"
              "# over them; see KESTREL.DOC for the keys.\n\n"
              "aspect = '4:3'\ncharset = 'upper'\ncom1 = 'modem'\n"
              "com3 = 'telnet:bbs.example.org:23'\ncom4 = 'none'\n"
              "download_folder = '~/c64 \"down\"'\nduplex = 'half'\nframing = '7E1'\n"
              "frontend = 'tty'\nlast_number = 'bbs.example.org:64'\npaste_delay = 40\n"
              "port = 2\nscale = 4\nspeed = 57600\nupload_folder = 'up'\n");
}

// Full speed is kept as the word full and read in any case.
TEST(SettingsFile, FullSpeedIsKeptAsTheWordFull) {
    const KeptSettings s = {{"speed", kFullSpeed_bps}};
    const std::string text = format(s);
    EXPECT_NE(text.find("speed = 'full'\n"), std::string::npos) << text;
    std::string error;
    // Compares the optional itself with s, so a failed parse shows up as unequal and needs no
    // check first.
    EXPECT_EQ(parse(text, error), s) << error;
    for (const char* written : {"speed = \"FULL\"\n", "speed = \"Full\"\n"}) {
        SCOPED_TRACE(written);
        EXPECT_EQ(parse(written, error), s) << error;
    }
}

TEST(SettingsFile, WrongValuesAreReportedWithLineAndColumn) {
    struct Case {
        const char* text;
        const char* report;
    };
    const Case cases[] = {
        {"port = 5\n", "kestrel.toml:1:8: port must be a whole number from 1 to 4"},
        {"speed = 2400\nspeed2 = 1\nframing = \"8n1\"\n",
         "kestrel.toml:3:11: framing must be one of \"8N1\", \"7E1\""},
        {"speed = 2401\n", "kestrel.toml:1:9: 2401 is not a speed the UART can set"},
        // 0 stands for full speed inside the program, not in the file.
        {"speed = 0\n", "kestrel.toml:1:9: 0 is not a speed the UART can set"},
        {"speed = \"fullest\"\n",
         "kestrel.toml:1:9: speed must be a whole number of bit/s or \"full\""},
        {"speed = 2400.0\n", "kestrel.toml:1:9: speed must be a whole number of bit/s or \"full\""},
        {"scale = 1.5\n", "kestrel.toml:1:9: scale must be a whole number from 1 to 9"},
        {"com2 = \"serial\"\n", "kestrel.toml:1:8: \"serial\" is not a line for com2"},
        {"download_folder = 3\n", "kestrel.toml:1:19: download_folder must be a text"},
        {"duplex = \"both\"\n", "kestrel.toml:1:10: duplex must be one of \"full\", \"half\""},
        {"frontend = [\"sdl\"]\n", "kestrel.toml:1:12: frontend must be a text"},
        {"[speed\n", "kestrel.toml:1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(parse(c.text, error).has_value());
        // Only as much of the error as the expected report is long gets compared. That lets the
        // unclosed "[speed" case fix just the file and line and leave the parser's own wording
        // open.
        EXPECT_EQ(error.substr(0, std::string(c.report).size()), c.report) << error;
    }
}

}  // namespace
}  // namespace kestrel
