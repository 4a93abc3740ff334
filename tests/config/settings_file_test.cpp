// kestrel.toml: every key read and written back, and wrong values reported
// where they stand.

#include "platform/config/settings_file.h"

#include <gtest/gtest.h>

#include "platform/line/line_address.h"
#include "platform/line_words.h"

namespace kestrel {
namespace {

// The com values are judged as the program judges them.
bool anyLine(const std::string& word) {
    return isLineWord(word);
}

TEST(SettingsFile, EveryKeyComesBackAsItWent) {
    KeptSettings s;
    s.port = 2;
    s.speed_bps = 57600;
    s.framing = "7E1";
    s.charset = "upper";
    s.duplex = "half";
    s.frontend = "tty";
    s.scale = 4;
    s.aspect = "4:3";
    s.pasteDelay_cs = 40;
    s.comLines = {"modem", std::nullopt, "telnet:bbs.example.org:23", "none"};
    s.downloadFolder = "/home/c64/Downloads/ü \"quoted\"";
    s.uploadFolder = "relative/up";
    s.lastNumber = "bbs.example.org:64";
    std::string error;
    const auto back = parseSettings(formatSettings(s), "kestrel.toml", anyLine, error);
    ASSERT_TRUE(back.has_value()) << error << formatSettings(s);
    EXPECT_EQ(*back, s);
    EXPECT_EQ(*parseSettings(formatSettings({}), "k", anyLine, error), KeptSettings{});
}

// Full speed is kept as the word full and read in any case.
TEST(SettingsFile, FullSpeedIsKeptAsTheWordFull) {
    KeptSettings s;
    s.speed_bps = kFullSpeed_bps;
    const std::string text = formatSettings(s);
    EXPECT_NE(text.find("speed = 'full'\n"), std::string::npos) << text;
    std::string error;
    EXPECT_EQ(parseSettings(text, "kestrel.toml", anyLine, error), s) << error;
    for (const char* written : {"speed = \"FULL\"\n", "speed = \"Full\"\n"}) {
        SCOPED_TRACE(written);
        const auto back = parseSettings(written, "kestrel.toml", anyLine, error);
        ASSERT_TRUE(back.has_value()) << error;
        EXPECT_EQ(back->speed_bps, kFullSpeed_bps);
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
        EXPECT_FALSE(parseSettings(c.text, "kestrel.toml", anyLine, error).has_value());
        EXPECT_EQ(error.substr(0, std::string(c.report).size()), c.report) << error;
    }
}

}  // namespace
}  // namespace kestrel
