#pragma once
// The settings, one row each: the kestrel.toml key and what it takes, the
// command-line word, the default, and what the program does with it. The
// command line's reading of the settings, the reading and writing of
// kestrel.toml and the choices a run keeps all come from this table; a new
// setting is a row here and its effect where the value goes (see "Adding a
// setting" in docs/ARCHITECTURE.md).
//
// The table is the composition root's because a row joins both sides: the
// file's key (platform/config, which is handed the keys and nothing else)
// and the program's start values and the user's choices (the logic).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "commands/command_dispatcher.h"
#include "platform/config/settings_file.h"
#include "program/start_settings.h"

namespace kestrel {

// What the user changed during a run: the choices, and the dial box's
// number with the one it offered at the start (the number is kept only
// when it changed).
struct RunChanges {
    UserChoices choices;
    std::string startNumber;
    std::string lastNumber;
};

// --NAME=VALUE on the command line.
struct CommandLineWord {
    std::string name{};  // empty: the setting has no word
    // A word given without a value is refused as one that needs a value,
    // rather than with `refusal`.
    bool needsValue = false;
    // The words it takes, when fewer than the file's (a Word key's).
    std::vector<std::string> words{};
    // The report for a value it does not take, after "kestrel: ";
    // "{word}" stands for the word's name and "{value}" for the value.
    std::string refusal{};
};

// Where a run without the key and the word gets its value.
enum class DefaultFrom {
    Table,           // the row's default is handed on
    StartDirectory,  // the directory the program was started in is
    Program,         // nothing is: the program starts with a value of its own,
                     // which the row's default names
};

struct Setting {
    SettingKey file{};
    CommandLineWord word{};
    SettingValue byDefault{};
    DefaultFrom defaultFrom = DefaultFrom::Table;
    // What the program does with it: a platform option before the machine
    // is built, or a start value the program takes. One of the two is set.
    std::function<void(const SettingValue&, Options&)> toOptions{};
    // `home` is the value of HOME (null when unset), for folders written "~/...".
    std::function<void(const SettingValue&, StartSettings&, const char* home)> toStart{};
    // A run's change that is kept for the next run: the value to write, or
    // nothing when the run left it alone. Unset: the run never changes it.
    std::function<std::optional<SettingValue>(const RunChanges&)> kept{};
};

// Every setting, in the order kestrel.toml's keys are judged.
const std::vector<Setting>& settingsTable();

// The table's kestrel.toml keys, as platform/config reads and writes them.
const std::vector<SettingKey>& settingKeys();

// The setting of command-line word `name`; null for none.
const Setting* settingOfWord(const std::string& name);

// What a run without the key and the word hands on for `setting`: nothing
// when the program has a value of its own.
std::optional<SettingValue> defaultOf(const Setting& setting, const std::string& currentDirectory);

}  // namespace kestrel
