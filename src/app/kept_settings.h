#pragma once
// The settings kept between runs, as the composition root uses them: read
// before the machine starts (the command line wins over them), and what the
// user changed written back at exit. Every setting goes the way its row in
// app/settings_table.h says.

#include <iosfwd>
#include <optional>
#include <string>

#include "app/options.h"
#include "app/settings_table.h"
#include "platform/config/settings_file.h"
#include "program/start_settings.h"

namespace kestrel {

// Reads kestrel.toml at `path`. A missing file gives empty settings; one
// that cannot be read or does not parse is reported on `err` and gives
// nothing (and is then never written).
std::optional<KeptSettings> loadKeptSettings(const std::string& path, std::ostream& err);

// `kept` with the settings the command line gave over it.
KeptSettings withCommandLine(KeptSettings kept, const Options& options);

// Fills in the platform options the command line did not give.
void applyToOptions(const KeptSettings& kept, Options& options);

// The program's start-up values from the settings; the folders default to
// `currentDirectory`, and a folder written "~/..." is in `home` (the value
// of HOME, null when unset).
StartSettings startSettingsFrom(const KeptSettings& kept, const std::string& currentDirectory,
                                const char* home);

// `kept` with what the user changed during the run.
KeptSettings withChanges(KeptSettings kept, const RunChanges& run);

// Writes what the user changed over the settings file as it is now, under
// the file's lock, leaving every other key as the file has it (another copy
// of the program may have changed it since this one started); nothing is
// written when the user changed nothing. Reports a failure on `err`.
void storeKeptSettings(const std::string& path, const RunChanges& run, std::ostream& err);

}  // namespace kestrel
