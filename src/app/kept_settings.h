#pragma once
// The settings kept between runs, as the composition root uses them: read
// before the machine starts (the command line wins over them), and what the
// user changed written back at exit.

#include <iosfwd>
#include <optional>
#include <string>

#include "app/options.h"
#include "commands/command_dispatcher.h"
#include "core/start_settings.h"
#include "platform/config/settings_file.h"

namespace kestrel {

// Reads kestrel.toml at `path`. A missing file gives empty settings; one
// that cannot be read or does not parse is reported on `err` and gives
// nothing (and is then never written).
std::optional<KeptSettings> loadKeptSettings(const std::string& path, std::ostream& err);

// Fills in the platform options the command line did not give.
void applyToOptions(const KeptSettings& kept, Options& options);

// The program's start-up values from the settings; the folders default to
// `currentDirectory`, and a folder written "~/..." is in `home` (the value
// of HOME, null when unset).
StartSettings startSettingsFrom(const KeptSettings& kept, const std::string& currentDirectory,
                                const char* home);

// `kept` with what the user chose during the run and the dial box's last
// number.
KeptSettings withChanges(KeptSettings kept, const UserChoices& choices,
                         const std::string& lastNumber);

// Writes `after` over the file when it differs from `before`; reports a
// failure on `err`.
void storeKeptSettings(const std::string& path, const KeptSettings& before,
                       const KeptSettings& after, std::ostream& err);

}  // namespace kestrel
