// The JSON screen dump, read back by Python's json module.

#include "platform/pc/screen_dump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/pc/video_bios_model.h"

namespace kestrel {
namespace {

// A file name of this test process alone: ctest runs each test in its own
// process, several at once, all sharing the same temporary directory.
std::string tempPath(const std::string& name) {
    const char* dir = std::getenv("KESTREL_TEST_TMP");
    std::string base = dir ? dir : ::testing::TempDir();
    if (!base.empty() && base.back() != '/') base += '/';
    std::system(("mkdir -p '" + base + "'").c_str());
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string owner = test ? std::string(test->name()) + "_" : std::string();
    return base + owner + std::to_string(getpid()) + "_" + name;
}

// Runs a Python expression over the parsed dump `d` and returns what it prints.
std::string query(const std::string& json, const std::string& expression) {
    const std::string jsonPath = tempPath("adapter_dump.json");
    const std::string scriptPath = tempPath("adapter_dump_query.py");
    std::ofstream(jsonPath) << json;
    std::ofstream(scriptPath) << "import json, sys\n"
                                 "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                 "sys.stdout.reconfigure(encoding='utf-8')\n"
                                 "print("
                              << expression << ")\n";
    const std::string command = "python3 '" + scriptPath + "' '" + jsonPath + "'";
    std::string result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) result += buffer;
    pclose(pipe);
    std::remove(jsonPath.c_str());
    std::remove(scriptPath.c_str());
    if (!result.empty() && result.back() == '\n') result.pop_back();
    return result;
}

class ScreenDumpTest : public ::testing::Test {
  protected:
    ScreenDumpTest() : bios(adapter) {
        for (size_t i = 0; i < charset.size(); ++i)
            charset[i] = static_cast<uint8_t>(i * 7 + i / 2048);
        bios.alternateSelect(0x01, 0x31);
        bios.setMode(1);
        bios.loadFont(charset.data() + 2048, 8, 0, 256, 0);
        bios.writeDac(14, 0x2A15, 0x3F00);  // red 63, green 42, blue 21
        bios.setBorder(14);
        put(0, 0, 0x08, 0x0E);  // "h" in set 1
        put(0, 1, 0x89, 0x0E);  // reversed "i"
        put(0, 2, 0x22, 0x0E);  // a double quote
        put(24, 39, 0x41, 0x2D);
        bios.setCursorPosition(2, 4);
    }
    void put(int row, int col, uint8_t ch, uint8_t attr) {
        bios.setCursorPosition(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
        bios.writeCharAttr(ch, attr, 1);
    }

    TextAdapter adapter;
    VideoBiosModel bios;
    CharsetFile charset{};
};

TEST_F(ScreenDumpTest, FieldsDescribeTheFortyColumnScreen) {
    const std::string json = screenDumpJson(adapter, &charset);
    EXPECT_EQ(query(json, "d['mode'], d['charset'], d['border'], d['cursor']"),
              "1 1 [255, 170, 85] [3, 5]");
    // Attribute 14 still goes through palette register 14 = 3Eh to the
    // default yellow; only the border uses DAC register 14 directly.
    EXPECT_EQ(query(json, "len(d['palette']), d['palette'][14], d['palette'][0]"),
              "16 [255, 255, 85] [0, 0, 0]");
    EXPECT_EQ(query(json, "len(d['cells']), d['cells'][0], d['cells'][1], d['cells'][999]"),
              "1000 [8, 14] [137, 14] [65, 45]");
    EXPECT_EQ(query(json, "len(d['text']), len(d['text'][0]), repr(d['text'][0][:3])"),
              "25 40 'hi\"'");
    EXPECT_EQ(query(json, "d['text'][24][-1]"), "A");
}

TEST_F(ScreenDumpTest, PaletteFollowsThePaletteRegisterIntoTheDac) {
    bios.setPaletteRegister(14, 14);
    EXPECT_EQ(query(screenDumpJson(adapter, &charset), "d['palette'][14]"), "[255, 170, 85]");
}

TEST_F(ScreenDumpTest, CharsetIsTheHalfTheFontEqualsOrNull) {
    bios.loadFont(charset.data(), 8, 0, 256, 0);
    EXPECT_EQ(query(screenDumpJson(adapter, &charset), "d['charset'], d['text'][24][-1]"),
              "0 \u2660");

    std::array<uint8_t, 8> glyph{};
    bios.loadFont(glyph.data(), 8, 0, 1, 0);  // neither half any more
    EXPECT_EQ(query(screenDumpJson(adapter, &charset), "d['charset'], d['text'][24][-1]"),
              "None A");
    EXPECT_EQ(query(screenDumpJson(adapter, nullptr), "d['charset']"), "None");
}

TEST_F(ScreenDumpTest, EightyColumnModeUsesCodePage437) {
    bios.setMode(3);
    put(0, 0, 0xC9, 0x07);
    put(0, 79, 0xDB, 0x07);
    const std::string json = screenDumpJson(adapter, &charset);
    EXPECT_EQ(query(json, "d['mode'], len(d['cells']), len(d['text'][0])"), "3 2000 80");
    EXPECT_EQ(query(json, "d['text'][0][0], d['text'][0][79]"), "\u2554 \u2588");
}

}  // namespace
}  // namespace kestrel
