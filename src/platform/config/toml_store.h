#pragma once
// The host store over directory.toml in the configuration directory. A
// file that cannot be read or does not parse is reported and left as it
// is: saves refuse to replace it until it reads again.

#include <string>

#include "platform/config/atomic_file.h"
#include "platform/store.h"

namespace kestrel {

class TomlStore : public HostStore {
  public:
    // `path` is the directory file; empty keeps nothing.
    explicit TomlStore(std::string path, FileOps ops = {});

    std::vector<BbsEntry> loadDirectory(Text& problem) override;
    bool saveDirectory(const std::vector<BbsEntry>& entries, Text& problem) override;
    std::optional<CallTime> now() override;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    FileOps ops_;
    // The report of the file that could not be read, while it stands.
    std::string unreadable_;
};

}  // namespace kestrel
