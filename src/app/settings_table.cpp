/*
 * Holds one row per setting, tying its kestrel.toml key to its command-line word, its default, and
 * the functions that carry its value in and out of a run. Each row hands its value to one place:
 * toOptions fills the platform's Options, toStart fills the program's StartSettings. Where a row
 * has kept, it goes the other way and turns what changed in a run back into a value for the file.
 * The table is built once, at the first call of settingsTable(), and the key list, the word lookup
 * and defaultOf all work from its rows.
 */
#include "app/settings_table.h"

#include <array>

#include "app/setting_values.h"
#include "platform/clipboard/paste_pacer.h"
#include "platform/line/line_address.h"

namespace kestrel {

namespace {

// The first pair is also what WordChoice falls back to when nothing matches, so "auto" stands
// first. The table's functions read these objects when they are called, not when the rows are
// made, so they must live as long as the table does.
const WordChoice<FrontendKind> kFrontends{{"auto", FrontendKind::Automatic},
                                          {"sdl", FrontendKind::Sdl},
                                          {"tty", FrontendKind::Tty},
                                          {"headless", FrontendKind::Headless}};
const WordChoice<bool> kAspects{{"4:3", true}, {"1:1", false}};
// True means half duplex, matching StartSettings::halfDuplex.
const WordChoice<bool> kDuplexes{{"full", false}, {"half", true}};

// A choice the user made during the run, as the file keeps it.
template <typename T, typename Convert>
std::optional<SettingValue> chosen(const std::optional<T>& choice, Convert convert) {
    // An empty choice means the user left this setting alone during the run, so there is no value
    // to keep for it.
    if (!choice) return std::nullopt;
    return convert(*choice);
}

// A value's limits stand both in its key and in the text of its refusal, as with scale's 1 to 9;
// change the two together.
std::vector<Setting> makeTable() {
    // The port and the speed have no --word: the program's own command line
    // takes them ("2", "B9600"), and wins over the file in the program.
    std::vector<Setting> table = {
        {.file = NumberSetting::key("port", 1, 4),
         .byDefault = 1,
         .defaultFrom = DefaultFrom::Program,
         .toStart = [](const SettingValue& v, StartSettings& s,
                       const char*) { s.comPort = static_cast<int16_t>(NumberSetting::of(v)); },
         .kept =
             [](const RunChanges& run) {
                 // The int16_t port becomes the int32_t alternative of SettingValue, the one
                 // NumberSetting::of reads back with std::get.
                 return chosen(run.choices.comPort,
                               [](int16_t port) { return SettingValue(port); });
             }},
        {.file = SpeedSetting::key("speed"),
         .byDefault = 2400,
         .defaultFrom = DefaultFrom::Program,
         .toStart = [](const SettingValue& v, StartSettings& s,
                       const char*) { s.speed_bps = SpeedSetting::of(v); },
         .kept =
             [](const RunChanges& run) { return chosen(run.choices.speed, SpeedSetting::value); }},
        {.file = FramingSetting::key("framing"),
         .byDefault = framingText(Framing::EightNoneOne),
         .defaultFrom = DefaultFrom::Program,
         .toStart = [](const SettingValue& v, StartSettings& s,
                       const char*) { s.framing = FramingSetting::of(v); },
         .kept =
             [](const RunChanges& run) {
                 return chosen(run.choices.framing, FramingSetting::value);
             }},
        // The set the terminal starts in; it loads its sets into the lower one.
        {.file = CharsetSetting::key("charset"),
         .byDefault = charsetWord(Charset::Lower),
         .defaultFrom = DefaultFrom::Program,
         .toStart = [](const SettingValue& v, StartSettings& s,
                       const char*) { s.charset = CharsetSetting::of(v); },
         .kept =
             [](const RunChanges& run) {
                 return chosen(run.choices.charset, CharsetSetting::value);
             }},
        {.file = kDuplexes.key("duplex"),
         .byDefault = "full",
         .defaultFrom = DefaultFrom::Program,
         .toStart = [](const SettingValue& v, StartSettings& s,
                       const char*) { s.halfDuplex = kDuplexes.of(v); },
         .kept =
             [](const RunChanges& run) {
                 // The run holds duplex as a number; any value but 0 counts as half and is kept as
                 // the word "half".
                 return chosen(run.choices.halfDuplex,
                               [](int16_t half) { return kDuplexes.value(half != 0); });
             }},
        // The command line has no "auto": leaving --frontend out is that.
        {.file = kFrontends.key("frontend"),
         .word = {.name = "frontend",
                  .needsValue = true,
                  .words = {"sdl", "tty", "headless"},
                  .refusal = "unknown frontend '{value}' (use sdl, tty or headless)"},
         .byDefault = "auto",
         .toOptions = [](const SettingValue& v, Options& o) { o.frontend = kFrontends.of(v); }},
        {.file = NumberSetting::key("scale", 1, 9),
         .word = {.name = "scale",
                  .refusal = "--{word} takes a whole number from 1 to 9, not '{value}'"},
         .byDefault = 3,
         .toOptions = [](const SettingValue& v, Options& o) { o.scale = NumberSetting::of(v); }},
        {.file = kAspects.key("aspect"),
         .word = {.name = "aspect", .refusal = "--{word} takes 4:3 or 1:1, not '{value}'"},
         .byDefault = "1:1",
         .toOptions = [](const SettingValue& v, Options& o) { o.aspect43 = kAspects.of(v); }},
        {.file = NumberSetting::key("paste_delay", 0, 999),
         .word = {.name = "paste-delay",
                  .refusal = "--{word} takes centiseconds from 0 to 999, not '{value}'"},
         .byDefault = PastePacer::kDefaultLineDelay_cs,
         .toOptions = [](const SettingValue& v,
                         Options& o) { o.pasteDelay_cs = NumberSetting::of(v); }},
    };
    // The bound comes from Options::comLines itself, so there is one row for each element and the
    // index in toOptions stays in range. Index 0 gives "com1", which defaults to the modem; "com2"
    // to "com4" default to none.
    for (std::size_t i = 0; i < std::tuple_size_v<decltype(Options::comLines)>; ++i) {
        const std::string name = "com" + std::to_string(i + 1);
        table.push_back(
            {.file = TextSetting::key(name, isLineWord, "a line"),
             .word = {.name = name,
                      .needsValue = true,
                      .refusal = "--{word}={value} is not a line (use modem, loopback, none, "
                                 "telnet:HOST:PORT, tcp:HOST:PORT, serial:DEVICE, "
                                 "exec:COMMAND or file:PATH)"},
             .byDefault = i == 0 ? "modem" : "none",
             .toOptions = [i](const SettingValue& v, Options& o) {
                 // The index is captured by value because this function is called long after the
                 // loop variable is gone.
                 o.comLines[i] = TextSetting::of(v);
             }});
    }
    // There is no fixed default: defaultOf answers with the directory the program was started in.
    // With a home of /home/u, "~/files" becomes "/home/u/files"; without a usable home the name
    // stays as written. A run never writes the folder back, as the row has no kept.
    table.push_back({.file = FolderSetting::key("download_folder"),
                     .defaultFrom = DefaultFrom::StartDirectory,
                     .toStart = [](const SettingValue& v, StartSettings& s, const char* home) {
                         s.downloadFolder = FolderSetting::of(v, home);
                     }});
    table.push_back({.file = FolderSetting::key("upload_folder"),
                     .defaultFrom = DefaultFrom::StartDirectory,
                     .toStart = [](const SettingValue& v, StartSettings& s, const char* home) {
                         s.uploadFolder = FolderSetting::of(v, home);
                     }});
    // What the dial box offers first: the last number typed there.
    table.push_back({.file = TextSetting::key("last_number"),
                     .byDefault = "",
                     .toStart = [](const SettingValue& v, StartSettings& s,
                                   const char*) { s.lastNumber = TextSetting::of(v); },
                     .kept = [](const RunChanges& run) -> std::optional<SettingValue> {
                         // Compared with the number the run started with, so an untouched one
                         // yields nothing to store. A number the user emptied does differ, and the
                         // empty text is kept.
                         if (run.lastNumber == run.startNumber) return std::nullopt;
                         return run.lastNumber;
                     }});
    return table;
}

}  // namespace

const std::vector<Setting>& settingsTable() {
    // Never changed after it is built, so references to it and pointers to its rows stay valid
    // while the program runs.
    static const std::vector<Setting> table = makeTable();
    return table;
}

const std::vector<SettingKey>& settingKeys() {
    // Copies of the rows' keys, in table order, made once at the first call.
    static const std::vector<SettingKey> keys = [] {
        std::vector<SettingKey> all;
        for (const Setting& setting : settingsTable()) all.push_back(setting.file);
        return all;
    }();
    return keys;
}

const Setting* settingOfWord(const std::string& name) {
    for (const Setting& setting : settingsTable()) {
        // Rows such as port and speed have no command-line word and leave the name empty. Without
        // the first test, an empty `name` would match port, the first row.
        if (!setting.word.name.empty() && setting.word.name == name) return &setting;
    }
    return nullptr;
}

std::optional<SettingValue> defaultOf(const Setting& setting, const std::string& currentDirectory) {
    // Program rows give nothing here even though they carry a byDefault, which leaves the choice
    // to the program's own start value. StartDirectory passes on the caller's text as it is, even
    // when it is empty.
    switch (setting.defaultFrom) {
        case DefaultFrom::Table:
            return setting.byDefault;
        case DefaultFrom::StartDirectory:
            return currentDirectory;
        case DefaultFrom::Program:
            break;
    }
    return std::nullopt;
}

}  // namespace kestrel
