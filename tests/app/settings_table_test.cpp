// The table of settings walked row by row: every value a row takes goes
// through kestrel.toml and back, reaches the program from the file and
// from the row's command-line word alike, and a run given neither starts
// with the row's default.

#include "app/settings_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/kept_settings.h"
#include "platform/line/device/loopback_line.h"
#include "platform/line_words.h"
#include "program/program.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

const std::string kStartDirectory = "/home/c64/bbs";
const char* const kHome = "/home/c64";

// The values a key takes that the walk tries.
std::vector<SettingValue> samples(const SettingKey& key) {
    switch (key.kind) {
        case SettingKey::Kind::Number:
            return {key.low, key.high};
        case SettingKey::Kind::Speed:
            return {300, 115200, kFullSpeed_bps};
        case SettingKey::Kind::Word:
            return {key.words.begin(), key.words.end()};
        case SettingKey::Kind::String:
            break;
    }
    std::vector<SettingValue> taken;
    // Short enough for the dial box, which holds 18 characters.
    for (const char* text : {"loopback", "tcp:bbs.example:64", "/srv/c64 \"quoted\""}) {
        if (key.accepts == nullptr || key.accepts(text)) taken.emplace_back(text);
    }
    return taken;
}

// Those of them that the row's word takes too.
std::vector<SettingValue> wordSamples(const Setting& setting) {
    if (setting.file.kind != SettingKey::Kind::Word || setting.word.words.empty()) {
        return samples(setting.file);
    }
    return {setting.word.words.begin(), setting.word.words.end()};
}

std::string shown(const SettingValue& value) {
    if (const auto* number = std::get_if<int32_t>(&value)) return std::to_string(*number);
    return "'" + std::get<std::string>(value) + "'";
}

// A run of the program as the composition root starts it: the options,
// then the program on a machine with a loopback line on every port.
class StartedRun {
  public:
    StartedRun(const KeptSettings& file, const std::vector<std::string>& words) {
        std::string error;
        std::optional<Options> parsed = parseOptions(words, error);
        if (!parsed) {
            ADD_FAILURE() << error;
            return;
        }
        options_ = *parsed;
        applyToOptions(file, options_);
        TestMachine::Options machine;
        machine.scriptedCom1 = false;
        tm_ = std::make_unique<TestMachine>(machine);
        for (int com = 1; com <= 4; ++com) tm_->machine().attachLine(com, makeLoopbackLine());
        program_ = std::make_unique<Program>(tm_->platform());
        program_->setStartSettings(
            startSettingsFrom(withCommandLine(file, options_), kStartDirectory, kHome));
        program_->startUp();
    }

    bool started() const { return program_ != nullptr; }
    const Options& options() const { return options_; }
    Program& program() { return *program_; }

  private:
    Options options_;
    std::unique_ptr<TestMachine> tm_;
    std::unique_ptr<Program> program_;
};

std::string word(bool yes, const char* ifYes, const char* ifNo) {
    return yes ? ifYes : ifNo;
}

// Where the run holds each row's value, told as the file would tell it. A
// new row needs its place here: what the program does with the value.
const std::map<std::string, std::function<SettingValue(StartedRun&)>>& places() {
    static const std::map<std::string, std::function<SettingValue(StartedRun&)>> map = [] {
        std::map<std::string, std::function<SettingValue(StartedRun&)>> m = {
            {"port", [](StartedRun& r) { return SettingValue(r.program().state().comPort); }},
            {"speed", [](StartedRun& r) { return SettingValue(r.program().state().speed.bps()); }},
            {"framing",
             [](StartedRun& r) { return SettingValue(framingText(r.program().state().framing)); }},
            {"charset",
             [](StartedRun& r) { return SettingValue(charsetWord(r.program().state().charset)); }},
            {"duplex",
             [](StartedRun& r) {
                 return SettingValue(word(r.program().state().halfDuplex != 0, "half", "full"));
             }},
            {"frontend",
             [](StartedRun& r) -> SettingValue {
                 switch (r.options().frontend) {
                     case FrontendKind::Sdl:
                         return "sdl";
                     case FrontendKind::Tty:
                         return "tty";
                     case FrontendKind::Headless:
                         return "headless";
                     case FrontendKind::Automatic:
                         break;
                 }
                 return "auto";
             }},
            {"scale", [](StartedRun& r) { return SettingValue(r.options().scale); }},
            {"aspect",
             [](StartedRun& r) { return SettingValue(word(r.options().aspect43, "4:3", "1:1")); }},
            {"paste_delay", [](StartedRun& r) { return SettingValue(r.options().pasteDelay_cs); }},
            {"download_folder",
             [](StartedRun& r) { return SettingValue(r.program().folders().downloadFolder()); }},
            {"upload_folder",
             [](StartedRun& r) { return SettingValue(r.program().folders().uploadFolder()); }},
            {"last_number",
             [](StartedRun& r) { return SettingValue(r.program().dialer().dialNumber()); }},
        };
        for (std::size_t i = 0; i < 4; ++i) {
            m.emplace("com" + std::to_string(i + 1),
                      [i](StartedRun& r) { return SettingValue(r.options().comLines[i]); });
        }
        return m;
    }();
    return map;
}

SettingValue heldBy(StartedRun& run, const Setting& setting) {
    const auto place = places().find(setting.file.name);
    if (place == places().end()) {
        ADD_FAILURE() << setting.file.name << " has no place in the run this test knows";
        return {};
    }
    return place->second(run);
}

TEST(SettingsTable, EveryValueComesBackThroughTheFile) {
    KeptSettings all;
    for (const Setting& setting : settingsTable()) {
        SCOPED_TRACE(setting.file.name);
        ASSERT_FALSE(samples(setting.file).empty());
        for (const SettingValue& value : samples(setting.file)) {
            SCOPED_TRACE(shown(value));
            const KeptSettings one = {{setting.file.name, value}};
            const std::string text = formatSettings(one, settingKeys());
            EXPECT_NE(text.find("\n" + setting.file.name + " = "), std::string::npos) << text;
            std::string error;
            EXPECT_EQ(parseSettings(text, "kestrel.toml", settingKeys(), error), one) << error;
        }
        all.emplace(setting.file.name, samples(setting.file).back());
    }
    std::string error;
    EXPECT_EQ(
        parseSettings(formatSettings(all, settingKeys()), "kestrel.toml", settingKeys(), error),
        all)
        << error;
}

// What the file gives is what the program runs with; a value the program
// cannot take as it is (full speed on a line that refuses it) is not among
// the samples of a loopback line.
TEST(SettingsTable, EveryValueTheFileGivesReachesTheProgram) {
    for (const Setting& setting : settingsTable()) {
        SCOPED_TRACE(setting.file.name);
        for (const SettingValue& value : samples(setting.file)) {
            SCOPED_TRACE(shown(value));
            StartedRun run({{setting.file.name, value}}, {});
            ASSERT_TRUE(run.started());
            EXPECT_EQ(heldBy(run, setting), value);
        }
    }
}

// The word gives what the file gives, and wins over it.
TEST(SettingsTable, EveryRowWithAWordIsTakenByTheCommandLine) {
    int words = 0;
    for (const Setting& setting : settingsTable()) {
        if (setting.word.name.empty()) continue;
        ++words;
        SCOPED_TRACE(setting.word.name);
        const std::vector<SettingValue> values = wordSamples(setting);
        ASSERT_GE(values.size(), 2u);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const SettingValue& value = values[i];
            SCOPED_TRACE(shown(value));
            const std::string given = std::holds_alternative<int32_t>(value)
                                          ? std::to_string(std::get<int32_t>(value))
                                          : std::get<std::string>(value);
            const SettingValue& other = values[(i + 1) % values.size()];
            StartedRun run({{setting.file.name, other}}, {"--" + setting.word.name + "=" + given});
            ASSERT_TRUE(run.started());
            EXPECT_EQ(heldBy(run, setting), value);
            EXPECT_EQ(run.options().settings, (KeptSettings{{setting.file.name, value}}));
        }
    }
    EXPECT_GT(words, 0);
}

TEST(SettingsTable, ARunWithoutTheFileAndTheWordsStartsWithEveryDefault) {
    StartedRun run({}, {});
    ASSERT_TRUE(run.started());
    for (const Setting& setting : settingsTable()) {
        SCOPED_TRACE(setting.file.name);
        const SettingValue expected =
            defaultOf(setting, kStartDirectory).value_or(setting.byDefault);
        EXPECT_EQ(heldBy(run, setting), expected);
    }
}

}  // namespace
}  // namespace kestrel
