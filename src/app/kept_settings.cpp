/*
 * Carries the kept settings from the file's text into the platform options and the program's start
 * values, and merges a run's changes back into the file. Loading and storing both parse through
 * settingsOf, so a file that does not parse is refused at either end. An unset field means the
 * file says nothing about it, and the defaults already in place then stand.
 */
#include "app/kept_settings.h"

#include <filesystem>
#include <ostream>

#include "directory/board_list.h"
#include "platform/config/kept_file.h"
#include "platform/line/line_address.h"

namespace kestrel {

namespace {

// "~" and "~/..." as a shell reads them; other names as written.
std::string inHome(const std::string& folder, const char* home) {
    // An unset, empty or relative home cannot anchor a path, so the folder stays as written.
    if (home == nullptr || home[0] != '/') return folder;
    if (folder == "~") return home;
    // Only a leading "~/" counts; "~name/x" is returned unchanged.
    if (folder.rfind("~/", 0) != 0) return folder;
    std::string path = home;
    // Avoids a doubled slash: "~/dl" becomes "/home/u/dl" under "/home/u", and "/dl" when home is
    // "/".
    if (path.back() != '/') path += '/';
    return path + folder.substr(2);
}

// The settings of the file's text (none set when there is no file), or
// nothing with `error` set.
std::optional<KeptSettings> settingsOf(const std::optional<std::string>& text,
                                       const std::string& path, std::string& error) {
    if (!text) return KeptSettings{};
    return parseSettings(
        *text, path, [](const std::string& word) { return isLineWord(word); }, error);
}

}  // namespace

std::optional<KeptSettings> loadKeptSettings(const std::string& path, std::ostream& err) {
    // No path is not a failure: the caller gets empty settings, as with a missing file, rather
    // than nothing.
    if (path.empty()) return KeptSettings{};
    std::string error;
    const std::optional<std::string> text = readKeptFile(path, error);
    // Tested before the text, because a missing text without an error means only that there is no
    // file.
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

void applyToOptions(const KeptSettings& kept, Options& options) {
    const auto free = [&options](const char* name) { return options.given.count(name) == 0; };
    if (kept.frontend && free("frontend")) {
        const std::string& f = *kept.frontend;
        // Any word other than these three selects the automatic choice.
        options.frontend = f == "sdl"        ? FrontendKind::Sdl
                           : f == "tty"      ? FrontendKind::Tty
                           : f == "headless" ? FrontendKind::Headless
                                             : FrontendKind::Automatic;
    }
    if (kept.scale && free("scale")) options.scale = *kept.scale;
    if (kept.aspect && free("aspect")) options.aspect43 = *kept.aspect == "4:3";
    if (kept.pasteDelay_cs && free("paste-delay")) options.pasteDelay_cs = *kept.pasteDelay_cs;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "com" + std::to_string(i + 1);
        if (kept.comLines[i] && free(name.c_str())) options.comLines[i] = *kept.comLines[i];
    }
}

StartSettings startSettingsFrom(const KeptSettings& kept, const std::string& currentDirectory,
                                const char* home) {
    StartSettings start;
    if (kept.port) start.comPort = static_cast<int16_t>(*kept.port);
    if (kept.speed_bps) start.speed_bps = *kept.speed_bps;
    start.framing = kept.framing;
    // A word that charsetFromWord does not know leaves the start value at its default.
    if (const auto set = kept.charset ? charsetFromWord(*kept.charset) : std::nullopt) {
        start.charset = static_cast<int16_t>(*set == Charset::Lower);
    }
    if (kept.duplex) start.halfDuplex = *kept.duplex == "half";
    start.lastNumber = kept.lastNumber.value_or("");
    start.downloadFolder = inHome(kept.downloadFolder.value_or(currentDirectory), home);
    start.uploadFolder = inHome(kept.uploadFolder.value_or(currentDirectory), home);
    return start;
}

KeptSettings withChanges(KeptSettings kept, const RunChanges& run) {
    const UserChoices& choices = run.choices;
    if (choices.comPort) kept.port = *choices.comPort;
    if (choices.speed) kept.speed_bps = choices.speed->bps();
    if (choices.framing) kept.framing = framingText(*choices.framing);
    if (choices.charset) kept.charset = charsetWord(*choices.charset);
    if (choices.halfDuplex) kept.duplex = *choices.halfDuplex != 0 ? "half" : "full";
    // A cleared number is stored only over one the file already has, so clearing never adds an
    // empty entry. If the file has "5550100" and the user clears it, "" is kept; if the file has
    // none, the field stays unset.
    if (run.lastNumber != run.startNumber && (!run.lastNumber.empty() || kept.lastNumber)) {
        kept.lastNumber = run.lastNumber;
    }
    return kept;
}

void storeKeptSettings(const std::string& path, const RunChanges& run, std::ostream& err) {
    // Applying the run to empty settings shows whether anything was chosen. The separate
    // comparison of numbers is needed because withChanges drops a cleared number when nothing was
    // kept before, which would look like no change.
    const bool nothingChosen =
        withChanges(KeptSettings{}, run) == KeptSettings{} && run.lastNumber == run.startNumber;
    if (path.empty() || nothingChosen) return;
    std::string error;
    const KeptFileUpdate update = updateKeptFile(
        path,
        [&](const std::optional<std::string>& text,
            std::string& why) -> std::optional<std::string> {
            // The changes are merged into the file's present text, not into what was loaded at the
            // start, so other keys changed meanwhile survive.
            const std::optional<KeptSettings> now = settingsOf(text, path, why);
            if (!now) return std::nullopt;
            const KeptSettings after = withChanges(*now, run);
            // Choosing what the file already holds gives nothing to write; unlike the parse
            // failure above, this leaves `why` unset.
            if (after == *now) return std::nullopt;
            return formatSettings(after);
        },
        error);
    if (update == KeptFileUpdate::Unreadable || update == KeptFileUpdate::Failed) {
        err << "kestrel: the settings were not kept: " << error << "\n";
    }
}

}  // namespace kestrel
