#include "app/kept_settings.h"

#include <algorithm>
#include <ostream>

#include "platform/config/kept_file.h"

namespace kestrel {

namespace {

const SettingValue* valueOf(const KeptSettings& settings, const std::string& key) {
    const auto found = settings.find(key);
    return found == settings.end() ? nullptr : &found->second;
}

// The settings of the file's text (none set when there is no file), or
// nothing with `error` set.
std::optional<KeptSettings> settingsOf(const std::optional<std::string>& text,
                                       const std::string& path, std::string& error) {
    if (!text) return KeptSettings{};
    return parseSettings(*text, path, settingKeys(), error);
}

}  // namespace

std::optional<KeptSettings> loadKeptSettings(const std::string& path, std::ostream& err) {
    if (path.empty()) return KeptSettings{};
    std::string error;
    const std::optional<std::string> text = readKeptFile(path, error);
    if (!error.empty()) {
        err << "kestrel: " << error << "; going on without the settings\n";
        return std::nullopt;
    }
    std::optional<KeptSettings> kept = settingsOf(text, path, error);
    if (!kept) {
        err << "kestrel: " << error << "\nkestrel: the settings file is left as it is; going on "
            << "without it\n";
    }
    return kept;
}

KeptSettings withCommandLine(KeptSettings kept, const Options& options) {
    for (const auto& [key, value] : options.settings) kept.insert_or_assign(key, value);
    return kept;
}

void applyToOptions(const KeptSettings& kept, Options& options) {
    const KeptSettings chosen = withCommandLine(kept, options);
    for (const Setting& setting : settingsTable()) {
        if (!setting.toOptions) continue;
        if (const SettingValue* value = valueOf(chosen, setting.file.name)) {
            setting.toOptions(*value, options);
        }
    }
}

StartSettings startSettingsFrom(const KeptSettings& kept, const std::string& currentDirectory,
                                const char* home) {
    StartSettings start;
    for (const Setting& setting : settingsTable()) {
        if (!setting.toStart) continue;
        if (const SettingValue* value = valueOf(kept, setting.file.name)) {
            setting.toStart(*value, start, home);
        } else if (const std::optional<SettingValue> byDefault =
                       defaultOf(setting, currentDirectory)) {
            setting.toStart(*byDefault, start, home);
        }
    }
    return start;
}

KeptSettings withChanges(KeptSettings kept, const RunChanges& run) {
    for (const Setting& setting : settingsTable()) {
        if (!setting.kept) continue;
        std::optional<SettingValue> changed = setting.kept(run);
        if (!changed) continue;
        // A text emptied in the run (the dial box cleared) empties the
        // kept one, but adds no key of nothing.
        const auto* text = std::get_if<std::string>(&*changed);
        if (text != nullptr && text->empty() && valueOf(kept, setting.file.name) == nullptr) {
            continue;
        }
        kept.insert_or_assign(setting.file.name, std::move(*changed));
    }
    return kept;
}

void storeKeptSettings(const std::string& path, const RunChanges& run, std::ostream& err) {
    const bool nothingChosen =
        std::none_of(settingsTable().begin(), settingsTable().end(),
                     [&run](const Setting& s) { return s.kept && s.kept(run).has_value(); });
    if (path.empty() || nothingChosen) return;
    std::string error;
    const KeptFileUpdate update = updateKeptFile(
        path,
        [&](const std::optional<std::string>& text,
            std::string& why) -> std::optional<std::string> {
            const std::optional<KeptSettings> now = settingsOf(text, path, why);
            if (!now) return std::nullopt;
            const KeptSettings after = withChanges(*now, run);
            if (after == *now) return std::nullopt;
            return formatSettings(after, settingKeys());
        },
        error);
    if (update == KeptFileUpdate::Unreadable || update == KeptFileUpdate::Failed) {
        err << "kestrel: the settings were not kept: " << error << "\n";
    }
}

}  // namespace kestrel
