/*
 * Keeps the board directory in one TOML file and reads the host's local time. A failed load leaves
 * its report in unreadable_, and saveDirectory refuses while that is set. A further loadDirectory
 * is what clears it, so a mended file must be loaded again before a save can go through.
 */
#include "platform/config/toml_store.h"

#include <ctime>
#include <filesystem>

#include "platform/config/atomic_file.h"
#include "platform/config/directory_file.h"

namespace kestrel {

TomlStore::TomlStore(std::string path) : path_(std::move(path)) {}

std::vector<BbsEntry> TomlStore::loadDirectory(Text& problem) {
    unreadable_.clear();
    if (path_.empty()) return {};
    std::string error;
    const std::optional<std::string> text = readWholeFile(path_, error);
    // No text with an empty error counts as an empty directory: nothing is reported and saving
    // stays possible.
    if (!text) {
        if (!error.empty()) problem = unreadable_ = error;
        return {};
    }
    const std::string name = std::filesystem::path(path_).filename().string();
    std::optional<std::vector<BbsEntry>> boards = parseDirectory(*text, name, error);
    if (!boards) {
        problem = unreadable_ = error;
        return {};
    }
    return std::move(*boards);
}

bool TomlStore::saveDirectory(const std::vector<BbsEntry>& entries, Text& problem) {
    if (path_.empty()) {
        problem = "no configuration directory (HOME is not set)";
        return false;
    }
    if (!unreadable_.empty()) {
        problem = "the file is kept as it is until it is mended: " + unreadable_;
        return false;
    }
    std::string error;
    if (!replaceFileAtomically(path_, formatDirectory(entries), error)) {
        problem = error;
        return false;
    }
    return true;
}

std::optional<CallTime> TomlStore::now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    CallTime t;
    // tm_year counts from 1900 and tm_mon from 0, so March arrives as 2 and is kept as 3.
    t.year = static_cast<int16_t>(local.tm_year + 1900);
    t.month = static_cast<int16_t>(local.tm_mon + 1);
    t.day = static_cast<int16_t>(local.tm_mday);
    t.hour = static_cast<int16_t>(local.tm_hour);
    t.minute = static_cast<int16_t>(local.tm_min);
    // A leap second can arrive as 60 and is kept as 59.
    t.second = static_cast<int16_t>(std::min(local.tm_sec, 59));
    // From seconds east of UTC to minutes: -12600 becomes -210.
    t.offsetMinutes = static_cast<int16_t>(local.tm_gmtoff / 60);
    return t;
}

}  // namespace kestrel
