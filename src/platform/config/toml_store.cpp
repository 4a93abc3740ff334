/*
 * Loads and saves the board list at one path, and remembers in base_ what this copy last knew of
 * it. A save runs inside updateKeptFile: the file is parsed again, merged with the change from
 * base_ to the new entries, and written. A report in unreadable_ blocks saves until loadDirectory
 * runs again and succeeds, so load comes before save.
 */
#include "platform/config/toml_store.h"

#include <ctime>
#include <filesystem>

#include "platform/config/directory_file.h"
#include "platform/config/directory_merge.h"
#include "platform/config/kept_file.h"

namespace kestrel {

namespace {

// The boards of the file's text (none when there is no file), or nothing
// with `error` set.
std::optional<std::vector<BbsEntry>> boardsOf(const std::optional<std::string>& text,
                                              const std::string& path, std::string& error) {
    if (!text) return std::vector<BbsEntry>{};
    // Only the file's name goes into reports, as in "directory.toml:3:1: ...", not its folder.
    return parseDirectory(*text, std::filesystem::path(path).filename().string(), error);
}

}  // namespace

TomlStore::TomlStore(std::string path, FileOps ops) : path_(std::move(path)), ops_(ops) {}

std::vector<BbsEntry> TomlStore::loadDirectory(Text& problem) {
    // Both are cleared before reading, so loading a mended file makes saves possible again.
    unreadable_.clear();
    base_.clear();
    if (path_.empty()) return {};
    std::string error;
    const std::optional<std::string> text = readKeptFile(path_, error);
    std::optional<std::vector<BbsEntry>> boards;
    // No text and no error means there is no file, which boardsOf turns into an empty list.
    if (error.empty()) boards = boardsOf(text, path_, error);
    if (!boards) {
        problem = unreadable_ = error;
        return {};
    }
    base_ = *boards;
    return std::move(*boards);
}

bool TomlStore::saveDirectory(const std::vector<BbsEntry>& entries, Text& problem) {
    if (path_.empty()) {
        problem = "no configuration directory (HOME is not set)";
        return false;
    }
    const auto refuse = [&problem](const std::string& report) {
        problem = "the file is kept as it is until it is mended: " + report;
        return false;
    };
    if (!unreadable_.empty()) return refuse(unreadable_);
    std::string error;
    const KeptFileUpdate update = updateKeptFile(
        path_,
        [&](const std::optional<std::string>& text,
            std::string& why) -> std::optional<std::string> {
            // A failed parse sets `why`, which makes updateKeptFile answer Unreadable and write
            // nothing.
            const std::optional<std::vector<BbsEntry>> onDisk = boardsOf(text, path_, why);
            if (!onDisk) return std::nullopt;
            return formatDirectory(mergeDirectory(base_, entries, *onDisk));
        },
        error, ops_);
    switch (update) {
        case KeptFileUpdate::Unreadable:
            // Spoiled since it was read: kept as it is from now on.
            unreadable_ = error;
            return refuse(unreadable_);
        case KeptFileUpdate::Failed:
            // unreadable_ stays empty and base_ keeps its value, so a later save can try the same
            // change again.
            problem = error;
            return false;
        case KeptFileUpdate::Written:
        case KeptFileUpdate::Unchanged:
            break;
    }
    // This is our own list, not the merged one. If another copy added B beside our A, base_ holds
    // A alone and the next save of A keeps B; with B in base_ that save would delete it.
    base_ = entries;
    return true;
}

std::optional<CallTime> TomlStore::now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    CallTime t;
    t.year = static_cast<int16_t>(local.tm_year + 1900);
    t.month = static_cast<int16_t>(local.tm_mon + 1);
    t.day = static_cast<int16_t>(local.tm_mday);
    t.hour = static_cast<int16_t>(local.tm_hour);
    t.minute = static_cast<int16_t>(local.tm_min);
    // tm_sec can be 60 in a leap second, which is kept as 59.
    t.second = static_cast<int16_t>(std::min(local.tm_sec, 59));
    // tm_gmtoff is in seconds east of UTC: 19800 becomes 330.
    t.offsetMinutes = static_cast<int16_t>(local.tm_gmtoff / 60);
    return t;
}

}  // namespace kestrel
