#pragma once
// The kinds of value a setting takes, each with the one converter between
// the value kestrel.toml and the command line hold (a SettingValue) and the
// value the program takes. The start values keep the forms the program starts
// with (bit/s, the framing's text, the character set's number); the choices
// a run keeps come as the line's own types (Speed, Framing, Charset).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/config/settings_file.h"
#include "platform/line_words.h"
#include "platform/types.h"

namespace kestrel {

// A whole number from `low` to `high`, as the file has it.
struct NumberSetting {
    static SettingKey key(std::string name, int32_t low, int32_t high) {
        return {std::move(name), SettingKey::Kind::Number, low, high};
    }
    static int32_t of(const SettingValue& value) { return std::get<int32_t>(value); }
};

// Any text; with `accepts`, only the texts it takes (`what` names them).
struct TextSetting {
    static SettingKey key(std::string name, bool (*accepts)(std::string_view) = nullptr,
                          const char* what = "") {
        return {std::move(name), SettingKey::Kind::String, 0, 0, {}, accepts, what};
    }
    static const std::string& of(const SettingValue& value) { return std::get<std::string>(value); }
};

// A folder: "~" and "~/..." are in the home directory, as a shell reads
// them; other names are as written.
struct FolderSetting {
    static SettingKey key(std::string name) { return TextSetting::key(std::move(name)); }
    static Text of(const SettingValue& value, const char* home) {
        const std::string& folder = std::get<std::string>(value);
        if (home == nullptr || home[0] != '/') return folder;
        if (folder == "~") return home;
        if (folder.rfind("~/", 0) != 0) return folder;
        std::string path = home;
        if (path.back() != '/') path += '/';
        return path + folder.substr(2);
    }
};

// The line's speed: bit/s, 0 for full speed (platform/line_words.h).
struct SpeedSetting {
    static SettingKey key(std::string name) { return {std::move(name), SettingKey::Kind::Speed}; }
    static int32_t of(const SettingValue& value) { return std::get<int32_t>(value); }
    static SettingValue value(Speed speed) { return speed.bps(); }
};

// The line's framing, as its text: "8N1" or "7E1".
struct FramingSetting {
    static SettingKey key(std::string name) {
        return {std::move(name),
                SettingKey::Kind::Word,
                0,
                0,
                {framingText(Framing::EightNoneOne), framingText(Framing::SevenEvenOne)}};
    }
    static Text of(const SettingValue& value) { return std::get<std::string>(value); }
    static SettingValue value(Framing framing) { return std::string(framingText(framing)); }
};

// The character set: "upper" (0, upper case and graphics) or "lower" (1,
// lower and upper case), the words a board's charset has too.
struct CharsetSetting {
    static SettingKey key(std::string name) {
        return {std::move(name),
                SettingKey::Kind::Word,
                0,
                0,
                {charsetWord(Charset::Upper), charsetWord(Charset::Lower)}};
    }
    static int16_t of(const SettingValue& value) {
        const Charset set = charsetFromWord(std::get<std::string>(value)).value_or(Charset::Lower);
        return static_cast<int16_t>(set == Charset::Lower);
    }
    static SettingValue value(Charset charset) { return std::string(charsetWord(charset)); }
};

// A choice among words that each stand for one value of T.
template <typename T>
class WordChoice {
  public:
    WordChoice(std::initializer_list<std::pair<const char*, T>> choices) : choices_(choices) {}

    SettingKey key(std::string name) const {
        SettingKey key{std::move(name), SettingKey::Kind::Word};
        for (const auto& choice : choices_) key.words.emplace_back(choice.first);
        return key;
    }
    // The value of a word the key took.
    T of(const SettingValue& value) const {
        for (const auto& choice : choices_) {
            if (std::get<std::string>(value) == choice.first) return choice.second;
        }
        return choices_.front().second;
    }
    // The word of `value`.
    SettingValue value(T value) const {
        for (const auto& choice : choices_) {
            if (choice.second == value) return std::string(choice.first);
        }
        return std::string(choices_.front().first);
    }

  private:
    std::vector<std::pair<const char*, T>> choices_;
};

}  // namespace kestrel
