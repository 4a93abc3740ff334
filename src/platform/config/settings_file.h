#pragma once
// kestrel.toml: the settings kept from run to run, read and written key by
// key. Which keys there are and what each takes is not known here: the
// composition root's table of settings (app/settings_table.h) hands its
// keys in, so that a new setting is a row there and nothing here.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrel {

// A value as the file holds it: a whole number (a number; a speed in bit/s,
// 0 for full speed) or a text (a word, a line, a folder).
using SettingValue = std::variant<int32_t, std::string>;

// The settings by key; a key that is left out is not there.
using KeptSettings = std::map<std::string, SettingValue, std::less<>>;

// One key of the file and the values it takes.
struct SettingKey {
    enum class Kind {
        Number,  // a whole number from `low` to `high`
        Word,    // one of `words`
        String,  // any text, or one that `accepts` takes (`what` says what it is)
        Speed,   // bit/s the UART can set, or "full" in any case (toml_reading.h)
    };
    std::string name{};
    Kind kind = Kind::String;
    int32_t low = 0;
    int32_t high = 0;
    std::vector<std::string> words{};
    bool (*accepts)(std::string_view) = nullptr;
    const char* what = "";  // "a line": "\"serial\" is not a line for com2"
};

// The settings of a file's text, or nothing with `error` set to one line
// "SOURCE:LINE:COLUMN: what is wrong". The keys are judged in the order
// given, and the first one that is wrong is the one reported; keys that are
// not among them are left alone.
std::optional<KeptSettings> parseSettings(const std::string& text, const std::string& source,
                                          const std::vector<SettingKey>& keys, std::string& error);

// The file's text for `settings`, under a header; only the keys given are
// written.
std::string formatSettings(const KeptSettings& settings, const std::vector<SettingKey>& keys);

}  // namespace kestrel
